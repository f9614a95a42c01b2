#pragma once
// Redrawing a picture at another size.
#include <memory>

#include "graphics/BitmapContext.h"
#include "graphics/Size.h"

namespace lumentra {

// A new image of `size` points at scale 1 with `image` drawn over the whole of it: stretched or squeezed to
// fit, the aspect ratio not kept. Null when the size has a side that is not positive.
std::unique_ptr<gfx::BitmapContext> imageWithImage(const gfx::BitmapContext& image, gfx::Size size);

} // namespace lumentra
