#pragma once
// Checks the user in at a nearby place of Foursquare with the shared text as the shout: the OAuth 2 token kept as
// the login, the list of nearby places, the message (140 characters) and the check-in. Shown only while location
// services can answer. Its client id, redirect address and origins come from the configuration; without them the
// service is not configured.
#include <memory>
#include <optional>
#include <string>

#include "share/services/foursquare/SHRFoursquareV2VenuesForm.h"
#include "share/ui/SHRSharer.h"

namespace lumentra {

class SHRFoursquareV2Request;

class SHRFoursquareV2 : public SHRSharer, public SHRFoursquareV2VenuesFormDelegate {
public:
    static constexpr uint32_t MaximumShoutLength = 140;

    SHRFoursquareV2();

    std::string sharerTitle() const override { return "Foursquare"; }
    bool canShareText() const override { return true; }
    bool canShareOffline() const override { return false; }
    bool canAutoShare() const override { return false; }
    // Location services on, and the user has not refused them.
    bool canShare() const override;
    bool isConfigured() const override;
    std::vector<SHRFormFieldSettings> authorizationFormFields() const override { return {}; }

    bool isAuthorized() override;
    void promptAuthorization() override;
    void logout() override;
    void show() override;
    void sendForm(SHRFormControllerLargeTextField& composer) override;
    bool send() override;

    // The token the service's login page returned ("access_token" of its callback's fragment): kept and stored,
    // then the pending action runs. A refusal or a return without a token is a failed login: the "Access Error"
    // alert shows `error`'s description when the page gave one.
    void authorizationReturned(bool success, const std::map<std::string, std::string>& parameters,
        const std::optional<fnd::Error>& error = std::nullopt);

    const std::string& accessToken() const { return m_accessToken; }
    const std::optional<SHRFoursquareV2Venue>& venue() const { return m_venue; }

    std::string foursquareAccessToken() const override { return m_accessToken; }
    void venuesFormDidFail(const fnd::Error& error, bool shouldRelogin) override;
    void venuesFormDidChooseVenue(const SHRFoursquareV2Venue& venue, const std::optional<sys::Location>& location) override;
    void venuesFormDidCancel() override;

private:
    bool restoreAccessToken();
    void showCheckInForm();
    void finishCheckInRequest(SHRFoursquareV2Request& request);

    std::string m_clientId;
    std::string m_authorizeCallbackURL;
    std::string m_accessToken;
    std::optional<sys::Location> m_location;
    std::optional<SHRFoursquareV2Venue> m_venue;
    std::shared_ptr<SHRFoursquareV2Request> m_checkIn;
};

} // namespace lumentra
