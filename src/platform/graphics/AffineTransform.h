#pragma once
// A 2-D affine transform with the platform's layout and conventions:
//   x' = a x + c y + tx,  y' = b x + d y + ty.
// `translated`, `scaled` and `rotated` put the new step before this transform (the point is moved first, then
// mapped by this one), which is how a context's current transform is changed.
#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "graphics/Size.h"

namespace lumentra::gfx {

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform makeTranslation(double tx, double ty) { return { 1, 0, 0, 1, tx, ty }; }
    static constexpr AffineTransform makeScale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    static AffineTransform makeRotation(double radians);

    bool isIdentity() const { return *this == identity(); }

    AffineTransform translated(double x, double y) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double radians) const;
    // This transform followed by `next`.
    AffineTransform concatenated(const AffineTransform& next) const;
    // The inverse; the transform itself when it has none (determinant 0), as the platform answers.
    AffineTransform inverted() const;

    Point apply(Point p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    Size apply(Size s) const { return { a * s.width + c * s.height, b * s.width + d * s.height }; }
    // The bounding box of the mapped rectangle.
    Rect apply(const Rect& r) const;

    constexpr bool operator==(const AffineTransform&) const = default;
};

} // namespace lumentra::gfx
