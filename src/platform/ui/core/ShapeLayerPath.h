#pragma once
// The Cairo side of a shape layer, for the window's compositing. Platform-internal.
#include <cairo.h>

#include "ui/core/ShapeLayer.h"

namespace lumentra::ui {

// Sets the shape's filled outline as `cr`'s path, in the user space `cr` has now (the masked view's).
void addShapeLayerPath(cairo_t* cr, const ShapeLayer& shape);

} // namespace lumentra::ui
