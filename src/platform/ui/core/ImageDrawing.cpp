#include "ui/core/ImageDrawing.h"

#include <cmath>

#include "graphics/BitmapContextAccess.h"

namespace lumentra::ui {

void drawImageInRect(gfx::BitmapContext& context, const gfx::BitmapContext& image, const gfx::Rect& rect)
{
    if (rect.size.isEmpty()) return;
    // Reading the source's pixels changes nothing of it; Cairo only wants the handle.
    cairo_surface_t* source = cairo_get_target(gfx::BitmapContextAccess::cairo(const_cast<gfx::BitmapContext&>(image)));
    cairo_surface_flush(source);
    cairo_t* cr = gfx::BitmapContextAccess::cairo(context);
    cairo_save(cr);
    // User space is y up and the image's rows run top down: its origin goes to the rectangle's top-left corner.
    cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
    cairo_scale(cr, rect.size.width / image.width(), -rect.size.height / image.height());
    cairo_set_source_surface(cr, source, 0, 0);
    // Padding keeps the edge pixels from fading into the transparency around the source when it is scaled.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, image.width(), image.height());
    cairo_fill(cr);
    cairo_restore(cr);
}

std::unique_ptr<gfx::BitmapContext> beginImageContext(gfx::Size size, double scale)
{
    if (size.isEmpty() || !(scale > 0)) return nullptr;
    double width = std::ceil(size.width * scale), height = std::ceil(size.height * scale);
    if (width > 16384 || height > 16384) return nullptr;
    auto context = gfx::BitmapContext::create(static_cast<int>(width), static_cast<int>(height));
    if (context) context->scaleCTM(scale, scale);
    return context;
}

} // namespace lumentra::ui
