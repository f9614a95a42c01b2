/*
 * Checks the plane geometry that page folding rests on: where circles, lines and segments meet,
 * distances from and mirror images across a line, and where a line cuts the border of a sheet. The
 * larger tests walk a table of inputs and expected results, while the rest call the functions
 * directly. Much of the input is degenerate, such as coinciding points, parallel lines or touching
 * circles, because those results are part of the contract too. The tests share no state and can
 * run in any order.
 */
#include "renderer/turn/FoldGeometry.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace lumentra;

namespace {

// Compares each coordinate on its own, so the tolerance bounds a square around the expected point,
// not a circle. A NaN coordinate fails, since no comparison with NaN holds.
void expectPoint(FoldPoint actual, FoldPoint expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

} // namespace

// With radii of 5 and centres 6 apart, the chord lies 3 along the centre line and reaches sqrt(25
// - 9) = 4 to either side, giving (3, 4) and (3, -4). Touching circles count once but fill both
// points with the same value.
TEST(CircleIntersection, CountsAndPointsInOrder)
{
    struct Case {
        const char* name;
        FoldPoint c1;
        float r1;
        FoldPoint c2;
        float r2;
        int count;
        FoldPoint first, second;
    };
    const Case cases[] = {
        { "two points, first on the left of the centre line", { 0, 0 }, 5, { 6, 0 }, 5, 2, { 3, 4 }, { 3, -4 } },
        { "touching from outside", { 0, 0 }, 5, { 10, 0 }, 5, 1, { 5, 0 }, { 5, 0 } },
        { "touching from inside", { 0, 0 }, 5, { 2, 0 }, 3, 1, { 5, 0 }, { 5, 0 } },
        { "too far apart", { 0, 0 }, 5, { 11, 0 }, 5, 0, {}, {} },
        { "one inside the other", { 0, 0 }, 10, { 1, 0 }, 2, 0, {}, {} },
        { "identical", { 3, 4 }, 5, { 3, 4 }, 5, 0, {}, {} },
        { "same centre, other radius", { 3, 4 }, 5, { 3, 4 }, 7, 0, {}, {} },
        { "radius zero on the other circle", { 0, 0 }, 0, { 0, 5 }, 5, 1, { 0, 0 }, { 0, 0 } },
    };
    for (const Case& c : cases) {
        // A failure inside expectPoint is reported at the helper's own line, so only this trace
        // tells which row it came from.
        SCOPED_TRACE(c.name);
        // Whatever was in the result before, every field is written.
        CircleIntersection result { 7, { NAN, NAN }, { NAN, NAN } };
        result = circleIntersection(c.c1, c.r1, c.c2, c.r2);
        EXPECT_EQ(result.count, c.count);
        // Compared for a count of 0 as well: circles that do not meet must return default points,
        // not leftovers of the calculation.
        expectPoint(result.first, c.first);
        expectPoint(result.second, c.second);
    }
}

TEST(CircleIntersection, NearlyTouchingCirclesStayFinite)
{
    // Rounding can leave the radicand just below zero for page-sized circles that barely meet.
    for (float gap = -0.01f; gap <= 0.01f; gap += 0.0005f) {
        // The offset of 3 in y makes the centres about 9 / 2800 = 0.0032 farther apart than their
        // x difference. The distance therefore passes the radii's sum of 1400 near a gap of
        // 0.0068, and the loop covers both overlapping and separate circles.
        const CircleIntersection r = circleIntersection({ 0, 0 }, 700, { 1399.99f + gap, 3 }, 700);
        EXPECT_TRUE(std::isfinite(r.first.x) && std::isfinite(r.first.y) && std::isfinite(r.second.x)
            && std::isfinite(r.second.y))
            << gap;
    }
}

// The determinant is the cross product of the two direction vectors, so it shrinks with their
// lengths as well as with the angle. Directions (1, 0) and (0.5, 0.9) give 0.9 and count as
// parallel although the lines share (2, 3); (1, 0) and (0, 1) give exactly 1 and still meet.
TEST(LineIntersection, ParallelBelowADeterminantOfOne)
{
    struct Case {
        const char* name;
        FoldPoint p1, p2, p3, p4;
        bool parallel;
        FoldPoint point;
    };
    const Case cases[] = {
        { "diagonals cross", { 0, 0 }, { 10, 10 }, { 0, 10 }, { 10, 0 }, false, { 5, 5 } },
        { "parallel lines", { 0, 0 }, { 10, 0 }, { 0, 5 }, { 10, 5 }, true, { 0, 0 } },
        { "short sides with a determinant of 0.9", { 2, 3 }, { 3, 3 }, { 2, 3 }, { 2.5f, 3.9f }, true, { 0, 0 } },
        { "a determinant of exactly 1", { 5, 5 }, { 6, 5 }, { 5, 5 }, { 5, 6 }, false, { 5, 5 } },
        { "meeting beyond both segments", { 0, 0 }, { 1, 1 }, { 10, 0 }, { 9, 1 }, false, { 5, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineIntersection r = lineIntersection(c.p1, c.p2, c.p3, c.p4);
        EXPECT_EQ(r.parallel, c.parallel);
        expectPoint(r.point, c.point);
    }
}

// Collinear segments have no single crossing point, so their extents decide: 0 to 10 and 5 to 15
// overlap, 0 to 10 and 11 to 15 do not.
TEST(SegmentsIntersect, MeetWithinAThousandthOfTheirEnds)
{
    struct Case {
        const char* name;
        FoldPoint p1, p2, p3, p4;
        bool meet;
    };
    const Case cases[] = {
        { "crossing", { 0, 0 }, { 10, 10 }, { 0, 10 }, { 10, 0 }, true },
        { "end 0.0005 beyond the other segment", { 0, 0 }, { 10, 0 }, { 10.0005f, -5 }, { 10.0005f, 5 }, true },
        { "end 0.002 beyond the other segment", { 0, 0 }, { 10, 0 }, { 10.002f, -5 }, { 10.002f, 5 }, false },
        { "lines meet beyond one segment", { 0, 0 }, { 10, 0 }, { 20, -5 }, { 20, 5 }, false },
        { "collinear and overlapping", { 0, 0 }, { 10, 0 }, { 5, 0 }, { 15, 0 }, true },
        { "collinear and apart", { 0, 0 }, { 10, 0 }, { 11, 0 }, { 15, 0 }, false },
        { "parallel and apart", { 0, 0 }, { 10, 0 }, { 0, 1 }, { 10, 1 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(segmentsIntersect(c.p1, c.p2, c.p3, c.p4), c.meet);
    }
}

// The line runs through p0 and p1, the ray from p0 towards p2, and d is measured square to the
// line, not along the ray. In the first row p2 is 10 from the line, so a d of 5 goes half way, to
// (5, 5).
TEST(PointAtDistanceFromLine, AlongTheRayAndTheAimsDistance)
{
    struct Case {
        const char* name;
        FoldPoint p0, p1, p2;
        float d;
        FoldPoint point;
        // How far p2 lies from the line, whatever d is; 0 when the ray or the line has no length.
        float distance;
    };
    const Case cases[] = {
        { "diagonal ray from a vertical line", { 0, 0 }, { 0, 10 }, { 10, 10 }, 5, { 5, 5 }, 10 },
        { "a negative distance counts as positive", { 0, 0 }, { 0, 10 }, { 10, 10 }, -5, { 5, 5 }, 10 },
        { "ray to the other side", { 0, 0 }, { 0, 10 }, { -10, 10 }, 5, { -5, 5 }, 10 },
        { "steep ray from a slanted line", { 0, 0 }, { 4, 3 }, { 3, 4 }, 1.4f, { 3, 4 }, 1.4f },
        // Within 0.01 of level with p0: moves and measures horizontally, whatever the line's slope.
        { "nearly horizontal ray", { 0, 0 }, { 10, 10 }, { 20, 0.005f }, 3, { 3, 0 }, 20 },
        { "nearly horizontal ray to the left", { 5, 2 }, { 10, 10 }, { -15, 2.009f }, 4, { 1, 2 }, 20 },
        { "ray of no length", { 3, 4 }, { 10, 10 }, { 3, 4 }, 5, { 3, 4 }, 0 },
        { "ray along the line", { 0, 0 }, { 10, 10 }, { 20, 20 }, 5, { 0, 0 }, 0 },
        { "line of no length", { 2, 2 }, { 2, 2 }, { 5, 7 }, 5, { 2, 2 }, 0 },
        { "no distance", { 0, 0 }, { 0, 10 }, { 10, 10 }, 0, { 0, 0 }, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PointAtDistance r = pointAtDistanceFromLine(c.p0, c.p1, c.p2, c.d);
        expectPoint(r.point, c.point);
        EXPECT_NEAR(r.distance, c.distance, 1e-4);
    }
}

TEST(PointLineDistanceAndReflection, MeasureAndMirrorAcrossTheLine)
{
    EXPECT_FLOAT_EQ(pointLineDistance({ 3, 4 }, { 0, 0 }, { 1, 0 }), 4);
    EXPECT_FLOAT_EQ(pointLineDistance({ 3, 4 }, { -7, 0 }, { 0, 7 }), std::sqrt(18.0f));
    // A line of no length is treated as a point, giving the plain distance sqrt(9 + 16) = 5,
    // whereas pointAtDistanceFromLine reports 0 for such a line.
    EXPECT_FLOAT_EQ(pointLineDistance({ 3, 4 }, { 0, 0 }, { 0, 0 }), 5);
    expectPoint(reflectPointAcrossLine({ 3, 4 }, { 0, 0 }, { 1, 1 }), { 4, 3 });
    expectPoint(reflectPointAcrossLine({ 3, 4 }, { 10, 0 }, { 10, 5 }), { 17, 4 });
    // Without a direction there is nothing to mirror across, so the point comes back unchanged.
    expectPoint(reflectPointAcrossLine({ 3, 4 }, { 1, 1 }, { 1, 1 }), { 3, 4 });
}

TEST(BorderCrossing, WhereALineMeetsTheSheet)
{
    struct Case {
        const char* name;
        int side;
        // Two points that fix an unbounded line: the crossings may lie well beyond them.
        FoldPoint start, end;
        bool spine;
        // Either 0 or 2 in these rows. A slanted line through the spine gives 0 even where it also
        // meets the outer edge, and so does one that only touches a corner. A level line gives 2,
        // with the outer-edge point in both places.
        int count;
        FoldPoint first, second;
    };
    // A 320 x 460 page; the spine is at x = 0 for side 0 and x = 320 for side 1.
    const Case cases[] = {
        { "vertical line", 0, { 100, 50 }, { 100, 70 }, false, 2, { 100, 0 }, { 100, 460 } },
        { "vertical line on the spine", 0, { 0, 50 }, { 0, 70 }, false, 2, { 0, 0 }, { 0, 460 } },
        { "vertical line beside the page", 0, { 400, 50 }, { 400, 70 }, false, 0, {}, {} },
        { "horizontal line, side 0", 0, { 100, 200 }, { 150, 200 }, true, 2, { 320, 200 }, { 320, 200 } },
        { "horizontal line, side 1", 1, { 100, 200 }, { 150, 200 }, true, 2, { 0, 200 }, { 0, 200 } },
        { "outer edge and upper edge", 0, { 320, 100 }, { 220, 0 }, false, 2, { 320, 100 }, { 220, 0 } },
        { "outer edge and lower edge", 0, { 320, 300 }, { 260, 460 }, false, 2, { 320, 300 }, { 260, 460 } },
        { "upper and lower edge", 0, { 100, 0 }, { 200, 460 }, false, 2, { 100, 0 }, { 200, 460 } },
        { "through the spine", 0, { 0, 100 }, { 320, 300 }, true, 0, {}, {} },
        { "beside the page", 0, { 400, 0 }, { 500, 460 }, false, 0, {}, {} },
        { "outer corner only", 0, { 320, 0 }, { 420, 100 }, false, 0, {}, {} },
        { "outer edge and upper edge, side 1", 1, { 0, 100 }, { 100, 0 }, false, 2, { 0, 100 }, { 100, 0 } },
        { "through the spine, side 1", 1, { 320, 100 }, { 0, 300 }, true, 0, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BorderCrossing r = findIntersectionsWithBorderForLineWithStart(c.start, c.end, { 320, 460, c.side });
        EXPECT_EQ(r.crossesSpine, c.spine);
        EXPECT_EQ(r.count, c.count);
        // The points carry meaning only with a count of 2, so they are left unchecked otherwise.
        if (r.count == 2) {
            expectPoint(r.first, c.first);
            expectPoint(r.second, c.second);
        }
    }
}
