#pragma once
// A shape layer used as another layer's mask: a path of arcs, filled, placed at `position` in the masked
// view's coordinates and drawn through its own transform (about the position). Where the filled path lies the
// masked view shows, elsewhere nothing of it (nor of its subviews) does; hit-testing is not affected. Each arc
// runs from its start angle towards growing angles (clockwise on the y-down screen) to its end angle, joined to
// the end of the one before by a straight line; the last closes to the first. Main thread only.
#include <vector>

#include "graphics/AffineTransform.h"
#include "graphics/Point.h"

namespace lumentra::ui {

struct ShapeArc {
    gfx::Point centre;
    double radius = 0;
    double startAngle = 0;
    double endAngle = 0;
};

class ShapeLayer {
public:
    const std::vector<ShapeArc>& path() const { return m_path; }
    // Replaces the path; an empty one masks everything away.
    void setPath(std::vector<ShapeArc> path) { m_path = std::move(path); }

    gfx::Point position() const { return m_position; }
    void setPosition(gfx::Point position) { m_position = position; }
    gfx::AffineTransform affineTransform() const { return m_transform; }
    void setAffineTransform(const gfx::AffineTransform& transform) { m_transform = transform; }

    // Whether `point` (the masked view's coordinates) lies in the filled path.
    bool containsPoint(gfx::Point point) const;

private:
    std::vector<ShapeArc> m_path;
    gfx::Point m_position;
    gfx::AffineTransform m_transform;
};

} // namespace lumentra::ui
