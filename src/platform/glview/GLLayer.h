#pragma once
// The layer of a GL-backed view: a drawable for gles::Context. The context gives its colour renderbuffer the
// layer's pixel size (renderbufferStorage) and presents into it; the layer keeps those pixels, top row first
// and opaque, as its contents for the window to composite.
#include "gl/Drawable.h"
#include "ui/core/Layer.h"

namespace lumentra::ui {

class GLLayer : public Layer, public gles::Drawable {
public:
    int drawableWidth() const override { return pixelWidth(); }
    int drawableHeight() const override { return pixelHeight(); }
    void present(const gles::RenderedPixels& pixels) override;
};

} // namespace lumentra::ui
