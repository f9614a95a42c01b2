/*
 * Gives a GL context memory to read its frame into and turns what was written there into the
 * layer's contents. A frame goes one of two ways: destination hands out a bitmap's bytes and a
 * presentedInPlace call then publishes them, or present converts a finished pixel buffer by
 * itself. destination has to come before presentedInPlace, since it decides whether the frame
 * lands in the current contents or in m_incoming. m_lastFrame carries from one frame to the next
 * whether the contents still hold the last read as it lay.
 */
#include "glview/GLLayer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/PixelPasses.h"
#include "graphics/BitmapContextAccess.h"

namespace lumentra::ui {

namespace {

cairo_surface_t* surfaceOf(gfx::BitmapContext& bitmap)
{
    return cairo_get_target(gfx::BitmapContextAccess::cairo(bitmap));
}

} // namespace

gles::PixelDestination GLLayer::destination(int width, int height)
{
    // A bitmap handed out earlier but not presented is dropped, so that m_incoming is set below
    // only when this call needs a new bitmap.
    m_incoming.reset();
    gfx::BitmapContext* target = contents();
    // The layer is opaque: what blending left in the alpha channel is not shown, as on the platform.
    if (!target || !target->isOpaque() || target->width() != width || target->height() != height) {
        m_incoming = gfx::BitmapContext::createOpaque(width, height);
        if (!m_incoming) return {};
        target = m_incoming.get();
    }
    cairo_surface_t* surface = surfaceOf(*target);
    // Cairo has to finish its own drawing before the memory is written directly; presentedInPlace
    // marks the surface dirty afterwards.
    cairo_surface_flush(surface);
    // Rows turned over after the read are not where the next read would leave the rows it skips.
    const bool holdsLastFrame = !m_incoming && m_topRowFirst && target == m_lastFrame;
    return { cairo_image_surface_get_data(surface), size_t(cairo_image_surface_get_stride(surface)), holdsLastFrame };
}

// Works on the contents, not on m_incoming, and turns no rows over, so it fits only a read made
// over a bitmap that already held the last frame.
void GLLayer::presentedInPlace(const gles::PixelArea& changed)
{
    gfx::BitmapContext* target = contents();
    if (!target) return;
    cairo_surface_mark_dirty(surfaceOf(*target));
    contentsChanged(gfx::Rect(changed.x, changed.y, changed.width, changed.height));
}

void GLLayer::presentedInPlace(std::span<const gles::PixelArea> changed)
{
    gfx::BitmapContext* target = contents();
    if (!target) return;
    cairo_surface_mark_dirty(surfaceOf(*target));
    // Each area apart: the window composites each again, not the box round them.
    for (const gles::PixelArea& area : changed) contentsChanged(gfx::Rect(area.x, area.y, area.width, area.height));
}

void GLLayer::presentedInPlace()
{
    gfx::BitmapContext* target = m_incoming ? m_incoming.get() : contents();
    if (!target) return;
    cairo_surface_t* surface = surfaceOf(*target);
    if (!m_topRowFirst) {
        // GL's bottom row came first.
        unsigned char* data = cairo_image_surface_get_data(surface);
        const size_t stride = size_t(cairo_image_surface_get_stride(surface));
        std::vector<unsigned char> row(stride);
        // Rows are swapped from both ends inwards: with height 5, row 0 with 4 and row 1 with 3,
        // while row 2 stays.
        for (int top = 0, bottom = target->height() - 1; top < bottom; ++top, --bottom) {
            unsigned char* a = data + size_t(top) * stride;
            unsigned char* b = data + size_t(bottom) * stride;
            std::memcpy(row.data(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, row.data(), stride);
        }
        fnd::countPixelPass(fnd::PixelPass::Swizzle, int64_t(target->width()) * target->height());
    }
    cairo_surface_mark_dirty(surface);
    // Null after the rows were turned over, so that the next destination call does not report the
    // last frame as held.
    m_lastFrame = m_topRowFirst ? target : nullptr;
    if (m_incoming)
        setContents(std::move(m_incoming));
    else
        contentsChanged();
}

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
    cairo_surface_t* surface = surfaceOf(*target);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < pixels.height; ++y) {
        // Each pixel's bytes R, G, B, A become one word with alpha forced to 255: 0x10, 0x20, 0x30
        // gives 0xff102030.
        const uint8_t* in = pixels.row(y);
        auto* out = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < pixels.width; ++x, in += 4)
            out[x] = 0xff000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | uint32_t(in[2]);
    }
    cairo_surface_mark_dirty(surface);
    m_lastFrame = nullptr;
    fnd::countPixelPass(fnd::PixelPass::Swizzle, int64_t(pixels.width) * pixels.height);
    if (bitmap)
        setContents(std::move(bitmap));
    else
        contentsChanged();
}

} // namespace lumentra::ui
