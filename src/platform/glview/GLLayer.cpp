#include "glview/GLLayer.h"

#include <cstring>

#include "graphics/BitmapContextAccess.h"

namespace lumentra::ui {

void GLLayer::present(const gles::RenderedPixels& pixels)
{
    std::unique_ptr<gfx::BitmapContext> bitmap;
    gfx::BitmapContext* target = contents();
    if (!target || target->width() != pixels.width || target->height() != pixels.height) {
        bitmap = gfx::BitmapContext::create(pixels.width, pixels.height);
        if (!bitmap) return;
        target = bitmap.get();
    }
    // The layer is opaque: what blending left in the alpha channel is not shown, as on the platform.
    cairo_surface_t* surface = cairo_get_target(gfx::BitmapContextAccess::cairo(*target));
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < pixels.height; ++y) {
        const uint8_t* in = pixels.row(y);
        auto* out = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < pixels.width; ++x, in += 4)
            out[x] = 0xff000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | uint32_t(in[2]);
    }
    cairo_surface_mark_dirty(surface);
    if (bitmap)
        setContents(std::move(bitmap));
    else
        contentsChanged();
}

} // namespace lumentra::ui
