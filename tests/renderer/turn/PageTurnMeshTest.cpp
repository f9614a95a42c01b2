#include "renderer/turn/PageTurn.h"

#include <cmath>

#include <gtest/gtest.h>

#include "TurnTestSupport.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

void expectMeshPoint(FoldPoint actual, FoldPoint expected, float tolerance = 0.01f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

} // namespace

TEST(PageTurnMesh, FlatSheetIsTwoColumnsOfQuadsInOneStrip)
{
    // Mesh x from the spine (negative for side 1), y up; repeated vertices join the columns.
    const float m = 160, e = 320, h = 230, H = 460;
    const FoldPoint side0[16] = { { 0, 0 }, { m, 0 }, { 0, h }, { m, h }, { 0, H }, { m, H }, { m, H }, { m, 0 },
        { m, 0 }, { e, 0 }, { m, 0 }, { e, h }, { m, h }, { e, h }, { m, H }, { e, H } };
    for (int side : { 0, 1 }) {
        SCOPED_TRACE(side);
        const auto turn = makeTurn(kPhonePage, side);
        EXPECT_EQ(turn->activeSide(), side);
        EXPECT_FALSE(turn->bended());
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            expectMeshPoint(turn->vertex(i), { side == 0 ? side0[i].x : -side0[i].x, side0[i].y });
            EXPECT_EQ(turn->vertexCoordinates()[3 * i + 2], 0);
        }
        EXPECT_TRUE(meshIsSound(*turn));
        EXPECT_TRUE(meshFollowsFold(*turn));
        // The spine's texture column is s = 0, the outer edge's maxS; the lower edge is t = 1.
        EXPECT_FLOAT_EQ(turn->textureCoordinates()[0], 0);
        EXPECT_FLOAT_EQ(turn->textureCoordinates()[1], 1);
        EXPECT_FLOAT_EQ(turn->textureCoordinates()[2 * 15], turn->maxS());
        EXPECT_FLOAT_EQ(turn->textureCoordinates()[2 * 15 + 1], 1 - turn->maxT());
    }
}

TEST(PageTurnMesh, DragFoldsThePageOverTheBisector)
{
    struct Case {
        const char* name;
        PageSize page;
        int side;
        FoldPoint start, current;
        FoldShape shape;
        FoldPoint x0, x1;
        FoldPoint foldedCorner;
    };
    const Case cases[] = {
        // A level drag folds along a vertical line: both outer corners fold.
        { "level drag", kPhonePage, 0, { 320, 200 }, { 120, 200 }, FoldShape::EdgeToEdge, { 220, 0 }, { 220, 460 },
            { 120, 0 } },
        { "level drag, side 1", kPhonePage, 1, { 0, 300 }, { 100, 300 }, FoldShape::EdgeToEdge, { 50, 0 }, { 50, 460 },
            { 100, 0 } },
        // From an outer corner the folded corner follows the finger.
        { "upper corner", kPhonePage, 0, { 320, 0 }, { 250, 60 }, FoldShape::UpperCorner, { 320, 70.8333f },
            { 259.2857f, 0 }, { 250, 60 } },
        { "lower corner", kPhonePage, 0, { 320, 460 }, { 260, 400 }, FoldShape::LowerCorner, { 320, 400 }, { 260, 460 },
            { 260, 400 } },
        { "upper corner, side 1", kPhonePage, 1, { 0, 0 }, { 60, 60 }, FoldShape::UpperCorner, { 0, 60 }, { 60, 0 },
            { 60, 60 } },
        { "lower corner, side 1", kTabletSpreadPage, 1, { 0, 748 }, { 100, 700 }, FoldShape::LowerCorner,
            { 0, 619.8333f }, { 61.52f, 748 }, { 100, 700 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto turn = makeTurn(c.page, c.side);
        EXPECT_EQ(turn->bendOverWithStartPoint(c.start, c.current), BendResult::Bent);
        EXPECT_TRUE(turn->bended());
        const Fold& fold = turn->fold();
        EXPECT_EQ(fold.shape, c.shape);
        expectMeshPoint(fold.x0, c.x0);
        expectMeshPoint(fold.x1, c.x1);
        expectMeshPoint(fold.p, c.foldedCorner);
        EXPECT_TRUE(meshIsSound(*turn));
        EXPECT_TRUE(meshFollowsFold(*turn));
    }
}

TEST(PageTurnMesh, SteepFoldOnAWidePageKeepsEachFoldedCornerWithItsImage)
{
    // On a landscape page a fold from the upper to the lower edge can turn the outer edge past the horizontal, so
    // the corner from the lower edge ends up above the one from the upper edge.
    const auto turn = makeTurn(kPhoneLandscapePage, 0);
    const FoldPoint start = { 480, 150 };
    const FoldPoint current = reflectPointAcrossLine(start, { 100, 0 }, { 450, 300 });
    ASSERT_EQ(turn->bendOverWithStartPoint(start, current), BendResult::Bent);
    ASSERT_EQ(turn->fold().shape, FoldShape::EdgeToEdge);
    const FoldPoint lowerImage = reflectPointAcrossLine({ 480, 300 }, { 100, 0 }, { 450, 300 });
    const FoldPoint upperImage = reflectPointAcrossLine({ 480, 0 }, { 100, 0 }, { 450, 300 });
    ASSERT_LT(lowerImage.y, upperImage.y);
    // Vertex 9 carries the lower outer corner's texture, vertex 15 the upper one's.
    expectMeshPoint(sheetPointOfVertex(*turn, 9), lowerImage);
    expectMeshPoint(sheetPointOfVertex(*turn, 15), upperImage);
    EXPECT_TRUE(meshFollowsFold(*turn));
}

TEST(PageTurnMesh, DragPastTheSpineKeepsThePageOnTheSpine)
{
    struct Case {
        const char* name;
        int side;
        FoldPoint start, current;
        FoldPoint corner; // the spine corner on the side the finger moved to
    };
    const Case cases[] = {
        { "down and across", 0, { 320, 100 }, { -300, 300 }, { 0, 0 } },
        { "down, nearly level", 0, { 320, 100 }, { -250, 350 }, { 0, 0 } },
        { "onto the spine", 0, { 320, 100 }, { 0, 400 }, { 0, 0 } },
        { "up and across", 0, { 320, 360 }, { -300, 160 }, { 0, 460 } },
        { "down and across, side 1", 1, { 0, 100 }, { 620, 300 }, { 320, 0 } },
        { "up and across, side 1", 1, { 0, 360 }, { 620, 160 }, { 320, 460 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto turn = makeTurn(kPhonePage, c.side);
        ASSERT_EQ(turn->bendOverWithStartPoint(c.start, c.current), BendResult::Bent);
        const Fold& fold = turn->fold();
        // The fold runs from the spine corner ...
        expectMeshPoint(fold.x0, c.corner);
        // ... the outer corner of that edge stays a page width from it ...
        EXPECT_NEAR(distanceBetween(fold.p, c.corner), 320, 0.05);
        // ... and the touched point lands on the circle around it through the touch-down point, towards the finger.
        const FoldPoint carried = reflectPointAcrossLine(c.start, fold.x0, fold.x1);
        const float reach = distanceBetween(c.start, c.corner), toFinger = distanceBetween(c.current, c.corner);
        expectMeshPoint(carried,
            { c.corner.x + (c.current.x - c.corner.x) * reach / toFinger,
                c.corner.y + (c.current.y - c.corner.y) * reach / toFinger },
            0.05f);
        EXPECT_TRUE(meshIsSound(*turn));
        EXPECT_TRUE(meshFollowsFold(*turn));
    }
}

TEST(PageTurnMesh, PositionsWithoutAFoldKeepTheLastMeshOrLieFlat)
{
    const auto turn = makeTurn(kPhonePage, 0);
    ASSERT_EQ(turn->bendOverWithStartPoint({ 320, 200 }, { 200, 260 }), BendResult::Bent);
    const auto vertices = turn->vertexCoordinates();
    const auto texture = turn->textureCoordinates();
    const FoldPoint x0 = turn->fold().x0;

    struct Case {
        const char* name;
        FoldPoint current;
    };
    // Beyond the outer edge the fold line misses the page, level or not.
    const Case kept[] = { { "level, beyond the outer edge", { 400, 200 } }, { "beyond the outer edge", { 400, 210 } } };
    for (const Case& c : kept) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(turn->bendOverWithStartPoint({ 320, 200 }, c.current), BendResult::Kept);
        EXPECT_TRUE(turn->bended());
        EXPECT_EQ(turn->vertexCoordinates(), vertices);
        EXPECT_EQ(turn->textureCoordinates(), texture);
        EXPECT_EQ(turn->fold().x0, x0);
    }
    // A finger back where it went down (an unmoved drag, a step with no time) leaves nothing to fold.
    EXPECT_EQ(turn->bendOverWithStartPoint({ 320, 200 }, { 320.0005f, 200.0005f }), BendResult::Flat);
    EXPECT_FALSE(turn->bended());
    EXPECT_TRUE(meshIsSound(*turn));
    EXPECT_TRUE(meshFollowsFold(*turn));
}

TEST(PageTurnMesh, FingerOnASpineCornerStaysFinite)
{
    for (int side : { 0, 1 }) {
        const float spine = side == 0 ? 0 : 320, outer = side == 0 ? 320 : 0;
        for (float startY : { 0.0f, 1.0f, 230.0f, 459.0f, 460.0f }) {
            for (float cornerY : { 0.0f, 460.0f }) {
                SCOPED_TRACE(::testing::Message() << side << " " << startY << " " << cornerY);
                const auto turn = makeTurn(kPhonePage, side);
                turn->bendOverWithStartPoint({ outer, startY }, { spine, cornerY });
                EXPECT_TRUE(meshIsSound(*turn));
                EXPECT_TRUE(meshFollowsFold(*turn));
            }
        }
    }
}

TEST(PageTurnMesh, ShadowWidthFollowsTheFoldsDistanceFromTheOuterEdge)
{
    struct Case {
        float foldX;
        float width;
    };
    // Widest 75 pixels in from the outer edge, 50 at it, 25 at the spine.
    const Case cases[] = { { 319.5f, 50.16667f }, { 245, 75 }, { 160, 75 - 50 * 85.0f / 245 }, { 0.5f, 25.1020f } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.foldX);
        const auto turn = makeTurn(kPhonePage, 0);
        ASSERT_EQ(turn->bendOverWithStartPoint({ 320, 100 }, { 2 * c.foldX - 320, 100 }), BendResult::Bent);
        EXPECT_NEAR(turn->fold().shadowWidth, c.width, 1e-3);
    }
}
