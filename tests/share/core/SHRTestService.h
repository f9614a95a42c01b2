#pragma once
// The test service: a sharer over SHRRequest whose send posts the item as a form to the origin of "TestService"
// ("LumentraTestServiceAPIAddress", $LUMENTRA_TESTSERVICE_API_ADDRESS) and the path a test chooses. A 401 asks for
// the login again; any other failure reports the status. Without its origin it is not set up.
#include <optional>
#include <string>

#include "foundation/URL.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/core/SHRRequest.h"
#include "share/core/ShareText.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRFormController.h"
#include "share/ui/SHRSharer.h"

namespace lumentra::test {

class SHRTestService : public SHRSharer {
public:
    SHRTestService()
        : SHRSharer("SHRTestService")
    {
    }
    // Where sends go, after the origin; "/echo" unless a test says otherwise.
    static std::string& path()
    {
        static std::string p = "/echo";
        return p;
    }
    // The replies of the sends that succeeded, in order.
    static std::vector<std::string>& replies()
    {
        static std::vector<std::string> r;
        return r;
    }
    static std::optional<std::string> origin() { return SHRServiceOrigin("TestService", "API"); }

    std::string sharerTitle() const override { return "Test Service"; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canShareFile() const override { return true; }
    bool isConfigured() const override { return origin().has_value(); }
    // The login is taken as typed.
    void authorizationFormValidate(SHRFormController& form) override { form.saveForm(); }

    // The item as a form: its link, title and text, a picture's pixel size, a file's name and length, the login.
    std::string body()
    {
        const auto shared = item();
        std::string form = "user=" + SHRPercentEncode(SHRCredentials::getAuthValueForKey("username", sharerId()));
        if (shared->URL) form += "&url=" + SHRPercentEncodeURL(shared->URL);
        if (shared->title) form += "&title=" + SHRPercentEncode(shared->title);
        if (shared->text) form += "&text=" + SHRPercentEncode(shared->text);
        if (shared->image)
            form += "&image=" + std::to_string(shared->image->pixelWidth()) + "x"
                + std::to_string(shared->image->pixelHeight());
        if (shared->data)
            form += "&file=" + SHRPercentEncode(shared->filename) + "&bytes=" + std::to_string(shared->data->size());
        return form;
    }

    bool send() override
    {
        auto base = origin();
        if (!validateItem() || !base) return false;
        auto url = fnd::URL::withString(*base + path());
        if (!url) return false;
        sendDidStart();
        setRequest(SHRRequest::create(*url, body(), whileAlive([this](SHRRequest& request) {
            const long status = request.response() ? request.response()->statusCode() : 0;
            if (request.success()) {
                replies().push_back(request.getResult().value_or(""));
                sendDidFinish();
            } else if (status == 401) {
                sendDidFailShouldRelogin();
            } else {
                sendDidFailWithError(SHR::error("The test service answered " + std::to_string(status)));
            }
            setRequest(nullptr);
        }),
            "POST", true));
        return true;
    }
};

} // namespace lumentra::test
