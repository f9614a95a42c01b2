#pragma once
// The saved-photos album: pictures the application saves for the user, kept as PNG files in the folder
// "Saved Photos" of the application's home. Each picture gets a new file, "IMG_0001.png", "IMG_0002.png", ...:
// it is written whole under a temporary name and then linked under the first free name, so a reader never
// sees half a picture and no saved picture is ever written over. Main thread only.
#include <string>
#include <vector>

#include "graphics/Image.h"

namespace lumentra::ui {

class SavedPhotosAlbum {
public:
    // <app home>/Saved Photos (without a trailing "/").
    static std::string folderPath();
    // Saves the picture; answers the new file's path, or empty when it could not be written.
    static std::string writeImage(const gfx::Image& image);
    // The album's pictures, by name.
    static std::vector<std::string> imagePaths();
};

// The platform's call: saves the picture to the album, with no word of the outcome.
void imageWriteToSavedPhotosAlbum(const gfx::Image& image);

} // namespace lumentra::ui
