/*
 * Resizes a picture by drawing it across the full rectangle of a newly made context, which the
 * caller then owns.
 */
#include "util/ext/ImageAdditional.h"

#include "ui/core/ImageDrawing.h"

namespace lumentra {

std::unique_ptr<gfx::BitmapContext> imageWithImage(const gfx::BitmapContext& image, gfx::Size size)
{
    std::unique_ptr<gfx::BitmapContext> context = ui::beginImageContext(size, 1.0);
    if (!context) return nullptr;
    ui::drawImageInRect(*context, image, gfx::Rect(gfx::Point(0, 0), size));
    return context;
}

} // namespace lumentra
