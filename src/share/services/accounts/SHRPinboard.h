#pragma once
// Bookmarks a link on Pinboard; the login travels as the address's user-info, sent as Basic authorization.
#include "share/services/accounts/SHRAccountSharer.h"

namespace lumentra {

class SHRPinboard : public SHRAccountSharer {
public:
    SHRPinboard()
        : SHRAccountSharer("SHRPinboard")
    {
    }
    std::string sharerTitle() const override;
    bool isConfigured() const override;
    bool canShareURL() const override { return true; }
    std::optional<std::string> authorizationFormCaption() const override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int32_t type) override;
    bool send() override;

protected:
    std::shared_ptr<SHRRequest> startLogin(
        const std::map<std::string, std::string>& values, SHRRequest::Callback done) override;
    std::optional<std::string> loginRefusal(SHRRequest& reply) override;
    void loginFinished(SHRRequest& reply) override;
};

} // namespace lumentra
