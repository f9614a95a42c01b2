#pragma once
// Plane geometry under the page fold: intersections of circles, lines and segments, the point at a distance from a
// line, reflection, and where a line crosses a sheet's border. Points are single-precision pixels; the arithmetic
// runs in double so that nearly tangent circles and nearly parallel lines stay finite. Nothing here allocates and
// every result is fully written, also when there is no answer.
//
// Sheet coordinates: x from 0 to the page width, y from 0 at the upper page edge to the page height at the lower edge
// (the orientation of touches). The spine is the border x = 0 when side 0 faces the reader, x = width for side 1; the
// other vertical border is the outer edge.

namespace lumentra {

struct FoldPoint {
    float x = 0;
    float y = 0;

    constexpr bool operator==(const FoldPoint&) const = default;
};

// Where two circles meet. count 0 leaves both points at (0, 0); count 1 puts the single point in both.
struct CircleIntersection {
    int count = 0;
    FoldPoint first;
    FoldPoint second;
};

// Circles that touch within 1e-9 of the squared terms give one point. Circles with the same centre (also identical
// ones, which meet everywhere) give none: no caller can use a whole circle.
CircleIntersection circleIntersection(FoldPoint centre1, float radius1, FoldPoint centre2, float radius2);

struct LineIntersection {
    FoldPoint point;
    bool parallel = false;
};

// Lines through (p1, p2) and (p3, p4). A determinant under 1 in magnitude counts as parallel and answers (0, 0).
LineIntersection lineIntersection(FoldPoint p1, FoldPoint p2, FoldPoint p3, FoldPoint p4);

// Whether segment p1-p2 meets segment p3-p4, with 0.001 of slack on every range; collinear segments meet when their
// ranges overlap.
bool segmentsIntersect(FoldPoint p1, FoldPoint p2, FoldPoint p3, FoldPoint p4);

struct PointAtDistance {
    FoldPoint point;
    // The distance of the ray's aim (p2) from the line.
    float distance = 0;
};

// The point on the ray from p0 through p2 that lies abs(d) from the line through p0 and p1. A ray within 0.01 of
// horizontal moves along the horizontal and measures horizontally. A ray of no length, one along the line, or a line
// of no length answers p0 and distance 0.
PointAtDistance pointAtDistanceFromLine(FoldPoint p0, FoldPoint p1, FoldPoint p2, float d);

// Distance of p from the line through a and b (from a when a and b coincide).
float pointLineDistance(FoldPoint p, FoldPoint a, FoldPoint b);
// p mirrored across the line through a and b (p itself when a and b coincide).
FoldPoint reflectPointAcrossLine(FoldPoint p, FoldPoint a, FoldPoint b);

// A sheet's page as the fold sees it.
struct SheetFrame {
    float width = 0;
    float height = 0;
    int activeSide = 0;

    float spineX() const { return activeSide == 0 ? 0 : width; }
    float outerX() const { return activeSide == 0 ? width : 0; }
};

// Where a line crosses the border of a sheet.
struct BorderCrossing {
    // The line meets the spine edge; the points are then not computed (count 0) except for a horizontal line, which
    // reports its outer-edge point twice.
    bool crossesSpine = false;
    // 2 when the line crosses the page; 0 when it passes beside it or only touches a corner.
    int count = 0;
    FoldPoint first;
    FoldPoint second;
};

// The line through `start` and `end` against the sheet's border. A vertical line gives (x, 0) and (x, height) when it
// lies over the page. Otherwise the points are the crossings of the outer edge, the upper edge and the lower edge,
// in that order; when the outer edge is not met, the crossings of the upper and the lower edge.
BorderCrossing findIntersectionsWithBorderForLineWithStart(FoldPoint start, FoldPoint end, const SheetFrame& sheet);

} // namespace lumentra
