/*
 * Turns a shape layer's arcs into a Cairo path and tests points against that same path, so both
 * uses share one outline.
 */
#include "ui/core/ShapeLayer.h"

#include <cairo.h>

#include "ui/core/ShapeLayerPath.h"

namespace lumentra::ui {

void addShapeLayerPath(cairo_t* cr, const ShapeLayer& shape)
{
    cairo_save(cr);
    cairo_translate(cr, shape.position().x, shape.position().y);
    const gfx::AffineTransform t = shape.affineTransform();
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
    cairo_new_path(cr);
    for (const ShapeArc& arc : shape.path())
        cairo_arc(cr, arc.centre.x, arc.centre.y, arc.radius, arc.startAngle, arc.endAngle);
    if (!shape.path().empty()) cairo_close_path(cr);
    // Cairo's saved state leaves out the path, so the outline stays on the context while the
    // transform is undone.
    cairo_restore(cr);
}

bool ShapeLayer::containsPoint(gfx::Point point) const
{
    // The fill test ignores surface size and clip, so one pixel is enough.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    addShapeLayerPath(cr, *this);
    const bool inside = !m_path.empty() && cairo_in_fill(cr, point.x, point.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inside;
}

} // namespace lumentra::ui
