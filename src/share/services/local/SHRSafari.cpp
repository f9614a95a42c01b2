/*
 * Passes the item's link to the application to open and reports the share finished at once,
 * without waiting for the browser.
 */
#include "share/services/local/SHRSafari.h"

#include "share/core/ShareText.h"
#include "ui/core/Application.h"

namespace lumentra {

SHRSafari::SHRSafari()
    : SHRSharer("SHRSafari")
{
}

std::string SHRSafari::sharerTitle() const
{
    return SHRLocalizedText("Open in Safari");
}

bool SHRSafari::send()
{
    setQuiet(true);
    if (item()->URL) ui::Application::sharedApplication().openURL(item()->URL->absoluteString());
    sendDidFinish();
    return true;
}

} // namespace lumentra
