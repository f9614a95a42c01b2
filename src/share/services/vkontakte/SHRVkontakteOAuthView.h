#pragma once
// The VKontakte login: the service's authorization page in a web view. When the page leads to the redirect page
// with a token in its fragment, the token, the user id and an expiry a day on are kept in the user defaults, the
// delegate hears `authComplete` and the view goes. A refusal, an error or a page that fails to load closes the view
// and keeps nothing. The pages come from the login origin, which is https (or loopback in tests) only, so the
// password is never typed into a page that travels in clear. Like every login sheet it bears the title "Login" and
// a Cancel, which closes it keeping nothing and tells the delegate. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "ui/controllers/ViewController.h"
#include "web/WebViewDelegate.h"

namespace lumentra {

namespace web {
class WebView;
}

inline constexpr const char* kSHRVkontakteAccessToken = "kSHRVkontakteAccessToken";
inline constexpr const char* kSHRVkontakteExpiryDate = "kSHRVkontakteExpiryDate";
inline constexpr const char* kSHRVkontakteUserId = "kSHRVkontakteUserId";
// How long a login counts, whatever the service says.
inline constexpr double kSHRVkontakteLoginLifetime = 86400;

class SHRVkontakteOAuthViewDelegate {
public:
    virtual ~SHRVkontakteOAuthViewDelegate() = default;
    virtual void authComplete() = 0;
    // The user closed the login with its Cancel.
    virtual void authCancelled() { }
};

class SHRVkontakteOAuthView : public ui::ViewController, public web::WebViewDelegate {
public:
    // `loginOrigin` is where the authorization and redirect pages live; nothing (not configured) closes the view.
    // The delegate (the sharer, whose root this view is) is not kept alive by the view.
    SHRVkontakteOAuthView(std::weak_ptr<SHRVkontakteOAuthViewDelegate> delegate, std::string appID,
        std::optional<std::string> loginOrigin);
    ~SHRVkontakteOAuthView() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

    bool webViewShouldStartLoadWithRequest(web::WebView&, const fnd::URLRequest&, web::NavigationType) override;
    void webViewDidFinishLoad(web::WebView&) override;
    void webViewDidFailLoadWithError(web::WebView&, const fnd::Error&) override;

    web::WebView* vkWebView() const { return m_vkWebView.get(); }
    const std::string& appID() const { return m_appID; }

    // What a finished page's address means: a login is stored (and true answered) when it carries a token and a
    // user id; otherwise nothing is stored. For the page's load and for tests.
    static bool storeLoginFromURL(const std::string& url);
    // The Cancel button's action.
    void cancel();

private:
    void close();
    void dismissSheet();

    std::weak_ptr<SHRVkontakteOAuthViewDelegate> m_delegate;
    std::shared_ptr<web::WebView> m_vkWebView;
    const std::string m_appID;
    const std::optional<std::string> m_loginOrigin;
    bool m_closed = false;
    // Closed while the sheet still came up: it goes once it is up.
    bool m_closeWhenShown = false;
};

} // namespace lumentra
