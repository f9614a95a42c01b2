#pragma once
// Saves a link to Read It Later with the user's account and the application's key.
#include "share/services/accounts/SHRAccountSharer.h"

namespace lumentra {

class SHRReadItLater : public SHRAccountSharer {
public:
    SHRReadItLater()
        : SHRAccountSharer("SHRReadItLater")
    {
    }
    std::string sharerTitle() const override;
    bool isConfigured() const override;
    bool canShareURL() const override { return true; }
    // A link goes to the reading list at once, without the share form.
    bool shouldAutoShare() const override { return true; }
    std::optional<std::string> authorizationFormCaption() const override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int32_t type) override;
    bool send() override;

protected:
    std::shared_ptr<SHRRequest> startLogin(
        const std::map<std::string, std::string>& values, SHRRequest::Callback done) override;
    std::optional<std::string> loginRefusal(SHRRequest& reply) override;

};

} // namespace lumentra
