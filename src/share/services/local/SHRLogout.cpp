/*
 * Has one action, logoutOfAll, and finishes the share in the same call. The item is never read, so
 * the outcome does not depend on what was being shared.
 */
#include "share/services/local/SHRLogout.h"

#include "foundation/Bundle.h"
#include "share/core/ShareText.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"

namespace lumentra {

SHRLogout::SHRLogout()
    : SHRSharer("SHRLogout")
{
}

std::string SHRLogout::sharerTitle() const
{
    return SHRLocalizedText("Logout");
}

bool SHRLogout::send()
{
    SHR::logoutOfAll();
    // The application's own table, not the sharing's.
    SHRActivityIndicator::currentIndicator().displayCompleted(fnd::localizedString("LOGGED_OUT"));
    setQuiet(true);
    sendDidFinish();
    return true;
}

} // namespace lumentra
