#pragma once
// The check-in service's OAuth 2 implicit grant: the page the user logs in on, and the return to the callback
// with the token in the URL's fragment.
#include <map>
#include <optional>
#include <string>

namespace lumentra {

// "<web origin>/oauth2/authenticate?client_id=…&response_type=token&redirect_uri=…"; nothing when the service's
// web origin ("Foursquare" "Web") is not configured.
std::optional<std::string> SHRFoursquareV2AuthorizeURL(const std::string& clientId, const std::string& callbackURL);

// For a page load whose URL holds the callback: the fragment's "name=value" parts (parts that are not exactly
// that are passed over). Nothing for any other load, and for every load when the callback is empty: an empty
// callback is in every URL and would take the first page as the return.
std::optional<std::map<std::string, std::string>> SHRFoursquareV2CallbackParameters(
    const std::string& loadURL, const std::string& callbackURL);

} // namespace lumentra
