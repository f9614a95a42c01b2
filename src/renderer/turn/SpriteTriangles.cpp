#include "renderer/turn/SpriteTriangles.h"

#include <cmath>
#include <numbers>

namespace lumentra {

namespace {

// The fold carries the part of a sprite beyond it over onto the flap: turned about the fold point B on the folded
// corner's edge by twice the fold's angle to that edge, then mirrored across the folded edge R-B. Together that is
// the mirror image across the fold line.
void foldOver(SpriteTriangles& sprite, const PageTurn& turn)
{
    const float W = turn.pageWidth(), H = turn.pageHeight();
    FoldPoint a, b, r, c;
    switch (turn.fold().shape) {
    case FoldShape::LowerCorner:
        a = turn.vertex(13), b = turn.vertex(10), r = turn.vertex(9), c = { W, 0 };
        break;
    case FoldShape::UpperCorner:
        a = turn.vertex(13), b = turn.vertex(14), r = turn.vertex(15), c = { W, H };
        break;
    case FoldShape::EdgeToEdge:
        a = turn.vertex(10), b = turn.vertex(14), r = turn.vertex(15), c = { W, H };
        break;
    }
    if (turn.activeSide() != 0) c.x = -W;

    // With the fold point on the corner (nothing of that edge folds) there is no angle to turn by, and the folded
    // edge is the fold line itself.
    FoldPoint mirrorFrom = a;
    const double across = std::fabs(double(c.x) - b.x);
    if (across >= 1e-3) {
        // The fold's angle to the corner's edge: its sine is the corner's distance from the fold over the corner's
        // distance from B. Taken as atan2 of the two legs it needs no clamping and stays exact near a right angle,
        // where the arcsine of the ratio loses its digits.
        const double lineX = double(a.x) - b.x, lineY = double(a.y) - b.y;
        const double lineLength = std::hypot(lineX, lineY);
        const double cx = double(c.x) - b.x, cy = double(c.y) - b.y;
        const double distance = lineLength > 0 ? std::fabs(lineX * cy - lineY * cx) / lineLength : across;
        const double along = lineLength > 0 ? std::fabs(lineX * cx + lineY * cy) / lineLength : 0;
        double angle = std::atan2(distance, along);
        if (c.y < r.y) angle = std::numbers::pi - angle;
        angle = turn.activeSide() == 0 ? -2 * angle : 2 * angle;
        const double cosA = std::cos(angle), sinA = std::sin(angle);
        for (int i = 0; i < sprite.vertexCount; ++i) {
            float& x = sprite.xyz[3 * i];
            float& y = sprite.xyz[3 * i + 1];
            const double dx = double(x) - b.x, dy = double(y) - b.y;
            x = float(dx * cosA - dy * sinA + b.x);
            y = float(dx * sinA + dy * cosA + b.y);
        }
        mirrorFrom = r;
    }
    for (int i = 0; i < sprite.vertexCount; ++i) {
        const FoldPoint p = reflectPointAcrossLine({ sprite.xyz[3 * i], sprite.xyz[3 * i + 1] }, mirrorFrom, b);
        sprite.xyz[3 * i] = p.x;
        sprite.xyz[3 * i + 1] = p.y;
    }
}

} // namespace

SpriteTriangles spriteTriangles(
    const PageTurn& turn, FoldRect rect, int side, FoldPoint uvStart, FoldPoint uvEnd, int mode)
{
    const float W = turn.pageWidth();
    const int active = turn.activeSide();
    const bool spread = mode == 1;
    float x = rect.x;
    const float y = rect.y, w = rect.width, h = rect.height;
    if (spread && side != active) x = W - x - w;
    if (spread && active == 1)
        x -= W;
    else if (!spread && active == 1)
        x = -x - w;
    // A straight sprite has uvStart at its left edge; the others are mirrored.
    const bool straight = (spread && side == active) || (!spread && active == 1);
    const auto u = [&](float s) {
        return straight ? uvStart.x + s * (uvEnd.x - uvStart.x) : uvEnd.x - s * (uvEnd.x - uvStart.x);
    };
    const auto v = [&](float t) { return uvEnd.y - t * (uvEnd.y - uvStart.y); };

    SpriteTriangles sprite;
    const auto add = [&](float px, float py, float s, float t) {
        const int i = sprite.vertexCount++;
        sprite.xyz[3 * i] = px;
        sprite.xyz[3 * i + 1] = py;
        sprite.xyz[3 * i + 2] = 0;
        sprite.uv[2 * i] = u(s);
        sprite.uv[2 * i + 1] = v(t);
    };
    const auto addWhole = [&] {
        add(x, y, 0, 0);
        add(x + w, y, 1, 0);
        add(x + w, y + h, 1, 1);
        add(x, y, 0, 0);
        add(x, y + h, 0, 1);
        add(x + w, y + h, 1, 1);
    };

    if (!turn.bended()) {
        if (side == active) addWhole();
        return sprite;
    }
    const FoldShape shape = turn.fold().shape;
    const FoldPoint lineA = turn.vertex(shape == FoldShape::EdgeToEdge ? 10 : 13);
    const FoldPoint lineB = turn.vertex(shape == FoldShape::LowerCorner ? 10 : 14);
    const CrossRectResult cut = crossRect({ x, y, w, h }, lineA, lineB, side == 0 ? KeepSide::Left : KeepSide::Right);
    if (cut.cut) {
        for (int i = 0; i < cut.vertexCount; ++i)
            add(cut.xyz[3 * i], cut.xyz[3 * i + 1], cut.st[2 * i], cut.st[2 * i + 1]);
    } else {
        addWhole();
    }
    if (side != active) foldOver(sprite, turn);
    return sprite;
}

} // namespace lumentra
