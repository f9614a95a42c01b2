// Every fold a finger can make: the touch-down point on the outer edge, the finger anywhere on a 5-pixel grid over
// the page, the page turned past the spine and a margin around, on both sides of phone and tablet sheets.
#include <cmath>

#include <gtest/gtest.h>

#include "TurnTestSupport.h"
#include "renderer/turn/CrossRect.h"
#include "renderer/turn/SoftShadows.h"
#include "renderer/turn/SpriteTriangles.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

::testing::AssertionResult shadowsAreSound(const SoftShadows& shadows)
{
    if (shadows.count() < 4 || shadows.count() > 5)
        return ::testing::AssertionFailure() << shadows.count() << " shadows";
    for (const SoftShadow& s : shadows.shadows()) {
        if (s.vertexCount < 4 || s.vertexCount > 5)
            return ::testing::AssertionFailure() << s.vertexCount << " vertices";
        for (int v = 0; v < s.vertexCount; ++v) {
            const float x = s.vertices[3 * v], y = s.vertices[3 * v + 1], alpha = s.colors[4 * v + 3];
            if (!std::isfinite(x) || !std::isfinite(y) || !(alpha >= 0 && alpha <= 0.25f))
                return ::testing::AssertionFailure() << "vertex (" << x << ", " << y << ") alpha " << alpha;
        }
    }
    return ::testing::AssertionSuccess();
}

// The fold carries the touch-down point to the finger; or, when it would pass the spine, towards the finger at the
// touch-down point's distance from the spine corner that the page keeps to.
::testing::AssertionResult foldCarriesTheTouch(const PageTurn& turn, FoldPoint start, FoldPoint current)
{
    const Fold& fold = turn.fold();
    const FoldPoint carried = reflectPointAcrossLine(start, fold.x0, fold.x1);
    if (distanceBetween(carried, current) <= 0.05f) return ::testing::AssertionSuccess();
    const FoldPoint corner = fold.x0;
    const float reach = distanceBetween(start, corner), toFinger = distanceBetween(current, corner);
    const FoldPoint expected = { corner.x + (current.x - corner.x) * reach / toFinger,
        corner.y + (current.y - corner.y) * reach / toFinger };
    if (corner.x == turn.sheet().spineX() && (corner.y == 0 || corner.y == turn.pageHeight())
        && distanceBetween(carried, expected) <= 0.05f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the touch-down point lands at (" << carried.x << ", " << carried.y << ")";
}

double keptAreaOf(const CrossRectResult& r, const FoldRect& rect)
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

void sweep(const PageSize& page)
{
    const float W = page.width, H = page.height;
    // The title band of a spread and a button of a single page's HUD row, on the page's upper edge where the folds
    // pass.
    struct Sprite {
        FoldRect rect;
        int mode;
    };
    const Sprite sprites[] = { { { W / 10, H - 35, W * 0.8f, 35 }, 1 }, { { W - 80, H - 50, 30, 24 }, 0 } };
    const FoldPoint uvStart { 0.25f, 0.5f }, uvEnd { 0.5f, 0.75f };
    int bent = 0, cut = 0;
    for (int side : { 0, 1 }) {
        const float outer = side == 0 ? W : 0;
        // The finger from a margin beyond the outer edge to a page width beyond the spine.
        const float fromX = side == 0 ? -W : -25, toX = side == 0 ? W + 25 : 2 * W;
        SoftShadows single(W, H, 0), spread(2 * W, H, 1);
        const FoldPoint spreadOrigin = { side == 0 ? W : 0, 0 };
        for (float startY : { 0.0f, H * 0.4f, H }) {
            const auto turn = makeTurn(page, side);
            const FoldPoint start { outer, startY };
            for (float y = -25; y <= H + 25; y += 5) {
                for (float x = fromX; x <= toX; x += 5) {
                    const FoldPoint current { x, y };
                    const BendResult result = turn->bendOverWithStartPoint(start, current);
                    const auto where = [&] {
                        return ::testing::Message() << page.name << " side " << side << " from (" << start.x << ", "
                                                    << start.y << ") to (" << x << ", " << y << ")";
                    };
                    ASSERT_TRUE(meshIsSound(*turn)) << where();
                    ASSERT_TRUE(meshFollowsFold(*turn)) << where();
                    if (!turn->bended()) continue;
                    ++bent;
                    if (result == BendResult::Bent) {
                        ASSERT_TRUE(foldCarriesTheTouch(*turn, start, current)) << where();
                    }
                    // A single page turns only with its front facing; a spread turns both ways.
                    if (side == 0) {
                        single.clear();
                        single.addFold(turn->fold(), {});
                        ASSERT_TRUE(shadowsAreSound(single)) << where();
                    }
                    spread.clear();
                    spread.addFold(turn->fold(), spreadOrigin);
                    ASSERT_TRUE(shadowsAreSound(spread)) << where();
                    for (const auto& [rect, mode] : sprites) {
                        for (int spriteSide : { 0, 1 }) {
                            const SpriteTriangles sprite
                                = spriteTriangles(*turn, rect, spriteSide, uvStart, uvEnd, mode);
                            ASSERT_TRUE(spriteIsCarriedByFold(*turn, sprite, rect, spriteSide, uvStart, uvEnd, mode))
                                << where() << " sprite at " << rect.x << " of side " << spriteSide;
                        }
                        // The fold line in mesh coordinates cuts the rectangle into two parts that make it up.
                        const FoldPoint a = turn->vertex(turn->fold().shape == FoldShape::EdgeToEdge ? 10 : 13);
                        const FoldPoint b = turn->vertex(turn->fold().shape == FoldShape::LowerCorner ? 10 : 14);
                        const FoldRect placed = { side == 0 ? rect.x : rect.x - W, rect.y, rect.width, rect.height };
                        const CrossRectResult left = crossRect(placed, a, b, KeepSide::Left);
                        const CrossRectResult right = crossRect(placed, a, b, KeepSide::Right);
                        cut += left.cut && right.cut;
                        ASSERT_NEAR(keptAreaOf(left, placed) + keptAreaOf(right, placed),
                            double(rect.width) * rect.height, 1e-3 * rect.width * rect.height)
                            << where();
                    }
                }
            }
        }
    }
    // The sweep reaches folds and cuts, not only flat sheets.
    EXPECT_GT(bent, 10000);
    EXPECT_GT(cut, 1000);
}

} // namespace

TEST(TurnProperties, PhonePage)
{
    sweep(kPhonePage);
}
TEST(TurnProperties, PhoneLandscapePage)
{
    sweep(kPhoneLandscapePage);
}
TEST(TurnProperties, TabletSpreadPage)
{
    sweep(kTabletSpreadPage);
}
