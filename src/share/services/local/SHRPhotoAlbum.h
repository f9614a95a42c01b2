#pragma once
// Save to the album: an image item's picture is written to the saved-photos album; "Saved!" only when it was,
// else a failure; quiet.
#include "share/ui/SHRSharer.h"

namespace lumentra {

class SHRPhotoAlbum : public SHRSharer {
public:
    SHRPhotoAlbum();

    std::string sharerTitle() const override;
    bool canShareImage() const override { return true; }
    bool requiresAuthentication() const override { return false; }
    bool shareRequiresInternetConnection() const override { return false; }

    bool shouldAutoShare() const override { return true; }

    bool send() override;
};

} // namespace lumentra
