#pragma once
// The VKontakte sharer: posts a text, a link or a picture to the user's own wall. The login is the service's page
// in SHRVkontakteOAuthView, its token kept in the user defaults for a day; every call is a synchronous load on the
// main thread (SHRVkontaktePost). A captcha the service asks for holds the share while an alert asks the user for
// it: "OK" repeats the call with the answer and the share goes on to its one outcome, "Cancel" fails it.
//
// The login and method origins are "LumentraVkontakteLoginAddress" and "LumentraVkontakteMethodAddress" (or their
// environment variables): without them, or without the application id, the service is not set up.
#include <memory>
#include <optional>
#include <string>

#include "share/services/vkontakte/SHRVkontakteOAuthView.h"
#include "share/services/vkontakte/SHRVkontaktePost.h"
#include "share/ui/SHRSharer.h"
#include "ui/presentation/AlertViewDelegate.h"

namespace lumentra {

class SHRVkontakte : public SHRSharer, public SHRVkontakteOAuthViewDelegate, public ui::AlertViewDelegate {
public:
    // The tag of the captcha alert's text field.
    static constexpr int kCaptchaFieldTag = 33;

    SHRVkontakte();
    ~SHRVkontakte() override;

    std::string sharerTitle() const override { return "ВКонтакте"; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canShareURL() const override { return true; }
    bool canShareOffline() const override { return false; }
    bool canGetUserInfo() const override { return false; }
    bool canAutoShare() const override { return false; }
    bool isConfigured() const override;

    // Removes the three token keys from the user defaults.
    static void flushAccessToken();
    void logout() override { flushAccessToken(); }

    bool isAuthorized() override;
    void promptAuthorization() override;
    void authComplete() override;
    // A login closed with its Cancel ends the share as cancelled.
    void authCancelled() override;
    void show() override;
    void showVkontakteForm();
    bool send() override;

    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;

    const std::string& accessUserId() const { return m_accessUserId; }
    const std::string& accessToken() const { return m_accessToken; }
    bool isCaptcha() const { return m_isCaptcha; }

private:
    // Reports a chain's status: an outcome, or the captcha alert.
    void report(SHRVkontaktePost::Status status);
    void getCaptcha();

    bool m_isCaptcha = false;
    std::string m_accessUserId;
    std::string m_accessToken;
    double m_expirationDate = 0;
    std::optional<SHRVkontaktePost> m_post;
};

} // namespace lumentra
