// What the Facebook client reads from outside: an address another program opened the application with, a reply of
// the Graph interface, an address a dialog's page navigates to. The first byte chooses which; the rest is the text.
// Each answers one outcome at most, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "share/services/facebook/client/FBDialog.h"
#include "share/services/facebook/client/FBDialogDelegate.h"
#include "share/services/facebook/client/FBLoginDialog.h"
#include "share/services/facebook/client/FBRequest.h"
#include "share/services/facebook/client/FBSessionDelegate.h"
#include "share/services/facebook/client/Facebook.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

struct Outcomes : FBSessionDelegate, FBDialogDelegate {
    int count = 0;
    void fbDidLogin() override { ++count; }
    void fbDidNotLogin(bool) override { ++count; }
    void dialogDidComplete(FBDialog&) override { ++count; }
    void dialogDidNotComplete(FBDialog&) override { ++count; }
    void dialogDidFailWithError(FBDialog&, const fnd::Error&) override { ++count; }
    bool dialogShouldOpenURLInExternalBrowser(FBDialog&, const std::string&) override { return false; }
};

struct LoginOutcomes : FBLoginDialogDelegate {
    int count = 0;
    void fbDialogLogin(const std::string& token, const std::optional<fnd::Date>&) override
    {
        if (token.empty()) std::abort();
        ++count;
    }
    void fbDialogNotLogin(bool) override { ++count; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The dialogs are views: the thread that reads the input is the main one.
    static const bool ready = (fnd::setLogLevel(fnd::LogLevel::Off), fnd::RunLoop::setMainThread(), true);
    (void)ready;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: {
        Outcomes outcomes;
        Facebook facebook("502719384620157", &outcomes);
        const bool handled = facebook.handleOpenURL(text);
        if (outcomes.count > 1 || (!handled && outcomes.count != 0)) std::abort();
        if (facebook.accessToken() && !facebook.isSessionValid()) std::abort();
        break;
    }
    case 1: {
        const auto answer = FBRequest::parseJsonResponse(fnd::Data(text.begin(), text.end()));
        if (answer.error && answer.error->domain() != FBErrorDomain) std::abort();
        break;
    }
    case 2: {
        Outcomes outcomes;
        auto dialog = std::make_shared<FBDialog>("https://dialog.test/dialog/feed", FBParams(), &outcomes);
        dialog->webViewShouldStartLoadWithRequest(*dialog->webView(), fnd::URLRequest(text), web::NavigationType::Other);
        dialog->webViewShouldStartLoadWithRequest(
            *dialog->webView(), fnd::URLRequest(text), web::NavigationType::LinkClicked);
        dialog->cancel();
        if (outcomes.count != 1) std::abort();
        break;
    }
    case 3: {
        LoginOutcomes outcomes;
        auto dialog = std::make_shared<FBLoginDialog>("https://dialog.test/dialog/oauth", FBParams(), &outcomes);
        dialog->webViewShouldStartLoadWithRequest(*dialog->webView(), fnd::URLRequest(text), web::NavigationType::Other);
        dialog->cancel();
        if (outcomes.count != 1) std::abort();
        break;
    }
    }
    return 0;
}
