/*
 * Builds page turns for the tests and checks the geometry that comes out of them. The mesh checks
 * read a vertex twice, from its texture coordinate and from its position, and bring both readings
 * into sheet points with y down, where they must agree once the fold is applied. The sprite check
 * works in mesh coordinates instead, with y up and the spine at x = 0, and undoes the fold before
 * it compares. The checks read the turn's current state, so a test bends the turn first and then
 * calls them.
 */
#include "TurnTestSupport.h"

#include <cmath>
#include <sstream>

namespace lumentra::test {

float usedFraction(float size)
{
    // Doubling stops at the first power of two not below the size: 320 gives 512, and 512 stays
    // 512.
    unsigned texture = 1;
    while (texture < unsigned(size)) texture *= 2;
    // The extra half pixel keeps the fraction below 1 even for an exact fit: 512 / 512.5 is about
    // 0.999.
    return size / (float(texture) + 0.5f);
}

std::unique_ptr<PageTurn> makeTurn(const PageSize& page, int side, PageTurnDelegate* delegate)
{
    return std::make_unique<PageTurn>(
        delegate, page.width, page.height, usedFraction(page.width), usedFraction(page.height), side);
}

FoldPoint sheetPointOfTexture(const PageTurn& turn, float s, float t)
{
    const float W = turn.pageWidth(), H = turn.pageHeight();
    // s grows from the spine to maxS at the outer edge, on both sides. The spine is at sheet x = 0
    // for side 0 and x = W for side 1, so s = maxS on side 1 gives x = 0.
    const float fromSpine = s / turn.maxS() * W;
    // t = 1 is the page's lower edge and t = 1 - maxT its upper one, which comes out as sheet y =
    // 0.
    const float up = (1 - t) / turn.maxT() * H;
    return { turn.activeSide() == 0 ? fromSpine : W - fromSpine, H - up };
}

FoldPoint sheetPointOfVertex(const PageTurn& turn, int index)
{
    const FoldPoint m = turn.vertex(index);
    // A side 1 sheet lies at negative mesh x: on a 512-pixel page, mesh x = -300 is sheet x = 212.
    return { turn.activeSide() == 0 ? m.x : m.x + turn.pageWidth(), turn.pageHeight() - m.y };
}

float distanceBetween(FoldPoint a, FoldPoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

::testing::AssertionResult meshIsSound(const PageTurn& turn)
{
    for (float v : turn.vertexCoordinates())
        if (!std::isfinite(v)) return ::testing::AssertionFailure() << "a vertex coordinate is " << v;
    const auto& tex = turn.textureCoordinates();
    // Room for rounding at the borders of the used area.
    constexpr float slack = 1e-6f;
    for (int i = 0; i < PageTurn::kVertexCount; ++i) {
        const float s = tex[2 * i], t = tex[2 * i + 1];
        if (!std::isfinite(s) || !std::isfinite(t) || s < -slack || s > turn.maxS() + slack || t > 1 + slack
            || t < 1 - turn.maxT() - slack)
            return ::testing::AssertionFailure() << "vertex " << i << " has texture (" << s << ", " << t << ")";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult meshFollowsFold(const PageTurn& turn, float tolerance)
{
    const auto& tex = turn.textureCoordinates();
    // Stays false throughout for a flat sheet, so the loop below never asks such a sheet for its
    // fold.
    bool onFlap[PageTurn::kVertexCount] = {};
    if (turn.bended()) {
        // Only vertices that leave their place are marked. One on the fold line is its own mirror
        // image and passes unmarked.
        switch (turn.fold().shape) {
        case FoldShape::LowerCorner:
            onFlap[9] = true;
            break;
        case FoldShape::UpperCorner:
            onFlap[15] = true;
            break;
        case FoldShape::EdgeToEdge:
            onFlap[9] = onFlap[11] = onFlap[13] = onFlap[15] = true;
            break;
        }
    }
    for (int i = 0; i < PageTurn::kVertexCount; ++i) {
        const FoldPoint image = sheetPointOfTexture(turn, tex[2 * i], tex[2 * i + 1]);
        const FoldPoint expected = onFlap[i] ? reflectPointAcrossLine(image, turn.fold().x0, turn.fold().x1) : image;
        const FoldPoint actual = sheetPointOfVertex(turn, i);
        // Written as a negation so that a NaN distance fails too; a plain "greater than" would let
        // it through.
        if (!(distanceBetween(actual, expected) <= tolerance)) {
            std::ostringstream fold;
            fold << "fold (" << turn.fold().x0.x << ", " << turn.fold().x0.y << ")-(" << turn.fold().x1.x << ", "
                 << turn.fold().x1.y << ") shape " << int(turn.fold().shape);
            return ::testing::AssertionFailure()
                << "vertex " << i << " at (" << actual.x << ", " << actual.y << ") should be at (" << expected.x << ", "
                << expected.y << "); " << (turn.bended() ? fold.str() : "flat");
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult spriteIsCarriedByFold(const PageTurn& turn, const SpriteTriangles& sprite, FoldRect rect,
    int side, FoldPoint uvStart, FoldPoint uvEnd, int mode, float* left)
{
    // A line leaves at most five corners of a rectangle, which makes three triangles. No vertices
    // at all is valid too: the sprite is then hidden.
    if (sprite.vertexCount % 3 != 0 || sprite.vertexCount > 9)
        return ::testing::AssertionFailure() << sprite.vertexCount << " vertices";
    const int active = turn.activeSide();
    // The fold line in mesh coordinates.
    const auto toMesh = [&](FoldPoint p) {
        // The inverse of the mapping in sheetPointOfVertex.
        return FoldPoint { active == 0 ? p.x : p.x - turn.pageWidth(), turn.pageHeight() - p.y };
    };
    const FoldPoint a = toMesh(turn.fold().x0), b = toMesh(turn.fold().x1);
    // A straight sprite has uvStart on its left; the others are mirrored.
    const bool straight = (mode == 1 && side == active) || (mode == 0 && active == 1);
    // Both are divisors below, so the atlas rectangle must have a width and a height.
    const float du = uvEnd.x - uvStart.x, dv = uvEnd.y - uvStart.y;
    float rectLeft = 0;
    for (int i = 0; i < sprite.vertexCount; ++i) {
        const float x = sprite.xyz[3 * i], y = sprite.xyz[3 * i + 1], z = sprite.xyz[3 * i + 2];
        const float u = sprite.uv[2 * i], v = sprite.uv[2 * i + 1];
        if (!std::isfinite(x) || !std::isfinite(y) || z != 0 || !std::isfinite(u) || !std::isfinite(v))
            return ::testing::AssertionFailure() << "vertex " << i << " (" << x << ", " << y << ", " << z << ")";
        FoldPoint at = { x, y };
        // Mirroring is its own inverse, so a second reflection puts a carried vertex back where it
        // lay before the fold.
        if (side != active && turn.bended()) at = reflectPointAcrossLine(at, a, b);
        // The share of the sprite's width to the left of the vertex. With u from 0.1 to 0.3, u =
        // 0.3 is s = 1 on a straight sprite and s = 0 on a mirrored one.
        const float s = straight ? (u - uvStart.x) / du : (uvEnd.x - u) / du;
        const float t = (uvEnd.y - v) / dv;
        if (s < -1e-4f || s > 1 + 1e-4f || t < -1e-4f || t > 1 + 1e-4f)
            return ::testing::AssertionFailure() << "vertex " << i << " has uv (" << u << ", " << v << ")";
        if (std::fabs(at.y - (rect.y + t * rect.height)) > 0.05f)
            return ::testing::AssertionFailure() << "vertex " << i << " lands at y " << at.y << " for t " << t;
        // The vertices must agree on one left edge, which is not compared with rect.x because a
        // mirrored sprite sits elsewhere. For a sprite 50 wide, a vertex at x = 300 with s = 0.36
        // gives 300 - 18 = 282.
        const float vertexLeft = at.x - s * rect.width;
        if (i == 0)
            rectLeft = vertexLeft;
        else if (std::fabs(vertexLeft - rectLeft) > 0.05f)
            return ::testing::AssertionFailure()
                << "vertex " << i << " lands at x " << at.x << " for s " << s << ", off the sprite at " << rectLeft;
    }
    // Set only on success, and 0 when the sprite has no vertices.
    if (left) *left = rectLeft;
    return ::testing::AssertionSuccess();
}

} // namespace lumentra::test
