#pragma once
// The Facebook session: logs the user in (through the Facebook application or the browser when the device lives on
// in the background between uses, else in a login dialog over the window), keeps the access token and its expiry,
// makes the Graph and REST requests and opens the web dialogs. Main thread only.
//
// The endpoints are origins of the configuration (SHRServiceOrigin "Facebook" with "Graph", "REST", "Dialog" and
// "Login"); without one, what needs it fails as an unreachable address would.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "share/services/facebook/client/FBLoginDialogDelegate.h"
#include "share/services/facebook/client/FBParams.h"

namespace lumentra {

class FBDialog;
class FBDialogDelegate;
class FBRequest;
class FBRequestDelegate;
class FBSessionDelegate;

// The expiry of a token that never expires.
inline constexpr fnd::Date FBDistantFuture { 63113904000.0 };

class Facebook : public FBLoginDialogDelegate {
public:
    static constexpr const char* RedirectURL = "fbconnect://success";
    static constexpr const char* SDKName = "ios";
    static constexpr const char* SDKVersion = "2";

    // The delegate is not owned: it outlives the session or clears itself (setSessionDelegate(nullptr)).
    Facebook(std::string appId, FBSessionDelegate* delegate);
    Facebook(std::string appId, std::optional<std::string> urlSchemeSuffix, FBSessionDelegate* delegate);
    ~Facebook() override;
    Facebook(const Facebook&) = delete;
    Facebook& operator=(const Facebook&) = delete;

    // Logs in asking for `permissions`, the Facebook application and the browser both allowed.
    void authorize(std::vector<std::string> permissions);
    // The answer of a login that left the application: true when `url` was this session's return address.
    bool handleOpenURL(const std::string& url);
    // Forgets the token and the login host's cookies, then tells the delegate.
    void logout();
    // A token, an expiry, and the expiry still ahead.
    bool isSessionValid() const;

    // Graph requests; the method is GET unless given.
    std::shared_ptr<FBRequest> requestWithGraphPath(const std::string& graphPath, FBRequestDelegate* delegate);
    std::shared_ptr<FBRequest> requestWithGraphPath(
        const std::string& graphPath, FBParams params, FBRequestDelegate* delegate);
    std::shared_ptr<FBRequest> requestWithGraphPath(
        const std::string& graphPath, FBParams params, const std::string& httpMethod, FBRequestDelegate* delegate);
    // A REST request whose method the parameter "method" names (taken out of them); none without it.
    std::shared_ptr<FBRequest> requestWithParams(FBParams params, FBRequestDelegate* delegate);
    std::shared_ptr<FBRequest> requestWithMethodName(
        const std::string& methodName, FBParams params, const std::string& httpMethod, FBRequestDelegate* delegate);

    // Shows the web dialog `action` ("oauth" is the login, with this session as its delegate), replacing the one
    // shown before.
    void dialog(const std::string& action, FBDialogDelegate* delegate);
    void dialog(const std::string& action, FBParams params, FBDialogDelegate* delegate);

    // The login dialog's outcomes.
    void fbDialogLogin(const std::string& token, const std::optional<fnd::Date>& expirationDate) override;
    void fbDialogNotLogin(bool cancelled) override;

    const std::optional<std::string>& accessToken() const { return m_accessToken; }
    void setAccessToken(std::optional<std::string> token) { m_accessToken = std::move(token); }
    const std::optional<fnd::Date>& expirationDate() const { return m_expirationDate; }
    void setExpirationDate(std::optional<fnd::Date> date) { m_expirationDate = date; }
    FBSessionDelegate* sessionDelegate() const { return m_sessionDelegate; }
    void setSessionDelegate(FBSessionDelegate* delegate) { m_sessionDelegate = delegate; }
    const std::string& appId() const { return m_appId; }
    void setAppId(std::string appId) { m_appId = std::move(appId); }
    const std::optional<std::string>& urlSchemeSuffix() const { return m_urlSchemeSuffix; }
    void setUrlSchemeSuffix(std::optional<std::string> suffix) { m_urlSchemeSuffix = std::move(suffix); }
    const std::vector<std::string>& permissions() const { return m_permissions; }
    void setPermissions(std::vector<std::string> permissions) { m_permissions = std::move(permissions); }
    const std::shared_ptr<FBDialog>& loginDialog() const { return m_loginDialog; }
    const std::shared_ptr<FBDialog>& fbDialog() const { return m_fbDialog; }
    // The requests under way.
    const std::set<std::shared_ptr<FBRequest>>& requests() const { return m_requests; }

    // "fb<app id><suffix>://authorize", where a login through the browser comes back to.
    std::string ownReturnAddress() const;
    // The endpoints' bases ("" when not configured): "<graph>/", "<rest>/method/", "<dialog>/dialog/".
    static std::string graphBaseURL();
    static std::string restBaseURL();
    static std::string dialogBaseURL();

private:
    void authorizeWithFBAppAuth(bool tryFBAppAuth, bool trySafariAuth);
    std::shared_ptr<FBRequest> openUrl(
        const std::string& url, FBParams params, const std::string& httpMethod, FBRequestDelegate* delegate);
    void invalidateSession();
    void requestStateChanged(FBRequest& request);
    void showLoginDialog(const std::string& url, FBParams params);

    std::optional<std::string> m_accessToken;
    std::optional<fnd::Date> m_expirationDate;
    FBSessionDelegate* m_sessionDelegate = nullptr;
    std::set<std::shared_ptr<FBRequest>> m_requests;
    std::shared_ptr<FBDialog> m_loginDialog;
    std::shared_ptr<FBDialog> m_fbDialog;
    std::string m_appId;
    std::optional<std::string> m_urlSchemeSuffix;
    std::vector<std::string> m_permissions;
    // Cleared when the session goes, so that a request's last word after that finds no session.
    std::shared_ptr<Facebook*> m_self;
};

} // namespace lumentra
