#include "renderer/turn/CrossRect.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

using namespace lumentra;

namespace {

constexpr FoldRect kRect { 10, 20, 100, 50 };

// The area the result keeps: the whole rectangle when it is not cut, else its triangles.
double keptArea(const CrossRectResult& r, const FoldRect& rect)
{
    if (!r.cut) return double(rect.width) * rect.height;
    double area = 0;
    for (int i = 0; i < r.vertexCount; i += 3) {
        const float* a = &r.xyz[3 * i];
        const float* b = &r.xyz[3 * i + 3];
        const float* c = &r.xyz[3 * i + 6];
        area += std::fabs((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1]))
            / 2;
    }
    return area;
}

// Every vertex lies in the rectangle and carries its own fractions of it.
::testing::AssertionResult verticesCarryTheirFractions(const CrossRectResult& r, const FoldRect& rect)
{
    for (int i = 0; i < r.vertexCount; ++i) {
        const float x = r.xyz[3 * i], y = r.xyz[3 * i + 1], s = r.st[2 * i], t = r.st[2 * i + 1];
        if (x < rect.x - 1e-3f || x > rect.x + rect.width + 1e-3f || y < rect.y - 1e-3f
            || y > rect.y + rect.height + 1e-3f)
            return ::testing::AssertionFailure() << "vertex " << i << " (" << x << ", " << y << ") is outside";
        if (std::fabs(s - (x - rect.x) / rect.width) > 1e-4f || std::fabs(t - (y - rect.y) / rect.height) > 1e-4f)
            return ::testing::AssertionFailure()
                << "vertex " << i << " (" << x << ", " << y << ") has (" << s << ", " << t << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(CrossRect, KeepsOneSideOfTheLine)
{
    struct Case {
        const char* name;
        FoldPoint a, b;
        // Per side (left, right): cut or not, the vertex count and the area kept.
        bool leftCut;
        int leftVertices;
        double leftArea;
        bool rightCut;
        int rightVertices;
        double rightArea;
    };
    const Case cases[] = {
        { "both ends right of it", { 120, 0 }, { 130, 100 }, false, 0, 5000, true, 0, 0 },
        { "both ends left of it", { 0, 0 }, { 5, 100 }, true, 0, 0, false, 0, 5000 },
        { "line passing below it", { 0, 0 }, { 200, 10 }, false, 0, 5000, true, 0, 0 },
        { "vertical through the middle", { 60, 0 }, { 60, 100 }, true, 6, 2500, true, 6, 2500 },
        { "slanted through top and bottom", { 30, 0 }, { 70, 100 }, true, 6, 1900, true, 6, 3100 },
        { "cutting the upper left corner", { 0, 50 }, { 40, 90 }, true, 3, 50, true, 9, 4950 },
        { "cutting the lower right corner", { 90, 10 }, { 130, 50 }, true, 9, 4950, true, 3, 50 },
        { "cutting the lower left corner", { 0, 40 }, { 40, 0 }, true, 3, 50, true, 9, 4950 },
        { "cutting the upper right corner", { 90, 80 }, { 120, 50 }, true, 9, 4950, true, 3, 50 },
        { "rising across both sides", { 0, 30 }, { 120, 50 }, true, 6, 3000, true, 6, 2000 },
        { "falling across both sides", { 0, 50 }, { 120, 30 }, true, 6, 2000, true, 6, 3000 },
        { "through two corners", { -10, 10 }, { 130, 80 }, true, 6, 2500, true, 6, 2500 },
        // Within segmentsIntersect's slack of the lower edge's end and 0.003 above the corner on the left edge.
        { "a hair beside a corner", { 4.3334f, 0 }, { 32.66179f, 100 }, true, 6, 354.09, true, 6, 4645.91 },
        { "touching the lower right corner", { 100, 10 }, { 120, 30 }, false, 0, 5000, true, 0, 0 },
        { "touching the upper left corner", { 0, 60 }, { 20, 80 }, true, 0, 0, false, 0, 5000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CrossRectResult left = crossRect(kRect, c.a, c.b, KeepSide::Left);
        const CrossRectResult right = crossRect(kRect, c.a, c.b, KeepSide::Right);
        EXPECT_EQ(left.cut, c.leftCut);
        EXPECT_EQ(left.vertexCount, c.leftVertices);
        EXPECT_NEAR(keptArea(left, kRect), c.leftArea, 0.05);
        EXPECT_EQ(right.cut, c.rightCut);
        EXPECT_EQ(right.vertexCount, c.rightVertices);
        EXPECT_NEAR(keptArea(right, kRect), c.rightArea, 0.05);
        EXPECT_TRUE(verticesCarryTheirFractions(left, kRect));
        EXPECT_TRUE(verticesCarryTheirFractions(right, kRect));
    }
}

TEST(CrossRect, TheTwoSidesAlwaysMakeUpTheRectangle)
{
    // Lines in every direction through and around rectangles of button and title sizes; the segment always spans
    // the rectangle, as a fold line spans a sprite.
    std::mt19937 random(20240607);
    std::uniform_real_distribution<float> unit(0, 1);
    const FoldRect rects[] = { kRect, { -300, 400, 35, 65 }, { 32, 850, 409.5f, 70 } };
    for (const FoldRect& rect : rects) {
        const float cx = rect.x + rect.width / 2, cy = rect.y + rect.height / 2;
        const float reach = rect.width + rect.height;
        for (int i = 0; i < 3000; ++i) {
            // A point in or near the rectangle, snapped now and then to a corner or an edge.
            FoldPoint through = { rect.x + (unit(random) * 1.4f - 0.2f) * rect.width,
                rect.y + (unit(random) * 1.4f - 0.2f) * rect.height };
            if (i % 7 == 0) through.x = rect.x + rect.width * float(i % 2);
            if (i % 11 == 0) through.y = rect.y + rect.height * float(i % 3 == 0);
            const float angle = unit(random) * 3.1415927f;
            const FoldPoint d = { std::cos(angle) * reach, std::sin(angle) * reach };
            const FoldPoint a = { through.x - d.x, through.y - d.y }, b = { through.x + d.x, through.y + d.y };
            const CrossRectResult left = crossRect(rect, a, b, KeepSide::Left);
            const CrossRectResult right = crossRect(rect, a, b, KeepSide::Right);
            ASSERT_NEAR(keptArea(left, rect) + keptArea(right, rect), double(rect.width) * rect.height,
                1e-3 * rect.width * rect.height)
                << "line (" << a.x << ", " << a.y << ")-(" << b.x << ", " << b.y << ") " << cx << " " << cy;
            ASSERT_TRUE(verticesCarryTheirFractions(left, rect));
            ASSERT_TRUE(verticesCarryTheirFractions(right, rect));
            // The kept vertices lie on their side: left of the line run upwards.
            const FoldPoint lower = a.y <= b.y ? a : b, upper = a.y <= b.y ? b : a;
            const auto side = [&](const float* v) {
                return (double(upper.x) - lower.x) * (double(v[1]) - lower.y)
                    - (double(upper.y) - lower.y) * (double(v[0]) - lower.x);
            };
            const double slack = 1e-2 * reach;
            for (int v = 0; v < left.vertexCount; ++v) ASSERT_GE(side(&left.xyz[3 * v]), -slack);
            for (int v = 0; v < right.vertexCount; ++v) ASSERT_LE(side(&right.xyz[3 * v]), slack);
        }
    }
}

TEST(CrossRect, EdgesParallelToTheLineAreNeverCrossed)
{
    // A rectangle with a corner at the origin, where parallel lines meet in the answer of lineIntersection.
    const FoldRect rect { 0, 0, 100, 50 };
    const CrossRectResult left = crossRect(rect, { -10, 25 }, { 110, 25 }, KeepSide::Left);
    const CrossRectResult right = crossRect(rect, { -10, 25 }, { 110, 25 }, KeepSide::Right);
    ASSERT_TRUE(left.cut);
    ASSERT_TRUE(right.cut);
    EXPECT_NEAR(keptArea(left, rect), 2500, 1e-3);
    EXPECT_NEAR(keptArea(right, rect), 2500, 1e-3);
    EXPECT_TRUE(verticesCarryTheirFractions(left, rect));
    EXPECT_TRUE(verticesCarryTheirFractions(right, rect));
}
