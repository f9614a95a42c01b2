/*
 * Turns service replies into the decisions the sharers act on: Pinboard's status and text become
 * an SHRAccountOutcome, and a parsed Google Reader session becomes the message for a refused
 * login. The functions keep no state and send nothing.
 */
#include "share/services/accounts/AccountReplies.h"

namespace lumentra {

SHRAccountOutcome SHRPinboardLoginOutcome(std::optional<int> status)
{
    if (!status) return SHRAccountOutcome::Failure;
    return *status == 401 ? SHRAccountOutcome::Relogin : SHRAccountOutcome::Success;
}

SHRAccountOutcome SHRPinboardSendOutcome(std::optional<int> status, const std::optional<std::string>& text)
{
    // An empty optional never equals 401, so a send without a reply falls through to Failure.
    if (status == 401) return SHRAccountOutcome::Relogin;
    if (status && text && text->find("\"done\"") != std::string::npos) return SHRAccountOutcome::Success;
    return SHRAccountOutcome::Failure;
}

std::string SHRGoogleReaderLoginErrorMessage(const SHRGoogleReaderSession& session)
{
    auto error = session.find("Error");
    if (error == session.end() || error->second.empty()) return "There was an error logging into Google Reader";
    if (error->second == "BadAuthentication") return "Incorrect username and password";
    return error->second;
}

} // namespace lumentra
