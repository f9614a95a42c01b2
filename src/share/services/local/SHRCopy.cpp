/*
 * Puts the item on the general pasteboard and finishes the share within send itself, with no form
 * or composer in between.
 */
#include "share/services/local/SHRCopy.h"

#include "share/core/ShareText.h"
#include "share/ui/SHRActivityIndicator.h"
#include "ui/textinput/Pasteboard.h"

namespace lumentra {

SHRCopy::SHRCopy()
    : SHRSharer("SHRCopy")
{
}

std::string SHRCopy::sharerTitle() const
{
    return SHRLocalizedText("Copy");
}

bool SHRCopy::send()
{
    const SHRItem& shared = *item();
    ui::Pasteboard& pasteboard = ui::Pasteboard::generalPasteboard();
    // Kind and content must both be there: an item of the URL kind without a URL matches neither
    // branch and leaves the pasteboard as it was.
    if (shared.shareType == SHRShareTypeURL && shared.URL)
        pasteboard.setString(shared.URL->absoluteString());
    else if (shared.shareType == SHRShareTypeImage && shared.image)
        pasteboard.setImage(shared.image);
    SHRActivityIndicator::currentIndicator().displayCompleted(SHRLocalizedText("Copied!"));
    setQuiet(true);
    sendDidFinish();
    return true;
}

} // namespace lumentra
