/*
 * Carries a check-in from login to result. show() opens with the venues form; the venue and
 * location it hands back are kept in members, the message form is pushed, and send() builds the
 * request from those members and the item's text. The access token comes from the stored
 * credentials on first need or from the login page's return. The login page and the running
 * request refer to the sharer weakly, so one that has gone is just not told.
 */
#include "share/services/foursquare/SHRFoursquareV2.h"

#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ShareText.h"
#include "share/services/foursquare/SHRFoursquareV2Authorization.h"
#include "share/services/foursquare/SHRFoursquareV2Error.h"
#include "share/services/foursquare/SHRFoursquareV2OAuthView.h"
#include "share/services/foursquare/SHRFoursquareV2Request.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "system/LocationManager.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/NavigationItem.h"
#include "ui/presentation/AlertView.h"
#include "web/WebCookies.h"

namespace lumentra {

namespace {

// A missing or non-text setting becomes an empty string, which isConfigured() counts as not
// configured.
std::string configurationText(const std::string& key)
{
    const fnd::Value value = SHRConfiguration::sharedInstance().configurationValue(key);
    return value.isString() ? value.asString() : std::string();
}

// The message form: the composer with "Check In" as its send button.
class SHRFoursquareV2CheckInForm : public SHRFormControllerLargeTextField {
public:
    using SHRFormControllerLargeTextField::SHRFormControllerLargeTextField;
    // The base sets itself up first, so the button put in here is the one that stays on the right.
    // Its action holds the form by plain pointer and must not be used after the form is gone.
    void viewDidLoad() override
    {
        SHRFormControllerLargeTextField::viewDidLoad();
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            SHRLocalizedText("Check In"), ui::BarButtonItemStyle::Done, [this](ui::BarButtonItem&) { save(); }));
    }
};

} // namespace

SHRFoursquareV2::SHRFoursquareV2()
    : SHRSharer("SHRFoursquareV2")
    , m_clientId(configurationText("foursquareV2ClientId"))
    , m_authorizeCallbackURL(configurationText("foursquareV2RedirectURI"))
{
}

bool SHRFoursquareV2::canShare() const
{
    if (!sys::LocationManager::locationServicesEnabled()) return false;
    const sys::LocationAuthorizationStatus status = sys::LocationManager::authorizationStatus();
    // NotDetermined counts as yes: the service is offered before the user has answered the
    // permission question.
    return status == sys::LocationAuthorizationStatus::Authorized || status == sys::LocationAuthorizationStatus::NotDetermined;
}

bool SHRFoursquareV2::isConfigured() const
{
    // Both origins are needed: the API one for the requests, the web one for the login page.
    return !m_clientId.empty() && !m_authorizeCallbackURL.empty() && SHRFoursquareV2Request::apiBase()
        && SHRServiceOrigin("Foursquare", "Web");
}

bool SHRFoursquareV2::isAuthorized()
{
    // The credentials are read only while no token is in memory.
    return !m_accessToken.empty() || restoreAccessToken();
}

bool SHRFoursquareV2::restoreAccessToken()
{
    std::optional<std::string> stored = SHRCredentials::getAuthValueForKey("accessToken", sharerId());
    // An empty stored value counts as no token and leaves m_accessToken as it was.
    if (!stored || stored->empty()) return false;
    m_accessToken = *stored;
    return true;
}

namespace {

// Hands the login page's return to the sharer, which the page does not keep alive.
class LoginPageDelegate : public SHROAuthViewDelegate {
public:
    LoginPageDelegate(std::weak_ptr<SHRFoursquareV2> sharer, std::string callback)
        : m_sharer(std::move(sharer))
        , m_callback(std::move(callback))
    {
    }
    std::string authorizeCallbackURL() const override { return m_callback; }
    void tokenAuthorizeView(SHROAuthView&, bool success, const std::optional<std::map<std::string, std::string>>& params,
        const std::optional<fnd::Error>& error) override
    {
        // Hidden before the sharer is looked up, so the page closes even when the sharer has gone.
        SHR::currentHelper().hideCurrentViewControllerAnimated(true);
        if (auto sharer = m_sharer.lock())
            sharer->authorizationReturned(success, params.value_or(std::map<std::string, std::string> {}), error);
    }
    void tokenAuthorizeCancelledView(SHROAuthView&) override
    {
        // A cancelled login ends as a failed one, but without the "Access Error" alert.
        if (auto sharer = m_sharer.lock()) sharer->authDidFinish(false);
    }

private:
    std::weak_ptr<SHRFoursquareV2> m_sharer;
    std::string m_callback;
};

} // namespace

void SHRFoursquareV2::promptAuthorization()
{
    std::optional<std::string> page = SHRFoursquareV2AuthorizeURL(m_clientId, m_authorizeCallbackURL);
    // Without a web origin there is no page to open, so the login is reported as failed at once.
    if (!page) {
        authDidFinish(false);
        return;
    }
    auto delegate = std::make_shared<LoginPageDelegate>(
        std::static_pointer_cast<SHRFoursquareV2>(shared_from_this()), m_authorizeCallbackURL);
    SHR::currentHelper().showViewController(SHRFoursquareV2OAuthView::create(*page, delegate));
}

void SHRFoursquareV2::authorizationReturned(
    bool success, const std::map<std::string, std::string>& parameters, const std::optional<fnd::Error>& error)
{
    auto token = parameters.find("access_token");
    // Success alone is not enough: a return whose parameters lack "access_token", or hold it
    // empty, takes the failure path below.
    if (success && token != parameters.end() && !token->second.empty()) {
        m_accessToken = token->second;
        // The token is in memory and stored before the pending action runs, because that action
        // may go straight on to send(), which passes m_accessToken to the request.
        SHRCredentials::setAuthValue(m_accessToken, "accessToken", sharerId());
        tryPendingAction();
        authDidFinish(true);
        return;
    }
    // quiet() holds back only the alert; the failure is still reported.
    if (!quiet())
        ui::AlertView::create(SHRLocalizedText("Access Error"),
            error ? error->localizedDescription() : SHRLocalizedText("There was an error while sharing"), {},
            SHRLocalizedText("Close"), {})
            ->show();
    authDidFinish(false);
}

void SHRFoursquareV2::logout()
{
    // Both copies have to go: isAuthorized() accepts the one in memory and would otherwise restore
    // the stored one.
    SHRCredentials::removeAuthValueForKey("accessToken", sharerId());
    m_accessToken.clear();
    // The login page's own session ends too: otherwise the next login passes straight through as this account.
    if (std::optional<std::string> page = SHRFoursquareV2AuthorizeURL(m_clientId, m_authorizeCallbackURL))
        web::deleteCookiesForURL(*page);
}

void SHRFoursquareV2::show()
{
    if (item()->shareType != SHRShareTypeText) return;
    // The venues form is the root of the sharer's own navigation stack; the message form is pushed
    // on top of it later. It gets the sharer as a plain pointer.
    setViewControllers({ std::make_shared<SHRFoursquareV2VenuesForm>(this) });
    SHR::currentHelper().showViewController(std::static_pointer_cast<ui::ViewController>(shared_from_this()));
}

void SHRFoursquareV2::venuesFormDidFail(const fnd::Error& error, bool shouldRelogin)
{
    sendDidFailWithError(error, shouldRelogin);
}

void SHRFoursquareV2::venuesFormDidChooseVenue(const SHRFoursquareV2Venue& venue, const std::optional<sys::Location>& location)
{
    // Choosing again replaces both values, so a user who goes back and picks another place checks
    // in at the last one chosen.
    m_venue = venue;
    m_location = location;
    showCheckInForm();
}

void SHRFoursquareV2::venuesFormDidCancel()
{
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    sendDidCancel();
}

void SHRFoursquareV2::showCheckInForm()
{
    auto form = std::make_shared<SHRFoursquareV2CheckInForm>(std::static_pointer_cast<SHRSharer>(shared_from_this()));
    // Called for its effect, as the result is dropped: the view is to be there before the text and
    // the limit are set.
    form->view();
    form->setText(item()->text.value_or(""));
    form->setMaxTextLength(MaximumShoutLength);
    if (auto tint = SHRConfiguration::sharedInstance().barTintForView(className())) navigationBar().setTintColor(*tint);
    pushViewController(form, true);
}

void SHRFoursquareV2::sendForm(SHRFormControllerLargeTextField& composer)
{
    // Written back to the item first, because send() takes the shout from there and not from the
    // form.
    item()->text = composer.text();
    tryToSendFromForm();
}

bool SHRFoursquareV2::send()
{
    // A venue must have been chosen; without one nothing is started and no callback follows.
    if (!validateItem() || !m_venue) return false;
    std::weak_ptr<SHRFoursquareV2> self = std::static_pointer_cast<SHRFoursquareV2>(shared_from_this());
    // Created without autostart, so that m_checkIn is set and sendDidStart() has gone out before
    // the request can finish. The callback holds the sharer weakly: the sharer owns the request,
    // and a strong reference would keep both alive in a cycle.
    m_checkIn = SHRFoursquareV2Request::requestCheckinLocation(
        m_location, *m_venue, item()->text.value_or(""),
        [self](SHRFoursquareV2Request& request) {
            if (auto sharer = self.lock()) sharer->finishCheckInRequest(request);
        },
        m_accessToken, false);
    // Null when the API origin is not configured or the address does not parse.
    if (!m_checkIn) return false;
    sendDidStart();
    m_checkIn->start();
    return true;
}

void SHRFoursquareV2::finishCheckInRequest(SHRFoursquareV2Request& request)
{
    // Empties m_checkIn for a later send() while the local keeps the request alive to the end of
    // this method, where its error is still read.
    std::shared_ptr<SHRFoursquareV2Request> finished = std::move(m_checkIn);
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    if (request.success()) {
        sendDidFinish();
        return;
    }
    // The fallback is the general error with code 0. Only code 401 in the service's own domain
    // asks for a new login.
    const fnd::Error error = request.foursquareError().value_or(errorWithFoursquareMeta(nullptr));
    sendDidFailWithError(error, foursquareRelogin(error));
}

} // namespace lumentra
