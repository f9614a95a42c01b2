/*
 * Answers the plane-geometry questions of a page fold with stateless functions that take float
 * points, calculate in double and round to float at the end. PageTurn first asks for the border
 * crossings of a drag's perpendicular bisector, then intersects circles around those two points to
 * find where a folded corner lands. lineIntersection and segmentsIntersect share one set of line
 * coefficients but differ in when they treat lines as parallel. Callers must check count, parallel
 * or crossesSpine before using the points.
 */
#include "renderer/turn/FoldGeometry.h"

#include <algorithm>
#include <cmath>

namespace lumentra {

namespace {

FoldPoint point(double x, double y)
{
    return { static_cast<float>(x), static_cast<float>(y) };
}

// Below this a length counts as none: far under a pixel, far above the rounding of page-sized numbers.
constexpr double kNoLength = 1e-6;

} // namespace

CircleIntersection circleIntersection(FoldPoint centre1, float radius1, FoldPoint centre2, float radius2)
{
    const double x1 = centre1.x, y1 = centre1.y;
    const double dx = double(centre2.x) - x1, dy = double(centre2.y) - y1;
    const double r1 = radius1, r2 = radius2;
    // The radical line a x + b y + L = 0, relative to the first centre.
    const double L = dx * dx + dy * dy + r1 * r1 - r2 * r2;
    const double a = -2 * dx, b = -2 * dy;
    const double M = a * a + b * b;
    CircleIntersection result;
    if (!(M > 0)) return result;
    // Negative when the radical line cuts the first circle twice, zero when it touches it,
    // positive when it misses it.
    const double excess = L * L - r1 * r1 * M;
    if (!(excess <= 1e-9)) return result;
    // The foot of the perpendicular from the first centre to the radical line, still relative to
    // that centre.
    const double x0 = -a * L / M, y0 = -b * L / M;
    if (std::fabs(excess) < 1e-9) {
        result.count = 1;
        result.first = result.second = point(x0 + x1, y0 + y1);
        return result;
    }
    // Rounding may leave the radicand a hair below zero for circles that nearly touch.
    const double k = std::sqrt(std::max(0.0, (r1 * r1 - L * L / M) / M));
    // (b, -a) runs along the radical line and k scales it to half the common chord. Centres (0, 0)
    // and (6, 0) with radii 5 give L = 36, a = -12, M = 144, foot (3, 0) and k = 1/3, so the
    // points are (3, 4) and (3, -4).
    result.count = 2;
    result.first = point(x0 + b * k + x1, y0 - a * k + y1);
    result.second = point(x0 - b * k + x1, y0 + a * k + y1);
    return result;
}

namespace {

struct LineCoefficients {
    double A1, B1, C1, A2, B2, C2, det;
};

// Each line becomes A x + B y + C = 0. det is the cross product of the two directions, so it grows
// with the lengths of the segments as well as with the angle between them.
LineCoefficients coefficients(FoldPoint p1, FoldPoint p2, FoldPoint p3, FoldPoint p4)
{
    LineCoefficients c;
    c.A1 = double(p1.y) - p2.y;
    c.B1 = double(p2.x) - p1.x;
    c.C1 = -(c.A1 * p1.x + c.B1 * p1.y);
    c.A2 = double(p3.y) - p4.y;
    c.B2 = double(p4.x) - p3.x;
    c.C2 = -(c.A2 * p3.x + c.B2 * p3.y);
    c.det = c.A1 * c.B2 - c.B1 * c.A2;
    return c;
}

bool withinRange(double v, double e1, double e2, double slack)
{
    return v >= std::min(e1, e2) - slack && v <= std::max(e1, e2) + slack;
}

// Ranges that only touch overlap: for 0 to 5 and 5 to 9 the test is 5 <= 5.
bool rangesOverlap(double a1, double a2, double b1, double b2)
{
    return std::max(std::min(a1, a2), std::min(b1, b2)) <= std::min(std::max(a1, a2), std::max(b1, b2));
}

} // namespace

LineIntersection lineIntersection(FoldPoint p1, FoldPoint p2, FoldPoint p3, FoldPoint p4)
{
    const LineCoefficients c = coefficients(p1, p2, p3, p4);
    LineIntersection result;
    // Written as a negation so that a NaN determinant also ends up here.
    if (!(std::fabs(c.det) >= 1)) {
        result.parallel = true;
        return result;
    }
    result.point = point(-(c.C1 * c.B2 - c.B1 * c.C2) / c.det, -(c.A1 * c.C2 - c.C1 * c.A2) / c.det);
    return result;
}

bool segmentsIntersect(FoldPoint p1, FoldPoint p2, FoldPoint p3, FoldPoint p4)
{
    const LineCoefficients c = coefficients(p1, p2, p3, p4);
    // Only an exact zero counts as parallel here, so short segments whose determinant is under 1
    // are still tested at their crossing.
    if (c.det != 0) {
        const double x = -(c.C1 * c.B2 - c.B1 * c.C2) / c.det;
        const double y = -(c.A1 * c.C2 - c.C1 * c.A2) / c.det;
        constexpr double slack = 0.001;
        // An axis-aligned segment has a range of no width on one axis; without slack, rounding
        // could reject a true crossing.
        return withinRange(x, p1.x, p2.x, slack) && withinRange(x, p3.x, p4.x, slack)
            && withinRange(y, p1.y, p2.y, slack) && withinRange(y, p3.y, p4.y, slack);
    }
    const bool collinear = c.A1 * c.C2 - c.C1 * c.A2 == 0 && c.B1 * c.C2 - c.C1 * c.B2 == 0;
    return collinear && rangesOverlap(p1.x, p2.x, p3.x, p4.x) && rangesOverlap(p1.y, p2.y, p3.y, p4.y);
}

PointAtDistance pointAtDistanceFromLine(FoldPoint p0, FoldPoint p1, FoldPoint p2, float d)
{
    const double rx = double(p2.x) - p0.x, ry = double(p2.y) - p0.y;
    const double f = std::fabs(double(d));
    // This branch never looks at p1; it keeps p0's y and takes only the direction from the sign of
    // rx.
    if (std::fabs(ry) < 0.01) {
        if (std::fabs(rx) < kNoLength) return { p0, 0 };
        return { point(p0.x + rx * f / std::fabs(rx), p0.y), static_cast<float>(std::fabs(rx)) };
    }
    const double ux = double(p1.x) - p0.x, uy = double(p1.y) - p0.y;
    const double lineLength = std::hypot(ux, uy);
    if (lineLength < kNoLength) return { p0, 0 };
    const double aimDistance = std::fabs(ux * ry - uy * rx) / lineLength;
    if (aimDistance < kNoLength) return { p0, 0 };
    // Distance from the line grows evenly along the ray, so one ratio places the point, beyond p2
    // if s exceeds 1. With p0 (0, 0), p1 (10, 0), p2 (3, 4) and d = 2, aimDistance is 4, s is 0.5
    // and the point is (1.5, 2).
    const double s = f / aimDistance;
    return { point(p0.x + s * rx, p0.y + s * ry), static_cast<float>(aimDistance) };
}

float pointLineDistance(FoldPoint p, FoldPoint a, FoldPoint b)
{
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y;
    const double px = double(p.x) - a.x, py = double(p.y) - a.y;
    const double length = std::hypot(ux, uy);
    if (length < kNoLength) return static_cast<float>(std::hypot(px, py));
    return static_cast<float>(std::fabs(ux * py - uy * px) / length);
}

FoldPoint reflectPointAcrossLine(FoldPoint p, FoldPoint a, FoldPoint b)
{
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y;
    const double length2 = ux * ux + uy * uy;
    if (length2 < kNoLength * kNoLength) return p;
    // t is not clamped, so the foot may lie outside a-b: the mirror is the whole line.
    const double t = ((double(p.x) - a.x) * ux + (double(p.y) - a.y) * uy) / length2;
    const double fx = a.x + t * ux, fy = a.y + t * uy;
    return point(2 * fx - p.x, 2 * fy - p.y);
}

BorderCrossing findIntersectionsWithBorderForLineWithStart(FoldPoint start, FoldPoint end, const SheetFrame& sheet)
{
    const double W = sheet.width, H = sheet.height;
    BorderCrossing result;
    // Vertical and horizontal lines leave first, since slope or inverse would divide by zero for
    // them.
    if (start.x == end.x) {
        if (start.x >= 0 && start.x <= W) {
            result.count = 2;
            result.first = point(start.x, 0);
            result.second = point(start.x, H);
        }
        return result;
    }
    if (start.y == end.y) {
        result.crossesSpine = true;
        result.count = 2;
        result.first = result.second = point(sheet.outerX(), start.y);
        return result;
    }
    const double sx = start.x, sy = start.y;
    const double slope = (double(end.y) - sy) / (double(end.x) - sx);
    const double inverse = (double(end.x) - sx) / (double(end.y) - sy);
    const auto yAt = [&](double x) { return sy + (x - sx) * slope; };
    const auto xAt = [&](double y) { return sx + (y - sy) * inverse; };
    const auto onVerticalEdge = [&](double y) { return y >= 0 && y <= H; };
    // The ends are excluded here but included on the vertical edges, so a line through a corner is
    // not counted on both edges that meet there.
    const auto onHorizontalEdge = [&](double x) { return x > 0 && x < W; };

    if (onVerticalEdge(yAt(sheet.spineX()))) {
        result.crossesSpine = true;
        return result;
    }
    const double yOuter = yAt(sheet.outerX());
    const double xUpper = xAt(0), xLower = xAt(H);
    // On a 100 x 200 sheet with side 0 active, the line through (80, 10) and (90, 20) passes the
    // spine at y = -70, then gives (100, 30) and (70, 0).
    if (onVerticalEdge(yOuter)) {
        result.first = point(sheet.outerX(), yOuter);
        if (onHorizontalEdge(xUpper))
            result.second = point(xUpper, 0);
        else if (onHorizontalEdge(xLower))
            result.second = point(xLower, H);
        else
            return result; // touches the page at a corner only
        result.count = 2;
        return result;
    }
    if (onHorizontalEdge(xUpper) && onHorizontalEdge(xLower)) {
        result.count = 2;
        result.first = point(xUpper, 0);
        result.second = point(xLower, H);
    }
    return result;
}

} // namespace lumentra
