#pragma once
// The pixel size of a PNG, JPEG or GIF picture, read from its header without decoding the picture.
#include <optional>
#include <string>
#include <string_view>

#include "graphics/Size.h"

namespace lumentra {

// Nothing when the file cannot be read or is not one of the three formats, or its header gives no size.
std::optional<gfx::Size> imagePixelSizeOfFile(const std::string& path);
// The same over the first bytes of a file (a JPEG's size may lie far in: give it the whole file).
std::optional<gfx::Size> imagePixelSize(std::string_view bytes);

} // namespace lumentra
