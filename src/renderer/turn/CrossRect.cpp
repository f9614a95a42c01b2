#include "renderer/turn/CrossRect.h"

#include <algorithm>
#include <cmath>

namespace lumentra {

namespace {

// A line passing this close to a corner passes through it. segmentsIntersect lets a line cross an edge up to 0.001
// beyond its end; such a line is always this close to that corner, which then counts once instead of as a crossing
// of both edges that meet there.
constexpr float kThroughCorner = 1.5e-3f;

// The ring walked around the rectangle: slot 2k holds corner k, slot 2k + 1 the crossing of the edge from corner k to
// corner k + 1, when there is one.
struct Ring {
    FoldPoint point[8];
    FoldPoint st[8];
    bool crossed[4] = {};
    int crossings = 0;

    bool holds(int slot) const { return slot % 2 == 0 || crossed[slot / 2]; }
};

// The crossing on edge k, put exactly on that edge, with its texture fractions.
void recordCrossing(Ring& ring, int edge, FoldPoint p, const FoldRect& r)
{
    const float right = r.x + r.width, top = r.y + r.height;
    const float s = std::clamp((p.x - r.x) / r.width, 0.0f, 1.0f);
    const float t = std::clamp((p.y - r.y) / r.height, 0.0f, 1.0f);
    FoldPoint on, st;
    switch (edge) {
    case 0:
        on = { std::clamp(p.x, r.x, right), r.y }, st = { s, 0 };
        break;
    case 1:
        on = { right, std::clamp(p.y, r.y, top) }, st = { 1, t };
        break;
    case 2:
        on = { std::clamp(p.x, r.x, right), top }, st = { s, 1 };
        break;
    default:
        on = { r.x, std::clamp(p.y, r.y, top) }, st = { 0, t };
        break;
    }
    ring.point[2 * edge + 1] = on;
    ring.st[2 * edge + 1] = st;
    ring.crossed[edge] = true;
    ++ring.crossings;
}

int startSlot(const Ring& ring, KeepSide keep)
{
    const bool* e = ring.crossed;
    const bool left = keep == KeepSide::Left;
    if (e[2] && e[3]) return left ? 5 : 7;
    if (e[1] && e[3]) {
        const bool rightCrossingHigher = ring.point[3].y > ring.point[7].y;
        if (left) return rightCrossingHigher ? 3 : 7;
        return rightCrossingHigher ? 7 : 3;
    }
    if (left) {
        if (e[3] && !e[1] && !e[2]) return 7;
        return e[2] ? 5 : e[1] ? 3 : 0;
    }
    return e[0] ? 1 : e[1] ? 3 : e[2] ? 5 : 0;
}

} // namespace

CrossRectResult crossRect(FoldRect rect, FoldPoint a, FoldPoint b, KeepSide keep)
{
    CrossRectResult result;
    const bool keepLeft = keep == KeepSide::Left;
    if (!(rect.width > 0) || !(rect.height > 0)) return result;
    const float right = rect.x + rect.width, top = rect.y + rect.height;
    if (a.x > right && b.x > right) {
        result.cut = !keepLeft;
        return result;
    }
    if (a.x < rect.x && b.x < rect.x) {
        result.cut = keepLeft;
        return result;
    }

    Ring ring;
    const FoldPoint corners[4] = { { rect.x, rect.y }, { right, rect.y }, { right, top }, { rect.x, top } };
    const FoldPoint cornerST[4] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    for (int k = 0; k < 4; ++k) {
        ring.point[2 * k] = corners[k];
        ring.st[2 * k] = cornerST[k];
    }
    bool throughCorner[4];
    for (int k = 0; k < 4; ++k) throughCorner[k] = pointLineDistance(corners[k], a, b) <= kThroughCorner;
    for (int k = 0; k < 4; ++k) {
        const FoldPoint from = corners[k], to = corners[(k + 1) % 4];
        const LineIntersection hit = lineIntersection(from, to, a, b);
        if (hit.parallel) continue;
        // A corner belongs to the edge that starts there.
        if (throughCorner[k])
            recordCrossing(ring, k, from, rect);
        else if (!throughCorner[(k + 1) % 4] && segmentsIntersect(from, to, a, b))
            recordCrossing(ring, k, hit.point, rect);
    }

    if (ring.crossings == 0) {
        const bool aLower = a.y <= b.y;
        const FoldPoint lower = aLower ? a : b, upper = aLower ? b : a;
        const double k = (double(upper.x) - lower.x) * (double(rect.y) - lower.y)
            - (double(upper.y) - lower.y) * (double(rect.x) - lower.x);
        result.cut = (k > 0 && !keepLeft) || (k <= 0 && keepLeft);
        return result;
    }
    if (ring.crossings == 1) {
        FoldPoint at;
        for (int k = 0; k < 4; ++k)
            if (ring.crossed[k]) at = ring.point[2 * k + 1];
        const bool onRightCorner = at == corners[1] || at == corners[2];
        result.cut = onRightCorner ? !keepLeft : keepLeft;
        return result;
    }

    FoldPoint polygon[5], polygonST[5];
    int n = 0, crossingsCollected = 0;
    const int start = startSlot(ring, keep);
    for (int i = 0; i < 8 && crossingsCollected < 2 && n < 5; ++i) {
        const int slot = (start + i) % 8;
        if (!ring.holds(slot)) continue;
        polygon[n] = ring.point[slot];
        polygonST[n] = ring.st[slot];
        ++n;
        if (slot % 2 == 1) ++crossingsCollected;
    }
    if (n < 3) return result;

    static constexpr int kTriangles[3][9] = { { 0, 1, 2 }, { 0, 1, 2, 2, 3, 0 }, { 0, 1, 2, 2, 3, 4, 0, 2, 4 } };
    const int* order = kTriangles[n - 3];
    result.cut = true;
    result.vertexCount = 3 * (n - 2);
    for (int v = 0; v < result.vertexCount; ++v) {
        const int k = order[v];
        result.xyz[3 * v] = polygon[k].x;
        result.xyz[3 * v + 1] = polygon[k].y;
        result.xyz[3 * v + 2] = 0;
        result.st[2 * v] = polygonST[k].x;
        result.st[2 * v + 1] = polygonST[k].y;
    }
    return result;
}

} // namespace lumentra
