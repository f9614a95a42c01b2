#pragma once
// The VKontakte sharer: posts a text, a link or a picture to the user's own wall. The login is the service's page
// in SHRVkontakteOAuthView, its token kept in the user defaults for a day. A share's calls (SHRVkontaktePost) are
// synchronous loads of up to a minute each, so they run in their order on a worker of an operation queue, never on
// the main thread, and their outcome comes back to the main loop, which keeps turning meanwhile. A share that takes
// longer than a moment shows a sheet with a spinner and Cancel (SHRVkontakteSendingView): Cancel ends the share at
// once and no further call is made (the one under way runs to its end, its reply unheard). The worker keeps only
// the chain alive, never the sharer or a screen: a reply for a sharer that has gone, or a share that was cancelled,
// is dropped. A captcha the service asks for holds the share while an alert asks the user for it: "OK" repeats the
// call with the answer and the share goes on to its one outcome, "Cancel" fails it.
//
// The login and method origins are "LumentraVkontakteLoginAddress" and "LumentraVkontakteMethodAddress" (or their
// environment variables): without them, or without the application id, the service is not set up.
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "foundation/NotificationCenter.h"
#include "share/services/vkontakte/SHRVkontakteOAuthView.h"
#include "share/services/vkontakte/SHRVkontaktePost.h"
#include "share/services/vkontakte/SHRVkontakteSendingView.h"
#include "share/ui/SHRSharer.h"
#include "ui/presentation/AlertViewDelegate.h"

namespace lumentra {

class SHRVkontakte : public SHRSharer, public SHRVkontakteOAuthViewDelegate, public ui::AlertViewDelegate {
public:
    // The tag of the captcha alert's text field.
    static constexpr int kCaptchaFieldTag = 33;
    // How long a share's calls run before the sending sheet comes up: a quick share shows none.
    static constexpr double kSendingSheetDelay = 0.5;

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
    // The sheet shown while the calls run; null when none is.
    SHRVkontakteSendingView* sendingView() const { return m_sendingView.get(); }
    // The sheet's Cancel: the share ends as cancelled, and no further call is made.
    void cancelSending();

private:
    struct Calls;
    // Runs `step` of the share's chain on a worker; its status comes back to `callsEnded` on the main thread.
    void runCalls(std::function<SHRVkontaktePost::Status(SHRVkontaktePost&, std::stop_token)> step);
    void callsEnded(const std::shared_ptr<Calls>& calls, SHRVkontaktePost::Status status);
    // Reports a chain's status: an outcome, or the captcha alert.
    void report(SHRVkontaktePost::Status status);
    void getCaptcha();
    void showSendingView();
    void closeSendingView();

    bool m_isCaptcha = false;
    std::string m_accessUserId;
    std::string m_accessToken;
    double m_expirationDate = 0;
    // The share's chain while it runs; its worker shares it.
    std::shared_ptr<Calls> m_calls;
    std::shared_ptr<SHRVkontakteSendingView> m_sendingView;
    // While the login sheet goes down after a login: the share goes on once it has gone.
    fnd::ScopedObserver m_loginGone;
};

} // namespace lumentra
