/*
 * Writes the item's image to the saved photos and ends the share in the same call, as finished or
 * as failed.
 */
#include "share/services/local/SHRPhotoAlbum.h"

#include "share/core/ShareText.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "ui/core/SavedPhotosAlbum.h"

namespace lumentra {

SHRPhotoAlbum::SHRPhotoAlbum()
    : SHRSharer("SHRPhotoAlbum")
{
}

std::string SHRPhotoAlbum::sharerTitle() const
{
    return SHRLocalizedText("Save to Photo Album");
}

bool SHRPhotoAlbum::send()
{
    setQuiet(true);
    const SHRItem& shared = *item();
    // The order guards the dereference of the image. An empty answer from writeImage counts as a
    // failure, just like an item that is no image.
    const bool saved = shared.shareType == SHRShareTypeImage && shared.image
        && !ui::SavedPhotosAlbum::writeImage(*shared.image).empty();
    if (saved) {
        SHRActivityIndicator::currentIndicator().displayCompleted(SHRLocalizedText("Saved!"));
        sendDidFinish();
    } else {
        sendDidFailWithError(SHR::error(SHRLocalizedText("There was an error while sharing")));
    }
    return true;
}

} // namespace lumentra
