/*
 * Builds the address of the login page and, when the page returns to the callback, reads the
 * parameters from the URL's fragment.
 */
#include "share/services/foursquare/SHRFoursquareV2Authorization.h"

#include "foundation/Text.h"
#include "foundation/URL.h"
#include "share/core/SHRConfiguration.h"

namespace lumentra {

std::optional<std::string> SHRFoursquareV2AuthorizeURL(const std::string& clientId, const std::string& callbackURL)
{
    std::optional<std::string> origin = SHRServiceOrigin("Foursquare", "Web");
    if (!origin) return std::nullopt;
    // Both values are escaped, so a "&" or "#" in the callback address cannot end its parameter
    // early.
    return *origin + "/oauth2/authenticate?client_id=" + fnd::percentEscape(clientId)
        + "&response_type=token&redirect_uri=" + fnd::percentEscape(callbackURL);
}

std::optional<std::map<std::string, std::string>> SHRFoursquareV2CallbackParameters(
    const std::string& loadURL, const std::string& callbackURL)
{
    if (callbackURL.empty() || loadURL.find(callbackURL) == std::string::npos) return std::nullopt;
    std::map<std::string, std::string> parameters;
    const size_t hash = loadURL.find('#');
    // An empty map, unlike nothing, still says that the callback was reached.
    if (hash == std::string::npos) return parameters;
    for (const std::string& part : fnd::split(std::string_view(loadURL).substr(hash + 1), "&")) {
        std::vector<std::string> pieces = fnd::split(part, "=");
        // From "#access_token=AB12&flag" only access_token is kept, since "flag" splits into one
        // piece; "a=b=c" gives three and is dropped too.
        if (pieces.size() == 2) parameters[pieces[0]] = pieces[1];
    }
    return parameters;
}

} // namespace lumentra
