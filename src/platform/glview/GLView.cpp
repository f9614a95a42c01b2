/*
 * Backs the view with a GLLayer and returns that layer under its own type.
 */
#include "glview/GLView.h"

namespace lumentra::ui {

GLView::GLView(const gfx::Rect& frame)
    : View(frame)
{
}

std::shared_ptr<GLLayer> GLView::glLayer()
{
    // The unchecked cast holds because makeLayer is final and builds a GLLayer.
    return std::static_pointer_cast<GLLayer>(layerRef());
}

std::shared_ptr<Layer> GLView::makeLayer()
{
    return std::make_shared<GLLayer>();
}

} // namespace lumentra::ui
