/*
 * Builds, combines and inverts transforms; every composing method goes through concatenated, whose
 * order of operands decides which step a point meets first.
 */
#include "graphics/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace lumentra::gfx {

AffineTransform AffineTransform::makeRotation(double radians)
{
    double s = std::sin(radians), co = std::cos(radians);
    return { co, s, -s, co, 0, 0 };
}

AffineTransform AffineTransform::translated(double x, double y) const
{
    // The new step is the left operand, so it acts first: on a scale by 2, translated(3, 0) takes
    // x = 1 to 4 and then to 8, not to 5.
    return makeTranslation(x, y).concatenated(*this);
}

AffineTransform AffineTransform::scaled(double sx, double sy) const
{
    return makeScale(sx, sy).concatenated(*this);
}

AffineTransform AffineTransform::rotated(double radians) const
{
    return makeRotation(radians).concatenated(*this);
}

AffineTransform AffineTransform::concatenated(const AffineTransform& n) const
{
    return {
        a * n.a + b * n.c,
        a * n.b + b * n.d,
        c * n.a + d * n.c,
        c * n.b + d * n.d,
        tx * n.a + ty * n.c + n.tx,
        tx * n.b + ty * n.d + n.ty,
    };
}

AffineTransform AffineTransform::inverted() const
{
    double det = a * d - b * c;
    // A NaN or infinite determinant counts as having no inverse too.
    if (det == 0 || !std::isfinite(det)) return *this;
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return { ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty) };
}

Rect AffineTransform::apply(const Rect& r) const
{
    if (r.isNull()) return r;
    Rect s = r.standardized();
    // All four corners are mapped, since a rotation can make any of them an extreme: a 2 by 1
    // rectangle at the origin, turned a quarter, gives x -1, y 0, width 1, height 2.
    Point p[4] = { apply(s.origin), apply(Point(s.maxX(), s.minY())), apply(Point(s.minX(), s.maxY())),
        apply(Point(s.maxX(), s.maxY())) };
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

} // namespace lumentra::gfx
