/*
 * Runs a sharer's OAuth 1.0a sign-in: tokenRequest() fetches a request token, tokenAuthorize()
 * shows the service's page, and tokenAccess() trades the authorized token for an access token,
 * which is stored before the pending action runs. Each step starts from the callback of the one
 * before, and they share the URLs, consumer and tokens as members. A failed token exchange shows
 * an alert, then ends in shareCameToRest() for the request token and authDidFinish(false) for the
 * access token. refreshToken() enters at tokenAccess() with the current access token.
 */
#include "share/oauth/SHROAuthSharer.h"

#include "share/core/SHRCredentials.h"
#include "share/core/ShareText.h"
#include "share/oauth/OAHMAC_SHA1SignatureProvider.h"
#include "share/oauth/OAURLEncoding.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "ui/presentation/AlertView.h"
#include "web/WebCookies.h"

namespace lumentra {

namespace {

bool isWholeToken(const OAToken& token)
{
    // The session handle is not asked for, since only some services send one.
    return !token.key.empty() && !token.secret.empty();
}

std::string describe(const fnd::Error* error, const std::string& fallbackKey)
{
    return error ? error->localizedDescription() : SHRLocalizedText(fallbackKey);
}

// The error of a reply whose token is past OAToken::kMaximumLength; none for any other reply.
std::optional<fnd::Error> overlongTokenError(const OAToken& token, const std::string& service)
{
    if (token.isWithinMaximumLength()) return std::nullopt;
    return SHR::error(SHRLocalizedText("%@ answered with a token too long to keep", { service }));
}

} // namespace

// HMAC-SHA1 is the starting choice; both token requests read the member when they are built, so a
// provider set before then is the one that signs.
SHROAuthSharer::SHROAuthSharer(std::string className)
    : SHRSharer(std::move(className))
    , signatureProvider(std::make_shared<OAHMAC_SHA1SignatureProvider>())
{
}

SHROAuthSharer::~SHROAuthSharer()
{
    if (m_fetcher) m_fetcher->cancel();
}

// shared_from_this() needs a shared_ptr that already owns the sharer, so no step that calls this
// can run from the constructor or destructor.
std::shared_ptr<SHROAuthSharer> SHROAuthSharer::sharedOAuthSharer()
{
    return std::static_pointer_cast<SHROAuthSharer>(shared_from_this());
}

void SHROAuthSharer::showCloseAlert(const std::string& title, const std::string& message)
{
    ui::AlertView::create(title, message, {}, SHRLocalizedText("Close"), {})->show();
}

void SHROAuthSharer::fetch(OAMutableURLRequest request, OAAsynchronousDataFetcher::DidFinish didFinish,
    OAAsynchronousDataFetcher::DidFail didFail)
{
    // Captured by both callbacks, this keeps the sharer alive during the exchange, which is what
    // lets the callers' lambdas capture a bare this.
    auto self = sharedOAuthSharer();
    m_fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
        std::move(request),
        [self, didFinish = std::move(didFinish)](const OAServiceTicket& ticket, const fnd::Data& data) {
            // Cleared before the callback runs, because the callback may start another fetch and
            // store its fetcher here; clearing afterwards would drop the new one. It also breaks
            // the ownership cycle of sharer, fetcher and callback.
            self->m_fetcher.reset();
            if (didFinish) didFinish(ticket, data);
        },
        [self, didFail = std::move(didFail)](const OAServiceTicket& ticket, const fnd::Error* error) {
            self->m_fetcher.reset();
            if (didFail) didFail(ticket, error);
        });
    // The fetcher holds its callbacks, and so this sharer, until one of them has run.
    auto fetcher = m_fetcher;
    // Starting through the local copy keeps the fetcher alive even if a callback runs inside
    // start() and resets m_fetcher.
    fetcher->start();
}

// --- Request token

void SHROAuthSharer::tokenRequest()
{
    if (!requestURL) {
        showCloseAlert(SHRLocalizedText("Request Error"),
            SHRLocalizedText("There was a problem requesting authorization from %@", { sharerTitle() }));
        shareCameToRest();
        return;
    }
    SHRActivityIndicator::currentIndicator().displayActivity(SHRLocalizedText("Connecting..."));
    // tokenAccess() signs with this member too, so the consumer must be set here or in
    // restoreAccessToken() before it runs.
    consumer = OAConsumer { consumerKey, secretKey };
    OAMutableURLRequest request(*requestURL, consumer, std::nullopt, std::nullopt, signatureProvider);
    request.setHTTPMethod("POST");
    // The hook runs once the method is set, since the method decides whether parameters go into
    // the query or the body, and before fetch() takes the request away.
    tokenRequestModifyRequest(request);
    fetch(
        std::move(request),
        [this](const OAServiceTicket& ticket, const fnd::Data& data) { tokenRequestTicketDidFinish(ticket, data); },
        [this](const OAServiceTicket& ticket, const fnd::Error* error) { tokenRequestTicketDidFail(ticket, error); });
}

void SHROAuthSharer::tokenRequestTicketDidFinish(const OAServiceTicket& ticket, const fnd::Data&)
{
    SHRActivityIndicator::currentIndicator().hide();
    OAToken token = OAToken::fromHTTPResponseBody(ticket.body().value_or(""));
    // Length is checked ahead of the status, so an overlong token is reported as such even in a
    // failed reply, and goes no further.
    if (const auto overlong = overlongTokenError(token, sharerTitle())) {
        tokenRequestTicketDidFail(ticket, &*overlong);
        return;
    }
    // A good status is not enough: the reply must also carry both key and secret.
    if (ticket.didSucceed && isWholeToken(token)) {
        requestToken = std::move(token);
        tokenAuthorize();
        return;
    }
    const fnd::Error error
        = SHR::error(SHRLocalizedText("There was a problem requesting authorization from %@", { sharerTitle() }));
    tokenRequestTicketDidFail(ticket, &error);
}

// tokenRequestTicketDidFinish() also calls this, with the indicator already hidden; the hide()
// here serves failures that come straight from the fetcher.
void SHROAuthSharer::tokenRequestTicketDidFail(const OAServiceTicket&, const fnd::Error* error)
{
    SHRActivityIndicator::currentIndicator().hide();
    showCloseAlert(SHRLocalizedText("Request Error"), describe(error, "There was an error while sharing"));
    shareCameToRest();
}

// --- Authorization

void SHROAuthSharer::tokenAuthorize()
{
    if (!authorizeURL || !requestToken) return;
    const std::string url = authorizeURL->absoluteString() + "?oauth_token=" + OAURLEncodedString(requestToken->key);
    // This shared_ptr points at the delegate base but shares ownership with the sharer, so no
    // second control block arises that would delete the object twice.
    auto delegate
        = std::shared_ptr<SHROAuthViewDelegate>(sharedOAuthSharer(), static_cast<SHROAuthViewDelegate*>(this));
    m_authorizeView = SHROAuthView::create(url, delegate);
    SHR::currentHelper().showViewController(m_authorizeView);
}

std::string SHROAuthSharer::authorizeCallbackURL() const
{
    return authorizeCallbackURLValue ? authorizeCallbackURLValue->absoluteString() : std::string();
}

void SHROAuthSharer::tokenAuthorizeView(SHROAuthView&, bool success,
    const std::optional<std::map<std::string, std::string>>& queryParams, const std::optional<fnd::Error>& error)
{
    // Keeps the sharer alive to the end of the method, even if hiding the view releases another
    // reference to it.
    auto self = sharedOAuthSharer();
    SHR::currentHelper().hideCurrentViewController();
    // A service can send the user back normally and still refuse in the query, so "oauth_problem"
    // counts as a failure even when success is true.
    const bool problem = queryParams && queryParams->count("oauth_problem");
    if (!success || problem) {
        showCloseAlert(SHRLocalizedText("Authorize Error"),
            error ? error->localizedDescription() : SHRLocalizedText("There was an error while authorizing"));
        authDidFinish(false);
        return;
    }
    // Stored before tokenAccess(), so that the values are in place when tokenAccessModifyRequest()
    // runs.
    authorizeResponseQueryVars = queryParams.value_or(std::map<std::string, std::string> {});
    tokenAccess();
    authDidFinish(true);
}

// Cancelling is the user's choice, so it shows no alert and only reports that authorization did
// not succeed.
void SHROAuthSharer::tokenAuthorizeCancelledView(SHROAuthView&)
{
    auto self = sharedOAuthSharer();
    SHR::currentHelper().hideCurrentViewController();
    authDidFinish(false);
}

// --- Access token

void SHROAuthSharer::tokenAccess(bool refresh)
{
    // A refresh signs with the access token it is about to replace, a first exchange with the
    // request token the user authorized.
    const std::optional<OAToken>& token = refresh ? accessToken : requestToken;
    if (!accessURL || !token) {
        showCloseAlert(SHRLocalizedText("Access Error"),
            SHRLocalizedText("There was a problem requesting access from %@", { sharerTitle() }));
        authDidFinish(false);
        return;
    }
    if (!refresh) SHRActivityIndicator::currentIndicator().displayActivity(SHRLocalizedText("Authenticating..."));
    OAMutableURLRequest request(*accessURL, consumer, token, std::nullopt, signatureProvider);
    request.setHTTPMethod("POST");
    tokenAccessModifyRequest(request);
    fetch(
        std::move(request),
        [this](const OAServiceTicket& ticket, const fnd::Data& data) { tokenAccessTicketDidFinish(ticket, data); },
        [this](const OAServiceTicket& ticket, const fnd::Error* error) { tokenAccessTicketDidFail(ticket, error); });
}

void SHROAuthSharer::tokenAccessTicketDidFinish(const OAServiceTicket& ticket, const fnd::Data&)
{
    SHRActivityIndicator::currentIndicator().hide();
    OAToken token = OAToken::fromHTTPResponseBody(ticket.body().value_or(""));
    // An overlong token is refused before it can replace accessToken or reach the stored
    // credentials.
    if (const auto overlong = overlongTokenError(token, sharerTitle())) {
        tokenAccessTicketDidFail(ticket, &*overlong);
        return;
    }
    const bool succeeded = ticket.didSucceed && isWholeToken(token);
    if (succeeded) {
        // The token is in place and stored before the pending action, which may send with it at
        // once.
        accessToken = std::move(token);
        storeAccessToken();
        tryPendingAction();
    } else {
        const fnd::Error error
            = SHR::error(SHRLocalizedText("There was a problem requesting access from %@", { sharerTitle() }));
        tokenAccessTicketDidFail(ticket, &error);
        return;
    }
    // Only success gets here: the failure paths return through tokenAccessTicketDidFail(), which
    // makes its own authDidFinish(false) call.
    authDidFinish(succeeded);
}

void SHROAuthSharer::tokenAccessTicketDidFail(const OAServiceTicket&, const fnd::Error* error)
{
    // However the exchange ended, "Authenticating..." goes.
    SHRActivityIndicator::currentIndicator().hide();
    showCloseAlert(SHRLocalizedText("Access Error"), describe(error, "There was an error while sharing"));
    authDidFinish(false);
}

void SHROAuthSharer::refreshToken()
{
    // Set before the exchange, so that its success comes back through tryPendingAction() to the
    // send that needed the new token.
    setPendingAction(SHRPendingRefreshToken);
    tokenAccess(true);
}

void SHROAuthSharer::tryPendingAction()
{
    // After a refresh the send is tried again; other pending actions are the base class's.
    if (pendingAction() == SHRPendingRefreshToken) {
        tryToSend();
        return;
    }
    SHRSharer::tryPendingAction();
}

// --- The stored token

void SHROAuthSharer::storeAccessToken()
{
    if (!accessToken) return;
    // The entries are filed under sharerId(); restoreAccessToken() and deleteStoredAccessToken()
    // rely on the same three names, so a renamed one must change in all three methods.
    SHRCredentials::setAuthValue(accessToken->key, "accessKey", sharerId());
    SHRCredentials::setAuthValue(accessToken->secret, "accessSecret", sharerId());
    // An empty value would keep an earlier handle: none is stored as none.
    if (accessToken->sessionHandle.empty())
        SHRCredentials::removeAuthValueForKey("sessionHandle", sharerId());
    else
        SHRCredentials::setAuthValue(accessToken->sessionHandle, "sessionHandle", sharerId());
}

bool SHROAuthSharer::restoreAccessToken()
{
    // Set ahead of every return, because a restored token skips tokenRequest(), the other place
    // that sets the consumer.
    consumer = OAConsumer { consumerKey, secretKey };
    // A whole token in memory wins over the stored one, and the credentials are not read.
    if (accessToken && isWholeToken(*accessToken)) return true;
    auto key = SHRCredentials::getAuthValueForKey("accessKey", sharerId());
    auto secret = SHRCredentials::getAuthValueForKey("accessSecret", sharerId());
    // Half a pair cannot sign, so it counts as no token and accessToken stays as it was.
    if (!key || !secret || key->empty() || secret->empty()) return false;
    OAToken token(*key, *secret);
    if (auto handle = SHRCredentials::getAuthValueForKey("sessionHandle", sharerId())) token.sessionHandle = *handle;
    accessToken = std::move(token);
    return true;
}

void SHROAuthSharer::deleteStoredAccessToken()
{
    for (const char* key : { "accessKey", "accessSecret", "sessionHandle" })
        SHRCredentials::removeAuthValueForKey(key, sharerId());
}

void SHROAuthSharer::logout()
{
    SHRSharer::logout();
    deleteStoredAccessToken();
    // Without this, restoreAccessToken() would find the token in memory and answer true after a
    // logout.
    accessToken.reset();
    // Cookies left for the authorize page could keep the old account signed in there, and the next
    // sign-in would meet it again.
    if (authorizeURL) web::deleteCookiesForURL(authorizeURL->absoluteString());
}

} // namespace lumentra
