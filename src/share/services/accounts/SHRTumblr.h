#pragma once
// Posts a link, a text or a picture to Tumblr with the user's e-mail and password.
#include "share/services/accounts/SHRAccountSharer.h"

namespace lumentra {

class SHRTumblr : public SHRAccountSharer {
public:
    SHRTumblr()
        : SHRAccountSharer("SHRTumblr")
    {
    }
    std::string sharerTitle() const override;
    bool isConfigured() const override;
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canAutoShare() const override { return false; }
    std::vector<SHRFormFieldSettings> authorizationFormFields() const override;
    std::optional<std::string> authorizationFormCaption() const override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int32_t type) override;
    bool send() override;

protected:
    std::shared_ptr<SHRRequest> startLogin(
        const std::map<std::string, std::string>& values, SHRRequest::Callback done) override;
    std::optional<std::string> loginRefusal(SHRRequest& reply) override;
    // The post's reply, judged as both kinds of post are.
    void postFinished(SHRRequest& reply);
};

} // namespace lumentra
