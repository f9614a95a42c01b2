// What the sharing services answer comes from outside. The first byte picks the reply; the rest is its body:
//   0  Pinboard's reply to a login or an add (two more bytes give the status, 0 0 for a connection that failed):
//      only 401 asks for a new login, and an add succeeds only on a reply holding "done";
//   1  Google Reader's refused login: the alert's text is never empty and never breaks its line;
//   2  LinkedIn's token reply: a whole token signs the share request, whose Authorization field never breaks its line;
//   3  LinkedIn's login callback: its verifier goes into the signed access-token request, whose Authorization field
//      never breaks its line either.
// None of them raises or crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzScratch.h"
#include "foundation/AppHome.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "share/oauth/OAMutableURLRequest.h"
#include "share/oauth/OAToken.h"
#include "share/oauth/SHROAuthView.h"
#include "share/services/SHRLinkedIn.h"
#include "share/services/accounts/AccountReplies.h"
#include "share/services/accounts/SHRGoogleReaderSession.h"

using namespace lumentra;

namespace {

bool breaksLine(std::string_view text)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

SHRLinkedIn& linkedIn()
{
    // Kept for the whole run, as a sharer is while its login goes on.
    static const std::shared_ptr<SHRLinkedIn>* sharer = [] {
        fnd::setLogLevel(fnd::LogLevel::Off);
        fnd::RunLoop::setMainThread();
        fnd::AppHome::setRoot(fuzz::scratchFolder("account_replies"));
        auto* made = new std::shared_ptr<SHRLinkedIn>(std::make_shared<SHRLinkedIn>());
        (*made)->consumer = OAConsumer { "consumer-key", "consumer-secret" };
        return made;
    }();
    return **sharer;
}

// Signed as the sharer signs, with the nonce and time fixed.
void checkSigned(OAMutableURLRequest& request)
{
    request.prepare();
    std::optional<std::string> authorization = request.valueForHTTPHeaderField("Authorization");
    if (!authorization || authorization->rfind("OAuth ", 0) != 0 || breaksLine(*authorization)) std::abort();
}

void pinboard(std::optional<int> status, const std::string& body)
{
    // As the request answers its text: nothing unless the bytes are UTF-8.
    const std::optional<std::string> text = fnd::isValidUtf8(body) ? std::optional<std::string>(body) : std::nullopt;
    const SHRAccountOutcome login = SHRPinboardLoginOutcome(status);
    if ((login == SHRAccountOutcome::Relogin) != (status == 401)) std::abort();
    if ((login == SHRAccountOutcome::Failure) != !status) std::abort();
    const SHRAccountOutcome send = SHRPinboardSendOutcome(status, text);
    if ((send == SHRAccountOutcome::Relogin) != (status == 401)) std::abort();
    if (send == SHRAccountOutcome::Success && (!status || !text || text->find("\"done\"") == std::string::npos))
        std::abort();
}

void googleReader(const std::string& body)
{
    const std::string message = SHRGoogleReaderLoginErrorMessage(SHRGoogleReaderSessionFromReply(body));
    if (message.empty() || message.find('\n') != std::string::npos) std::abort();
}

void linkedInToken(const std::string& body)
{
    const OAToken token = OAToken::fromHTTPResponseBody(body);
    if (token.key.empty() || token.secret.empty()) return;
    SHRLinkedIn& sharer = linkedIn();
    OAMutableURLRequest request(*fnd::URL::withString("https://api.example.com/v1/people/~/shares"), sharer.consumer,
        token, std::nullopt, sharer.signatureProvider, "nonce", "1600000000");
    request.setHTTPMethod("POST");
    checkSigned(request);
}

void linkedInCallback(const std::string& body)
{
    SHRLinkedIn& sharer = linkedIn();
    auto params = SHROAuthView::callbackQueryParams("http://127.0.0.1/linkedin?" + body);
    sharer.authorizeResponseQueryVars = params.value_or(std::map<std::string, std::string>());
    OAMutableURLRequest request(*fnd::URL::withString("https://api.example.com/uas/oauth/accessToken"), sharer.consumer,
        OAToken("request-key", "request-secret"), std::nullopt, sharer.signatureProvider, "nonce", "1600000000");
    sharer.tokenAccessModifyRequest(request);
    checkSigned(request);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (linkedIn(), true);
    (void)ready;
    if (size == 0) return 0;
    const uint8_t kind = data[0] % 4;
    if (kind == 0) {
        if (size < 3) return 0;
        const int code = data[1] << 8 | data[2];
        const std::optional<int> status = code == 0 ? std::nullopt : std::optional<int>(code % 600);
        pinboard(status, std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
        return 0;
    }
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (kind == 1)
        googleReader(body);
    else if (kind == 2)
        linkedInToken(body);
    else
        linkedInCallback(body);
    return 0;
}
