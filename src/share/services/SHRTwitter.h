#pragma once
// Twitter over OAuth 1.0a: the status post, the picture through the image host with OAuth Echo (the host checks
// the signed credentials request it is handed), the link shortener, and the unreached follow, user information
// and profile picture. The API, image host and shortener origins come from Info.plist; without the API origin, or
// without the image host for a picture, a share fails at once.
//
// Where the platform has a tweet composer (SHRTweetComposer::isAvailable), the share goes to SHRiOS5Twitter and
// the stored login is forgotten; this build has none. Main thread.
#include <optional>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "share/oauth/SHROAuthSharer.h"

namespace lumentra {

class SHRTwitter : public SHROAuthSharer {
public:
    static constexpr uint32_t MaximumStatusLength = 140;
    static constexpr uint32_t ImageTextLength = 25;
    static constexpr size_t MaximumPictureBytes = 700000;
    static constexpr const char* UserInfoKey = "kSHRTwitterUserInfo";
    static constexpr const char* Boundary = "0xKhTmLbOuNdArY";

    SHRTwitter();

    std::string sharerTitle() const override { return "Twitter"; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canGetUserInfo() const override { return true; }
    // Every post goes through the composer first, whatever the stored choice.
    bool shouldAutoShare() const override { return false; }
    bool isConfigured() const override;
    std::optional<std::string> authorizationFormCaption() const override;
    std::vector<SHRFormFieldSettings> authorizationFormFields() const override;

    void share() override;
    bool isAuthorized() override;
    void promptAuthorization() override;
    void logout() override;
    void authorizationFormValidate(SHRFormController& form) override;
    void tokenAccessModifyRequest(OAMutableURLRequest& request) override;
    void tokenAccessTicketDidFinish(const OAServiceTicket& ticket, const fnd::Data& data) override;
    void show() override;
    void sendForm(SHRFormControllerLargeTextField& composer) override;
    bool validateItem() override;
    bool send() override;

    static bool twitterFrameworkAvailable();
    bool xAuth() const { return m_xAuth; }
    void setXAuth(bool xAuth) { m_xAuth = xAuth; }

    bool prepareItem();
    void showTwitterForm();
    void shortenURL();
    void shortenURLFinished(SHRRequest& request);
    bool validateItemAfterUserEdit();
    void sendStatus();
    void sendImage();
    void sendUserInfo();
    void followMe();

    // The text after "error":" up to the next quote, or "Unknown Error".
    static std::string errorTextOfReply(const std::string& body);
    // The text between "<url>" and the next "</url>"; none without both.
    static std::optional<std::string> imageHostLink(const std::string& body);
    // The JPEG of the picture at 0.9, then 0.8 and so on by whole tenths down to 0.1, the first under 700,001
    // bytes (or the last tried); `qualities`, when given, gets each quality tried in tenths.
    static fnd::Data pictureForUpload(const gfx::Image& image, std::vector<int>* qualities = nullptr);
    // The API origin's endpoints; none when the origin is not configured.
    static std::optional<fnd::URL> apiURL(const std::string& path);

private:
    void handleUnsuccessfulTicket(const std::string& body);
    void sendStatusTicketDidFinish(const OAServiceTicket& ticket, const fnd::Data& data);
    void sendStatusTicketDidFail(const OAServiceTicket& ticket, const fnd::Error* error);
    void sendImageTicketDidFinish(const OAServiceTicket& ticket, const fnd::Data& data);
    void sendImageTicketDidFail(const OAServiceTicket& ticket, const fnd::Error* error);
    void sendUserInfoDidFinish(const OAServiceTicket& ticket, const fnd::Data& data);
    void sendUserInfoDidFail(const OAServiceTicket& ticket, const fnd::Error* error);
    // Every end of a send: the event, then the hold let go.
    void finishSend();
    void failSend(const fnd::Error& error);
    std::string status() const;
    void setStatus(const std::string& status);

    bool m_xAuth = false;
    // Whether the send under way has ended (finished or failed); set by finishSend and failSend.
    bool m_sendEnded = false;
};

} // namespace lumentra
