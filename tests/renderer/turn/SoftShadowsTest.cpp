#include "renderer/turn/SoftShadows.h"

#include <cmath>

#include <gtest/gtest.h>

#include "TurnTestSupport.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

float alphaOf(const SoftShadow& shadow, int vertex)
{
    return shadow.colors[4 * vertex + 3];
}

// Back from the view's GL coordinates to the sheet's.
struct ViewFrame {
    float width;
    float height;
    int mode;
    FoldPoint origin;

    FoldPoint sheetPoint(const SoftShadow& shadow, int vertex) const
    {
        const float shift = mode == 1 ? width / 2 : 0;
        return { shadow.vertices[3 * vertex] + shift - origin.x, height - shadow.vertices[3 * vertex + 1] - origin.y };
    }
};

// A fold of the outer upper corner at 45 degrees: the flap is the triangle cut `size` pixels along both edges.
Fold cornerFold(const SheetFrame& sheet, float size)
{
    const float outer = sheet.outerX(), in = sheet.activeSide == 0 ? -size : size;
    Fold fold;
    fold.shape = FoldShape::UpperCorner;
    fold.sheet = sheet;
    fold.x0 = { outer + in, 0 };
    fold.p = { outer + in, size };
    fold.x1 = { outer, size };
    fold.flapCorners = { fold.x0, fold.p, fold.x1 };
    fold.flapCornerCount = 3;
    fold.shadowWidth = 50;
    return fold;
}

// The alpha of the flap-edge shadow vertex at `corner` (sheet coordinates).
float edgeAlphaAt(const SoftShadows& shadows, const ViewFrame& view, FoldPoint corner)
{
    for (int s = 2; s < shadows.count(); ++s)
        for (int v = 0; v < shadows.shadows()[s].vertexCount; ++v)
            if (distanceBetween(view.sheetPoint(shadows.shadows()[s], v), corner) < 0.01f)
                return alphaOf(shadows.shadows()[s], v);
    ADD_FAILURE() << "no flap-edge shadow at (" << corner.x << ", " << corner.y << ")";
    return -1;
}

} // namespace

TEST(SoftShadows, FoldShadowsFadeOverTheFlapAndThePageBeyond)
{
    struct Case {
        const char* name;
        float foldX;
        // The flap's own shadow ends at the folded corners when they lie within the width, else at the width.
        float farX;
        float farAlpha;
    };
    // A vertical fold on a 320 x 460 page with a shadow 50 pixels wide.
    const Case cases[] = {
        { "flap narrower than the shadow", 310, 300, 0.2f },
        { "flap as wide as the shadow", 270, 220, 0 },
        { "flap wider than the shadow", 200, 150, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto turn = makeTurn(kPhonePage, 0);
        ASSERT_EQ(turn->bendOverWithStartPoint({ 320, 100 }, { 2 * c.foldX - 320, 100 }), BendResult::Bent);
        Fold fold = turn->fold();
        fold.shadowWidth = 50;
        SoftShadows shadows(320, 460, 0);
        shadows.addFold(fold, {});
        // Two along the fold, one for each of the flap's three edges off the fold.
        ASSERT_EQ(shadows.count(), 5);
        const ViewFrame view { 320, 460, 0, {} };
        const SoftShadow& flap = shadows.shadows()[0];
        ASSERT_EQ(flap.vertexCount, 4);
        EXPECT_FLOAT_EQ(alphaOf(flap, 0), 0.25f);
        EXPECT_FLOAT_EQ(alphaOf(flap, 1), 0.25f);
        for (int v : { 2, 3 }) {
            EXPECT_NEAR(alphaOf(flap, v), c.farAlpha, 1e-6);
            EXPECT_NEAR(view.sheetPoint(flap, v).x, c.farX, 1e-3);
        }
        // Beyond the fold the uncovered page darkens towards the outer edge, 50 pixels wide.
        const SoftShadow& page = shadows.shadows()[1];
        EXPECT_FLOAT_EQ(alphaOf(page, 0), 0.25f);
        for (int v : { 2, 3 }) {
            EXPECT_EQ(alphaOf(page, v), 0);
            EXPECT_NEAR(view.sheetPoint(page, v).x, c.foldX + 50, 1e-3);
        }
    }
}

TEST(SoftShadows, FlapShadowStopsAtANearFoldedCorner)
{
    // A slanted fold: the upper outer corner folds 19.7 pixels from the fold, the lower one 98.5 pixels. The flap's
    // edges from the fold points to the folded corners are images of the page's upper and lower edges, so they are
    // parallel: the shadow is the quad up to the near corner and to the shadow's width on the other edge.
    const auto turn = makeTurn(kPhonePage, 0);
    const FoldPoint x0 { 300, 0 }, x1 { 220, 460 };
    const FoldPoint p = reflectPointAcrossLine({ 320, 0 }, x0, x1), o = reflectPointAcrossLine({ 320, 460 }, x0, x1);
    turn->bendOverLineWithX0(x0, x1, p, o);
    Fold fold = turn->fold();
    fold.shadowWidth = 50;
    const ViewFrame view { 320, 460, 0, {} };
    const float nearAlpha = (50 - pointLineDistance(p, x0, x1)) * 0.25f / 50;
    {
        SoftShadows shadows(320, 460, 0);
        shadows.addFold(fold, {});
        const SoftShadow& flap = shadows.shadows()[0];
        ASSERT_EQ(flap.vertexCount, 4);
        const float expected[4] = { 0.25f, 0.25f, nearAlpha, 0 };
        for (int v = 0; v < 4; ++v) EXPECT_NEAR(alphaOf(flap, v), expected[v], 1e-6) << v;
        EXPECT_LT(distanceBetween(view.sheetPoint(flap, 2), p), 1e-3);
        EXPECT_NEAR(pointLineDistance(view.sheetPoint(flap, 3), x0, x1), 50, 1e-3);
        EXPECT_NEAR(pointLineDistance(view.sheetPoint(flap, 3), x1, o), 0, 1e-3);
    }
    // With edges that converge, the strip also follows the far edge from the near corner out to the shadow's width.
    fold.o = { o.x, o.y + 40 };
    SoftShadows shadows(320, 460, 0);
    shadows.addFold(fold, {});
    const SoftShadow& flap = shadows.shadows()[0];
    ASSERT_EQ(flap.vertexCount, 5);
    const float expected[5] = { 0.25f, 0.25f, nearAlpha, 0, 0 };
    for (int v = 0; v < 5; ++v) EXPECT_NEAR(alphaOf(flap, v), expected[v], 1e-6) << v;
    EXPECT_LT(distanceBetween(view.sheetPoint(flap, 2), p), 1e-3);
    for (int v : { 3, 4 }) EXPECT_NEAR(pointLineDistance(view.sheetPoint(flap, v), x0, x1), 50, 1e-3);
    EXPECT_NEAR(pointLineDistance(view.sheetPoint(flap, 3), x1, fold.o), 0, 1e-3);
    EXPECT_NEAR(pointLineDistance(view.sheetPoint(flap, 4), p, fold.o), 0, 1e-3);
}

TEST(SoftShadows, FlapEdgesFadeTowardsTheViewsEdgeInPixels)
{
    struct Case {
        const char* name;
        ViewFrame view;
        SheetFrame sheet;
        float size;
        float innerAlpha; // at the folded corner
    };
    // The fold's inner corner lies a sixth of the view's width from the view's edge beyond the flap (half the fade
    // length), or farther; the flap's corner on the outer edge lies on the view's edge.
    const Case cases[] = {
        { "one page, scale 1", { 320, 460, 0, {} }, { 320, 460, 0 }, 320.0f / 6, 0.1f },
        { "one page, scale 2", { 640, 920, 0, {} }, { 640, 920, 0 }, 640.0f / 6, 0.1f },
        { "right page of a spread", { 1024, 748, 1, { 512, 0 } }, { 512, 748, 0 }, 1024.0f / 6, 0.1f },
        { "left page of a spread", { 1024, 748, 1, { 0, 0 } }, { 512, 748, 1 }, 1024.0f / 6, 0.1f },
        { "a third of the view away", { 640, 920, 0, {} }, { 640, 920, 0 }, 640.0f / 3, 0.2f },
        { "farther still", { 640, 920, 0, {} }, { 640, 920, 0 }, 400, 0.2f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fold fold = cornerFold(c.sheet, c.size);
        SoftShadows shadows(c.view.width, c.view.height, c.view.mode);
        shadows.addFold(fold, c.view.origin);
        ASSERT_EQ(shadows.count(), 4);
        EXPECT_NEAR(edgeAlphaAt(shadows, c.view, fold.p), c.innerAlpha, 1e-5);
        EXPECT_NEAR(edgeAlphaAt(shadows, c.view, fold.x0), c.innerAlpha, 1e-5);
        EXPECT_NEAR(edgeAlphaAt(shadows, c.view, fold.x1), 0, 1e-5);
    }
}

TEST(SoftShadows, FlapEdgeShadowsFallOutsideTheFlap)
{
    struct Case {
        const char* name;
        int side;
        FoldPoint start, current;
    };
    const Case cases[] = {
        { "upper corner", 0, { 320, 0 }, { 250, 60 } },
        { "lower corner", 0, { 320, 460 }, { 260, 400 } },
        { "edge to edge", 0, { 320, 200 }, { 150, 230 } },
        { "past the spine", 0, { 320, 100 }, { -250, 350 } },
        { "upper corner, side 1", 1, { 0, 0 }, { 70, 60 } },
        { "lower corner, side 1", 1, { 0, 460 }, { 40, 380 } },
        { "edge to edge, side 1", 1, { 0, 200 }, { 170, 150 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto turn = makeTurn(kPhonePage, c.side);
        ASSERT_EQ(turn->bendOverWithStartPoint(c.start, c.current), BendResult::Bent);
        const Fold& fold = turn->fold();
        SoftShadows shadows(320, 460, 0);
        shadows.addFold(fold, {});
        const ViewFrame view { 320, 460, 0, {} };
        const int n = fold.flapCornerCount;
        ASSERT_EQ(shadows.count(), 2 + n - 1);
        // Outside a convex outline: beyond at least one of its edges, taken the same way round.
        double area = 0;
        for (int i = 0; i < n; ++i) {
            const FoldPoint a = fold.flapCorners[i], b = fold.flapCorners[(i + 1) % n];
            area += double(a.x) * b.y - double(b.x) * a.y;
        }
        const auto outside = [&](FoldPoint q) {
            for (int i = 0; i < n; ++i) {
                const FoldPoint a = fold.flapCorners[i], b = fold.flapCorners[(i + 1) % n];
                const double side
                    = (double(b.x) - a.x) * (double(q.y) - a.y) - (double(b.y) - a.y) * (double(q.x) - a.x);
                if (side * area < -1) return true;
            }
            return false;
        };
        for (int s = 2; s < shadows.count(); ++s)
            for (int v = 2; v < 4; ++v) EXPECT_TRUE(outside(view.sheetPoint(shadows.shadows()[s], v))) << s << " " << v;
    }
}

TEST(SoftShadows, ListHoldsSevenAndClears)
{
    SoftShadows shadows(320, 460, 0);
    EXPECT_EQ(shadows.count(), 0);
    EXPECT_TRUE(shadows.shadows().empty());
    SoftShadow one;
    one.vertexCount = 4;
    for (int i = 0; i < 9; ++i) shadows.addShadow(one);
    EXPECT_EQ(shadows.count(), SoftShadows::kCapacity);
    shadows.clear();
    EXPECT_EQ(shadows.count(), 0);
    EXPECT_TRUE(shadows.shadows().empty());
}

TEST(SoftShadows, VerticesAreBlackInTheViewsGLCoordinates)
{
    // The right page of a spread: the view's x runs from -W/2 to W/2 with the spine at 0, y up from the bottom.
    const auto turn = makeTurn(kTabletSpreadPage, 0);
    ASSERT_EQ(turn->bendOverWithStartPoint({ 512, 374 }, { 288, 374 }), BendResult::Bent);
    SoftShadows shadows(1024, 748, 1);
    shadows.addFold(turn->fold(), { 512, 0 });
    const SoftShadow& first = shadows.shadows()[0];
    EXPECT_FLOAT_EQ(first.vertices[0], 400);
    EXPECT_FLOAT_EQ(first.vertices[1], 748);
    EXPECT_FLOAT_EQ(first.vertices[3], 400);
    EXPECT_FLOAT_EQ(first.vertices[4], 0);
    for (const SoftShadow& shadow : shadows.shadows())
        for (int v = 0; v < shadow.vertexCount; ++v) {
            EXPECT_EQ(shadow.vertices[3 * v + 2], 1);
            EXPECT_EQ(shadow.colors[4 * v], 0);
            EXPECT_EQ(shadow.colors[4 * v + 1], 0);
            EXPECT_EQ(shadow.colors[4 * v + 2], 0);
        }
}
