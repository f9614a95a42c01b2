/*
 * Rectangle geometry in which a width or height may be negative and an infinite origin marks the
 * null rectangle. The edge helpers put each pair of sides in order, and containment, intersection
 * and union compare those edges rather than the raw origin and size. Operations that compare edges
 * or build a new rectangle deal with null first.
 */
#include "graphics/Rect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Text.h"

namespace lumentra::gfx {

Rect Rect::null()
{
    double inf = std::numeric_limits<double>::infinity();
    return { inf, inf, 0, 0 };
}

bool Rect::isNull() const
{
    return std::isinf(origin.x) || std::isinf(origin.y);
}

double Rect::minX() const
{
    return std::min(origin.x, origin.x + size.width);
}

double Rect::minY() const
{
    return std::min(origin.y, origin.y + size.height);
}

double Rect::maxX() const
{
    return std::max(origin.x, origin.x + size.width);
}

double Rect::maxY() const
{
    return std::max(origin.y, origin.y + size.height);
}

bool Rect::isEmpty() const
{
    return isNull() || size.width == 0 || size.height == 0;
}

Rect Rect::standardized() const
{
    if (isNull()) return *this;
    return { minX(), minY(), std::fabs(size.width), std::fabs(size.height) };
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (isNull()) return *this;
    return { origin.x + dx, origin.y + dy, size.width, size.height };
}

Rect Rect::insetBy(double dx, double dy) const
{
    Rect r = standardized();
    if (r.isNull()) return r;
    // The inset applies to both sides: width 10 with dx 3 leaves 4, dx 5 leaves an empty but
    // non-null 0, and dx 6 gives -2, hence null.
    r = { r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy };
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
}

Rect Rect::integral() const
{
    if (isNull()) return *this;
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    // The size comes from the rounded edges, not the rounded width: x 0.5 with width 1 spans 0 to
    // 2.
    return { x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0 };
}

bool Rect::contains(Point p) const
{
    if (isNull()) return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const
{
    if (isNull() || r.isNull()) return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const
{
    return !intersection(r).isNull();
}

Rect Rect::intersection(const Rect& r) const
{
    if (isNull() || r.isNull()) return null();
    double x0 = std::max(minX(), r.minX()), x1 = std::min(maxX(), r.maxX());
    double y0 = std::max(minY(), r.minY()), y1 = std::min(maxY(), r.maxY());
    // Strictly less, so rectangles that only touch still meet: 0 to 10 and 10 to 20 give width 0,
    // and intersects() is true.
    if (x1 < x0 || y1 < y0) return null();
    return { x0, y0, x1 - x0, y1 - y0 };
}

Rect Rect::united(const Rect& r) const
{
    // A null operand's infinite maximum edge would otherwise make the union infinite.
    if (isNull()) return r.standardized();
    if (r.isNull()) return standardized();
    double x0 = std::min(minX(), r.minX()), x1 = std::max(maxX(), r.maxX());
    double y0 = std::min(minY(), r.minY()), y1 = std::max(maxY(), r.maxY());
    return { x0, y0, x1 - x0, y1 - y0 };
}

std::string Rect::description() const
{
    return fnd::format("{{%g, %g}, {%g, %g}}", origin.x, origin.y, size.width, size.height);
}

} // namespace lumentra::gfx
