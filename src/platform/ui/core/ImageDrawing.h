#pragma once
// Drawing one picture into another. A picture here is a bitmap context (gfx::BitmapContext); drawing it into a
// rectangle stretches it to fill the rectangle exactly, the aspect ratio not kept, as the platform's image
// drawing does. Main thread only, like the rest of the module.
#include <memory>

#include "graphics/BitmapContext.h"
#include "graphics/Rect.h"
#include "graphics/Size.h"

namespace lumentra::ui {

// Draws `image` over `rect` of `context`, in the context's user space (y up) under its current transform:
// the image's top row along the rectangle's top edge. `image` is only read.
void drawImageInRect(gfx::BitmapContext& context, const gfx::BitmapContext& image, const gfx::Rect& rect);

// A new transparent image context of `size` points at `scale` pixels a point (sides rounded up). Null when
// a side is not positive or too large for a bitmap.
std::unique_ptr<gfx::BitmapContext> beginImageContext(gfx::Size size, double scale);

} // namespace lumentra::ui
