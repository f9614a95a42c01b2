#pragma once
// A view drawn by OpenGL ES: its layer is a GLLayer, so a gles::Context renders into a renderbuffer whose
// storage comes from glLayer() and presents back into it; the window composites those pixels with the rest
// of the tree. The view is opaque. A subclass overrides displayLayer to render and present when it is marked
// with setNeedsDisplay.
#include <memory>

#include "glview/GLLayer.h"
#include "ui/core/View.h"

namespace lumentra::ui {

class GLView : public View {
public:
    explicit GLView(const gfx::Rect& frame = gfx::Rect());

    // The layer, as the drawable for gles::Context::renderbufferStorage. Never returns null.
    std::shared_ptr<GLLayer> glLayer();

protected:
    std::shared_ptr<Layer> makeLayer() final;
};

} // namespace lumentra::ui
