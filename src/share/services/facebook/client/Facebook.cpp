/*
 * Runs the login, request and dialog sides of a Facebook session around one token and its expiry.
 * A login goes out through authorizeWithFBAppAuth and comes back either by handleOpenURL, when
 * another application took it, or by the login dialog; both paths end in fbDialogLogin or
 * fbDialogNotLogin. Graph and REST calls meet in openUrl, which adds the token while it is valid
 * and holds the request in m_requests until it completes or fails. A failed request drops the
 * token for the whole session, not just for itself.
 */
#include "share/services/facebook/client/Facebook.h"

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/URL.h"
#include "share/core/SHRConfiguration.h"
#include "share/services/facebook/client/FBDialog.h"
#include "share/services/facebook/client/FBLoginDialog.h"
#include "share/services/facebook/client/FBRequest.h"
#include "share/services/facebook/client/FBSessionDelegate.h"
#include "ui/core/Application.h"
#include "ui/core/Device.h"
#include "web/WebCookies.h"

namespace lumentra {

namespace {

// The origin is looked up at each call, so a changed configuration takes effect without a new
// session. An empty result means not configured, and authorizeWithFBAppAuth tests for it.
std::string endpointBase(const char* role, const char* path)
{
    auto origin = SHRServiceOrigin("Facebook", role);
    return origin ? *origin + path : "";
}

// "key=value" pairs split at "&", values unescaped; the last of a repeated key wins.
std::map<std::string, std::string> parseURLParams(const std::string& text)
{
    std::map<std::string, std::string> params;
    for (const std::string& pair : fnd::split(text, "&")) {
        // The first "=" divides the pair, so "a=b=c" gives key "a" and value "b=c". A piece
        // without "=" is dropped, and keys are kept as written, not unescaped.
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) continue;
        params[pair.substr(0, equals)] = fnd::percentDecode(pair.substr(equals + 1));
    }
    return params;
}

// Turns a lifetime in seconds into a moment: "3600" becomes an hour from now, while "0" stands for
// a token that does not expire. No text gives no date, and the caller decides what that means.
std::optional<fnd::Date> expiryIn(const std::optional<std::string>& seconds)
{
    if (!seconds) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(seconds->c_str(), &end);
    if (value == 0) return FBDistantFuture;
    return fnd::Date { fnd::Date::now().secondsSinceReferenceDate + value };
}

void deleteLoginCookies()
{
    auto origin = SHRServiceOrigin("Facebook", "Login");
    if (!origin) return;
    web::deleteCookiesForURL(*origin + "/");
}

} // namespace

Facebook::Facebook(std::string appId, FBSessionDelegate* delegate)
    : Facebook(std::move(appId), std::nullopt, delegate)
{
}

Facebook::Facebook(std::string appId, std::optional<std::string> urlSchemeSuffix, FBSessionDelegate* delegate)
    : m_sessionDelegate(delegate)
    , m_appId(std::move(appId))
    , m_urlSchemeSuffix(std::move(urlSchemeSuffix))
    , m_self(std::make_shared<Facebook*>(this))
{
    // An empty suffix is stored as none, because its mere presence switches the scheme to
    // "fbauth2" and adds "local_client_id" in authorizeWithFBAppAuth.
    if (m_urlSchemeSuffix && m_urlSchemeSuffix->empty()) m_urlSchemeSuffix.reset();
}

// Requests and the login dialog are shared and may outlive the session, so their ways back are cut
// here. Emptying the cell behind m_self also covers an observer that still holds a copy of it.
Facebook::~Facebook()
{
    *m_self = nullptr;
    for (const auto& request : m_requests) request->setStateObserver(nullptr);
    if (m_loginDialog) {
        if (auto* login = dynamic_cast<FBLoginDialog*>(m_loginDialog.get())) login->setLoginDelegate(nullptr);
    }
}

std::string Facebook::graphBaseURL()
{
    return endpointBase("Graph", "/");
}

std::string Facebook::restBaseURL()
{
    return endpointBase("REST", "/method/");
}

std::string Facebook::dialogBaseURL()
{
    return endpointBase("Dialog", "/dialog/");
}

std::string Facebook::ownReturnAddress() const
{
    return "fb" + m_appId + m_urlSchemeSuffix.value_or("") + "://authorize";
}

void Facebook::authorize(std::vector<std::string> permissions)
{
    // Kept in the session rather than passed on, since handleOpenURL may start the login again and
    // must ask for the same permissions.
    m_permissions = std::move(permissions);
    authorizeWithFBAppAuth(true, true);
}

// Tries the Facebook application, then the browser, then the login dialog, stopping at the first
// that opens. The flags let handleOpenURL repeat a login without the ways the answer has ruled
// out.
void Facebook::authorizeWithFBAppAuth(bool tryFBAppAuth, bool trySafariAuth)
{
    FBParams params {
        { "client_id", m_appId },
        { "type", "user_agent" },
        { "redirect_uri", RedirectURL },
        { "display", "touch" },
        { "sdk", SDKName },
    };
    if (!m_permissions.empty()) params.set("scope", fnd::join(m_permissions, ","));
    if (m_urlSchemeSuffix) params.set("local_client_id", *m_urlSchemeSuffix);

    const std::string loginDialogURL = dialogBaseURL() + "oauth";
    bool didOpenOtherApp = false;
    if (ui::Device::currentDevice().multitaskingSupported()) {
        if (tryFBAppAuth) {
            const std::string scheme = m_urlSchemeSuffix ? "fbauth2" : "fbauth";
            didOpenOtherApp = ui::Application::sharedApplication().openURL(
                FBRequest::serializeURL(scheme + "://authorize", params));
        }
        // Without a dialog origin the address would be the bare word "oauth", so the browser is
        // not tried with it.
        if (trySafariAuth && !didOpenOtherApp && !dialogBaseURL().empty()) {
            // The browser must hand the answer back to this application, so the redirect changes
            // from RedirectURL to the session's own scheme.
            params.set("redirect_uri", ownReturnAddress());
            // Where no browser opens the page, the login dialog below takes over: no alert for it.
            didOpenOtherApp = ui::Application::sharedApplication().openURL(
                FBRequest::serializeURL(loginDialogURL, params), false);
        }
    }
    if (!didOpenOtherApp) showLoginDialog(loginDialogURL, std::move(params));
}

void Facebook::showLoginDialog(const std::string& url, FBParams params)
{
    // The earlier login dialog may still be held elsewhere; without its delegate it can no longer
    // report an outcome that would mix with the new login. On the first login the cast of a null
    // pointer gives null and nothing happens.
    if (auto* earlier = dynamic_cast<FBLoginDialog*>(m_loginDialog.get())) earlier->setLoginDelegate(nullptr);
    auto dialog = std::make_shared<FBLoginDialog>(url, std::move(params), this);
    m_loginDialog = dialog;
    dialog->show();
}

bool Facebook::handleOpenURL(const std::string& url)
{
    if (!fnd::hasPrefix(url, ownReturnAddress())) return false;
    auto parsed = fnd::URL::withString(url);
    std::string query;
    if (parsed) {
        // The fragment is preferred and the query is the fallback, the same order as in the plain
        // text search below.
        query = parsed->fragment() ? *parsed->fragment() : parsed->query().value_or("");
    } else {
        // An address with characters a URL may not hold still brings its answer.
        const size_t hash = url.find('#');
        const size_t question = url.find('?');
        if (hash != std::string::npos)
            query = url.substr(hash + 1);
        else if (question != std::string::npos)
            query = url.substr(question + 1);
    }
    auto params = parseURLParams(query);
    auto value = [&](const char* key) -> std::optional<std::string> {
        auto found = params.find(key);
        return found == params.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    // A missing token and an empty one are treated alike: the login did not succeed, and the error
    // decides what comes next.
    const auto accessToken = value("access_token");
    if (!accessToken || accessToken->empty()) {
        const auto error = value("error");
        // Here the Facebook application declined but the browser may still serve, so the login
        // starts again with that way left out.
        if (error == "service_disabled_use_browser") {
            authorizeWithFBAppAuth(false, true);
        } else if (error == "service_disabled") {
            // Neither other application may be used, so this goes straight to the login dialog.
            authorizeWithFBAppAuth(false, false);
        } else {
            // Counts as the user's own refusal when no "error_code" came and the error is absent
            // or "access_denied". So "error=access_denied" alone is cancelled, but with an
            // "error_code" beside it, or with another error, it is a failure.
            const bool cancelled = !value("error_code") && (!error || error == "access_denied");
            fbDialogNotLogin(cancelled);
        }
        return true;
    }
    // An answer without "expires_in" is taken as a token that does not expire, the same as "0".
    fbDialogLogin(*accessToken, expiryIn(value("expires_in")).value_or(FBDistantFuture));
    return true;
}

void Facebook::logout()
{
    // Token and expiry go before the delegate is told, so isSessionValid is already false inside
    // fbDidLogout. Requests under way are not stopped.
    m_accessToken.reset();
    m_expirationDate.reset();
    deleteLoginCookies();
    if (m_sessionDelegate) m_sessionDelegate->fbDidLogout();
}

bool Facebook::isSessionValid() const
{
    // The setters change token and expiry separately, so a token set without an expiry does not
    // make a valid session.
    return m_accessToken && !m_accessToken->empty() && m_expirationDate && *m_expirationDate > fnd::Date::now();
}

std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(const std::string& graphPath, FBRequestDelegate* delegate)
{
    return requestWithGraphPath(graphPath, FBParams(), "GET", delegate);
}

std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(
    const std::string& graphPath, FBParams params, FBRequestDelegate* delegate)
{
    return requestWithGraphPath(graphPath, std::move(params), "GET", delegate);
}

std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(
    const std::string& graphPath, FBParams params, const std::string& httpMethod, FBRequestDelegate* delegate)
{
    return openUrl(graphBaseURL() + graphPath, std::move(params), httpMethod, delegate);
}

std::shared_ptr<FBRequest> Facebook::requestWithParams(FBParams params, FBRequestDelegate* delegate)
{
    auto method = params.text("method");
    if (!method) {
        fnd::log(fnd::LogLevel::Warning, "API Method must be specified");
        return nullptr;
    }
    // The name becomes part of the REST address in requestWithMethodName, so it is not sent a
    // second time as a parameter.
    params.remove("method");
    return requestWithMethodName(*method, std::move(params), "GET", delegate);
}

std::shared_ptr<FBRequest> Facebook::requestWithMethodName(
    const std::string& methodName, FBParams params, const std::string& httpMethod, FBRequestDelegate* delegate)
{
    return openUrl(restBaseURL() + methodName, std::move(params), httpMethod, delegate);
}

// Every Graph and REST request passes through here. An expired or missing token does not stop the
// request; it goes out without "access_token".
std::shared_ptr<FBRequest> Facebook::openUrl(
    const std::string& url, FBParams params, const std::string& httpMethod, FBRequestDelegate* delegate)
{
    params.set("format", "json");
    params.set("sdk", SDKName);
    params.set("sdk_version", SDKVersion);
    if (isSessionValid()) params.set("access_token", *m_accessToken);
    auto request = FBRequest::getRequestWithParams(std::move(params), httpMethod, delegate, url);
    // The request is held and observed before it connects, so a state change during connect
    // already finds its entry to remove. The local pointer keeps the request alive for the caller
    // even then.
    m_requests.insert(request);
    // The observer captures the shared cell and not the session itself, so it can tell when the
    // session is gone.
    request->setStateObserver([self = m_self](FBRequest& changed) {
        if (*self) (*self)->requestStateChanged(changed);
    });
    request->connect();
    return request;
}

void Facebook::requestStateChanged(FBRequest& request)
{
    // Any failure ends the session. It comes before the removal, so in fbSessionInvalidated the
    // failed request is still among requests().
    if (request.state() == FBRequest::Error) invalidateSession();
    if (request.state() != FBRequest::Complete && request.state() != FBRequest::Error) return;
    request.setStateObserver(nullptr);
    std::erase_if(m_requests, [&](const auto& held) { return held.get() == &request; });
}

// Clears the same state as logout but reports it as fbSessionInvalidated, so the delegate can tell
// a lost session from a chosen logout.
void Facebook::invalidateSession()
{
    m_accessToken.reset();
    m_expirationDate.reset();
    deleteLoginCookies();
    if (m_sessionDelegate) m_sessionDelegate->fbSessionInvalidated();
}

void Facebook::dialog(const std::string& action, FBDialogDelegate* delegate)
{
    dialog(action, FBParams(), delegate);
}

void Facebook::dialog(const std::string& action, FBParams params, FBDialogDelegate* delegate)
{
    const std::string dialogURL = dialogBaseURL() + action;
    params.set("display", "touch");
    params.set("sdk", SDKVersion);
    params.set("redirect_uri", RedirectURL);
    // The login keeps its own dialog slot and reports to the session, so the delegate given by the
    // caller is not used here and m_fbDialog stays as it was.
    if (action == "oauth") {
        params.set("type", "user_agent");
        showLoginDialog(dialogURL, std::move(params));
        return;
    }
    params.set("app_id", m_appId);
    if (isSessionValid()) params.set("access_token", fnd::percentDecode(*m_accessToken));
    // The replaced dialog may live on elsewhere; it must not go on reporting to its old delegate.
    if (m_fbDialog) m_fbDialog->setDelegate(nullptr);
    auto dialog = std::make_shared<FBDialog>(dialogURL, std::move(params), delegate);
    m_fbDialog = dialog;
    dialog->show();
}

void Facebook::fbDialogLogin(const std::string& token, const std::optional<fnd::Date>& expirationDate)
{
    // Both are stored before the delegate hears of the login, so it can make requests with the
    // token from inside fbDidLogin.
    m_accessToken = token;
    m_expirationDate = expirationDate;
    if (m_sessionDelegate) m_sessionDelegate->fbDidLogin();
}

void Facebook::fbDialogNotLogin(bool cancelled)
{
    if (m_sessionDelegate) m_sessionDelegate->fbDidNotLogin(cancelled);
}

} // namespace lumentra
