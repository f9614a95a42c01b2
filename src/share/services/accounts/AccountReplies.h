#pragma once
// How the password-account services' replies read where more than the status decides.
#include <optional>
#include <string>

#include "share/services/accounts/SHRGoogleReaderSession.h"

namespace lumentra {

enum class SHRAccountOutcome { Success, Relogin, Failure };

// Pinboard's login (a fetch of the posts): 401 asks for a new login; a login that got no reply at all (`status`
// none: the connection failed) fails; any other reply passes.
SHRAccountOutcome SHRPinboardLoginOutcome(std::optional<int> status);
// Pinboard's add: 401 asks for a new login; a reply whose text holds the quoted word "done" succeeds; anything
// else, a reply that is no text included, fails.
SHRAccountOutcome SHRPinboardSendOutcome(std::optional<int> status, const std::optional<std::string>& text);

// The text (a localization key, or the service's own code) the "Login Error" alert shows for a login reply
// without "Auth": "Incorrect username and password" for "BadAuthentication", any other "Error" as it stands,
// else "There was an error logging into Google Reader".
std::string SHRGoogleReaderLoginErrorMessage(const SHRGoogleReaderSession& session);

} // namespace lumentra
