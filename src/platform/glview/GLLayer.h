#pragma once
// The layer of a GL-backed view: a drawable for gles::Context. The context gives its colour renderbuffer the
// layer's pixel size (renderbufferStorage) and presents into it; the layer keeps those pixels, top row first
// and opaque, as its contents for the window to composite. The pixels are read straight into an opaque bitmap
// of the window's pixel format; a view whose projection draws its top row at GL's row 0 (y down) says so with
// setTopRowFirst, and its rows are then kept as read, with no pass to put them in order; a frame that changed
// only areas of the last one is then read, and composited again, only there.
#include <memory>

#include "gl/Drawable.h"
#include "ui/core/Layer.h"

namespace lumentra::ui {

class GLLayer : public Layer, public gles::Drawable {
public:
    int drawableWidth() const override { return pixelWidth(); }
    int drawableHeight() const override { return pixelHeight(); }
    gles::PixelDestination destination(int width, int height) override;
    void presentedInPlace() override;
    void presentedInPlace(const gles::PixelArea& changed) override;
    void presentedInPlace(std::span<const gles::PixelArea> changed) override;
    void present(const gles::RenderedPixels& pixels) override;

    bool topRowFirst() const { return m_topRowFirst; }
    void setTopRowFirst(bool topRowFirst) { m_topRowFirst = topRowFirst; }

private:
    bool m_topRowFirst = false;
    // A bitmap of a new size being read into; it becomes the contents once the frame is in.
    std::unique_ptr<gfx::BitmapContext> m_incoming;
    // The bitmap the last frame was read into as it lies (only compared, never followed).
    const gfx::BitmapContext* m_lastFrame = nullptr;
};

} // namespace lumentra::ui
