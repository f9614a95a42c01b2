#include "renderer/turn/SpriteTriangles.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "TurnTestSupport.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

constexpr FoldPoint kUVStart { 0.1f, 0.2f };
constexpr FoldPoint kUVEnd { 0.3f, 0.4f };

float area(const SpriteTriangles& sprite)
{
    double sum = 0;
    for (int i = 0; i < sprite.vertexCount; i += 3) {
        const float* a = &sprite.xyz[3 * i];
        const float* b = &sprite.xyz[3 * i + 3];
        const float* c = &sprite.xyz[3 * i + 6];
        sum += std::fabs((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1]))
            / 2;
    }
    return float(sum);
}

float minX(const SpriteTriangles& sprite)
{
    float x = INFINITY;
    for (int i = 0; i < sprite.vertexCount; ++i) x = std::min(x, sprite.xyz[3 * i]);
    return x;
}

float maxX(const SpriteTriangles& sprite)
{
    float x = -INFINITY;
    for (int i = 0; i < sprite.vertexCount; ++i) x = std::max(x, sprite.xyz[3 * i]);
    return x;
}

} // namespace

TEST(SpriteTriangles, FlatSheetShowsTheSpritesOfTheSideFacingTheReader)
{
    struct Case {
        const char* name;
        int mode;
        int active;
        int side;
        int vertices;
        float left; // the sprite's left edge in mesh coordinates
        float leftU; // the atlas u at that edge
    };
    // A 30 x 24 sprite at x = 43 on a 512-pixel page.
    const Case cases[] = {
        { "spread, front facing", 1, 0, 0, 6, 43, 0.1f },
        { "spread, back of a front-facing sheet", 1, 0, 1, 0, 0, 0 },
        { "spread, back facing", 1, 1, 1, 6, 43 - 512, 0.1f },
        { "spread, front of a back-facing sheet", 1, 1, 0, 0, 0, 0 },
        { "one page", 0, 0, 0, 6, 43, 0.3f },
        { "one page turned away", 0, 1, 1, 6, -43 - 30, 0.1f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto turn = makeTurn(kTabletSpreadPage, c.active);
        const FoldRect rect { 43, 698, 30, 24 };
        const SpriteTriangles sprite = spriteTriangles(*turn, rect, c.side, kUVStart, kUVEnd, c.mode);
        ASSERT_EQ(sprite.vertexCount, c.vertices);
        if (c.vertices == 0) continue;
        EXPECT_FLOAT_EQ(minX(sprite), c.left);
        EXPECT_FLOAT_EQ(maxX(sprite), c.left + 30);
        for (int i = 0; i < sprite.vertexCount; ++i) {
            if (sprite.xyz[3 * i] == c.left) {
                EXPECT_FLOAT_EQ(sprite.uv[2 * i], c.leftU);
            }
            // v runs from uvEnd at the sprite's lower edge to uvStart at its upper edge.
            EXPECT_FLOAT_EQ(sprite.uv[2 * i + 1], sprite.xyz[3 * i + 1] == 698 ? 0.4f : 0.2f);
        }
        EXPECT_FLOAT_EQ(area(sprite), 30 * 24);
    }
}

TEST(SpriteTriangles, FoldCutsSpritesAndCarriesTheBackOnesOver)
{
    struct Case {
        const char* name;
        int active;
        FoldPoint start, current;
        FoldRect rect;
        int side;
        float area;
        float lowX, highX; // where the drawn part lies in mesh x
    };
    // A spread page 512 x 748 folded vertically at x = 300 (side 0) or 212 (side 1). The back side's sprites sit
    // mirrored on the sheet, so a back sprite at x = 180 covers 282 to 332 of the front.
    const Case cases[] = {
        { "front sprite across the fold", 0, { 512, 374 }, { 88, 374 }, { 280, 698, 40, 24 }, 0, 20 * 24, 280, 300 },
        { "front sprite before the fold", 0, { 512, 374 }, { 88, 374 }, { 43, 698, 30, 24 }, 0, 30 * 24, 43, 73 },
        { "front sprite beyond the fold", 0, { 512, 374 }, { 88, 374 }, { 400, 698, 30, 24 }, 0, 0, 0, 0 },
        { "back sprite across the fold", 0, { 512, 374 }, { 88, 374 }, { 180, 698, 50, 24 }, 1, 32 * 24, 268, 300 },
        { "back sprite beyond the fold", 0, { 512, 374 }, { 88, 374 }, { 20, 698, 30, 24 }, 1, 30 * 24, 108, 138 },
        { "back sprite before the fold", 0, { 512, 374 }, { 88, 374 }, { 400, 698, 30, 24 }, 1, 0, 0, 0 },
        { "back-facing sheet, its sprite across the fold", 1, { 0, 374 }, { 424, 374 }, { 180, 698, 50, 24 }, 1,
            18 * 24, -300, -282 },
        { "back-facing sheet, front sprite carried over", 1, { 0, 374 }, { 424, 374 }, { 400, 698, 30, 24 }, 0, 30 * 24,
            -200, -170 },
        { "back-facing sheet, front sprite under the page", 1, { 0, 374 }, { 424, 374 }, { 20, 698, 30, 24 }, 0, 0, 0,
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto turn = makeTurn(kTabletSpreadPage, c.active);
        ASSERT_EQ(turn->bendOverWithStartPoint(c.start, c.current), BendResult::Bent);
        const SpriteTriangles sprite = spriteTriangles(*turn, c.rect, c.side, kUVStart, kUVEnd, 1);
        EXPECT_NEAR(area(sprite), c.area, 0.01);
        if (sprite.vertexCount > 0) {
            EXPECT_NEAR(minX(sprite), c.lowX, 1e-3);
            EXPECT_NEAR(maxX(sprite), c.highX, 1e-3);
        }
        EXPECT_TRUE(spriteIsCarriedByFold(*turn, sprite, c.rect, c.side, kUVStart, kUVEnd, 1));
    }
}

TEST(SpriteTriangles, SlantedFoldsMirrorTheCarriedPartAcrossTheFold)
{
    struct Case {
        const char* name;
        int active;
        FoldPoint start, current;
    };
    // One fold of each shape on each side; the title band and two buttons of each side go through it.
    const Case cases[] = {
        { "upper corner", 0, { 512, 0 }, { 300, 200 } },
        { "lower corner", 0, { 512, 748 }, { 350, 500 } },
        { "edge to edge", 0, { 512, 300 }, { 150, 400 } },
        { "past the spine", 0, { 512, 300 }, { -300, 500 } },
        { "upper corner, side 1", 1, { 0, 0 }, { 200, 150 } },
        { "edge to edge, side 1", 1, { 0, 500 }, { 380, 350 } },
        // The fold leaves the outer upper corner itself: nothing of the upper edge folds, so there is no angle to turn
        // the carried part by.
        { "fold through the upper corner", 0, { 512, 374 },
            reflectPointAcrossLine({ 512, 374 }, { 512, 0 }, { 400, 748 }) },
    };
    const FoldRect rects[] = { { 51.2f, 713, 409.6f, 35 }, { 0, 698, 20, 24 }, { 437, 698, 22, 24 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto turn = makeTurn(kTabletSpreadPage, c.active);
        ASSERT_EQ(turn->bendOverWithStartPoint(c.start, c.current), BendResult::Bent);
        int drawn = 0;
        for (const FoldRect& rect : rects)
            for (int side : { 0, 1 }) {
                const SpriteTriangles sprite = spriteTriangles(*turn, rect, side, kUVStart, kUVEnd, 1);
                drawn += sprite.vertexCount;
                EXPECT_TRUE(spriteIsCarriedByFold(*turn, sprite, rect, side, kUVStart, kUVEnd, 1))
                    << rect.x << " " << side;
            }
        EXPECT_GT(drawn, 0);
    }
}
