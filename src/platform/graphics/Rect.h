#pragma once
// A rectangle: an origin and a size. A negative width or height is allowed, as the platform allows it; the
// min/max helpers and the set operations work on the standardized rectangle.
#include <string>

#include "graphics/Point.h"
#include "graphics/Size.h"

namespace lumentra::gfx {

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s)
        : origin(o)
        , size(s)
    {
    }
    constexpr Rect(double x, double y, double w, double h)
        : origin(x, y)
        , size(w, h)
    {
    }

    // The rectangle that answers "nothing" (no intersection), as the platform's null rectangle.
    static Rect null();
    bool isNull() const;

    constexpr double x() const { return origin.x; }
    constexpr double y() const { return origin.y; }
    constexpr double width() const { return size.width; }
    constexpr double height() const { return size.height; }
    double minX() const;
    double minY() const;
    double maxX() const;
    double maxY() const;
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }

    // True for a null rectangle or one without area.
    bool isEmpty() const;
    Rect standardized() const;
    Rect offsetBy(double dx, double dy) const;
    Rect insetBy(double dx, double dy) const;
    // The smallest rectangle with whole-number edges that holds this one.
    Rect integral() const;

    // Points on the minimum edges are inside, points on the maximum edges are not.
    bool contains(Point p) const;
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;
    // Null when the two do not meet.
    Rect intersection(const Rect& r) const;
    // A null operand is ignored.
    Rect united(const Rect& r) const;

    constexpr bool operator==(const Rect&) const = default;
    // "{{x, y}, {w, h}}", the platform's text form.
    std::string description() const;
};

} // namespace lumentra::gfx
