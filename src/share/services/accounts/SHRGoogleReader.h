#pragma once
// Shares a link with a note to Google Reader: a ClientLogin session (its "Auth" and cookies sign each call), then a
// token, then the share. A send without a session logs in first with the stored login.
#include "share/services/accounts/SHRAccountSharer.h"
#include "share/services/accounts/SHRGoogleReaderSession.h"

namespace lumentra {

class SHRGoogleReader : public SHRAccountSharer {
public:
    SHRGoogleReader()
        : SHRAccountSharer("SHRGoogleReader")
    {
    }
    std::string sharerTitle() const override;
    bool isConfigured() const override;
    bool canShareURL() const override { return true; }
    std::vector<SHRFormFieldSettings> authorizationFormFields() const override;
    std::optional<std::string> authorizationFormCaption() const override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int32_t type) override;
    void shareFormSave(SHRFormController& form) override;
    bool send() override;

    const SHRGoogleReaderSession& session() const { return m_session; }

protected:
    std::shared_ptr<SHRRequest> startLogin(
        const std::map<std::string, std::string>& values, SHRRequest::Callback done) override;
    std::optional<std::string> loginRefusal(SHRRequest& reply) override;
    void loginFinished(SHRRequest& reply) override;

private:
    void sendWithToken(const std::string& token);

    SHRGoogleReaderSession m_session;
    bool m_sendAfterLogin = false;
};

} // namespace lumentra
