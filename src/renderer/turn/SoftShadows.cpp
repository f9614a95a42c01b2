#include "renderer/turn/SoftShadows.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumentra {

namespace {

constexpr float kFoldAlpha = 0.25f;
constexpr float kEdgeAlpha = 0.2f;
constexpr float kEdgeOffset = 25;
// Flap edges shorter than this widen their shadow at the folded corner.
constexpr float kShortEdge = 300;
constexpr float kCos135 = -0.70710677f;
constexpr float kSin135 = 0.70710677f;

FoldPoint plus(FoldPoint a, FoldPoint b)
{
    return { a.x + b.x, a.y + b.y };
}
FoldPoint minus(FoldPoint a, FoldPoint b)
{
    return { a.x - b.x, a.y - b.y };
}
FoldPoint scaled(FoldPoint v, float k)
{
    return { v.x * k, v.y * k };
}
float length(FoldPoint v)
{
    return std::hypot(v.x, v.y);
}

// `around` + (`point` - `around`) x k: the point moved to k times its distance from `around`.
FoldPoint stretched(FoldPoint point, FoldPoint around, float k)
{
    return plus(around, scaled(minus(point, around), k));
}

// The point 25 pixels from `corner` along `edge` turned by 135 degrees one way or the other; the corner itself when
// the edge has no length.
FoldPoint offsetFrom(FoldPoint corner, FoldPoint edge, float sinSign)
{
    const float s = kSin135 * sinSign;
    const FoldPoint turned = { edge.x * kCos135 - edge.y * s, edge.x * s + edge.y * kCos135 };
    const float l = length(turned);
    if (!(l > 1e-6f)) return corner;
    return plus(corner, scaled(turned, kEdgeOffset / l));
}

float widening(float edgeLength)
{
    return ((kShortEdge - edgeLength) / kShortEdge * 50 + 25) / 25;
}

} // namespace

SoftShadows::SoftShadows(float viewWidth, float viewHeight, int mode)
    : m_width(viewWidth)
    , m_height(viewHeight)
    , m_mode(mode)
{
}

void SoftShadows::addShadow(const SoftShadow& shadow)
{
    if (m_count == kCapacity) return;
    m_shadows[m_count++] = shadow;
}

FoldPoint SoftShadows::toGL(FoldPoint p) const
{
    const float shift = m_mode == 1 ? m_width / 2 : 0;
    return { p.x - shift, m_height - p.y };
}

void SoftShadows::addStrip(std::initializer_list<Vertex> vertices)
{
    SoftShadow shadow;
    for (const Vertex& v : vertices) {
        const int i = shadow.vertexCount++;
        const FoldPoint gl = toGL(v.at);
        shadow.vertices[3 * i] = gl.x;
        shadow.vertices[3 * i + 1] = gl.y;
        shadow.vertices[3 * i + 2] = 1;
        shadow.colors[4 * i + 3] = v.alpha;
    }
    addShadow(shadow);
}

void SoftShadows::addFold(const Fold& fold, FoldPoint pageOrigin)
{
    addFoldShadows(fold, pageOrigin);
    dropsSoftShadowsWithCorners(fold, pageOrigin);
}

void SoftShadows::addFoldShadows(const Fold& fold, FoldPoint origin)
{
    const float w = fold.shadowWidth;
    if (!(w > 0)) return;
    const auto view = [origin](FoldPoint p) { return plus(p, origin); };
    const auto fade = [w](float distance) { return (w - distance) * kFoldAlpha / w; };
    const FoldPoint x0 = fold.x0, x1 = fold.x1;

    // Over the flap, towards the folded corners.
    FoldPoint t0 = fold.p, t1 = fold.p;
    if (fold.hasTwoCorners()) {
        t1 = fold.o;
        if (segmentsIntersect(x0, fold.p, x1, fold.o)) std::swap(t0, t1);
    }
    PointAtDistance r0 = pointAtDistanceFromLine(x0, x1, t0, w);
    PointAtDistance r1 = pointAtDistanceFromLine(x1, x0, t1, w);
    const bool near0 = r0.distance < w, near1 = r1.distance < w;
    if (!near0 && !near1) {
        addStrip({ { view(x0), kFoldAlpha }, { view(x1), kFoldAlpha }, { view(r0.point), 0 }, { view(r1.point), 0 } });
    } else if (!fold.hasTwoCorners() || (near0 && near1) || lineIntersection(x0, t0, x1, t1).parallel) {
        const Vertex end0 = near0 ? Vertex { view(t0), fade(r0.distance) } : Vertex { view(r0.point), 0 };
        const Vertex end1 = near1 ? Vertex { view(t1), fade(r1.distance) } : Vertex { view(r1.point), 0 };
        addStrip({ { view(x0), kFoldAlpha }, { view(x1), kFoldAlpha }, end0, end1 });
    } else {
        // One folded corner lies within the shadow, the other beyond it: the strip reaches the near corner and ends
        // where the flap's far edge passes the shadow's width.
        const bool first = near0;
        const FoldPoint nearFold = first ? x0 : x1, farFold = first ? x1 : x0;
        const FoldPoint nearCorner = first ? t0 : t1, farCorner = first ? t1 : t0;
        const PointAtDistance& nearRay = first ? r0 : r1;
        const PointAtDistance& farRay = first ? r1 : r0;
        const float k = (w - nearRay.distance) / (farRay.distance - nearRay.distance);
        const FoldPoint farEdge = stretched(farCorner, nearCorner, k);
        addStrip({ { view(nearFold), kFoldAlpha }, { view(farFold), kFoldAlpha },
            { view(nearCorner), fade(nearRay.distance) }, { view(farRay.point), 0 }, { view(farEdge), 0 } });
    }

    // Over the page the fold uncovers, towards the outer edge.
    const float outer = fold.sheet.outerX();
    switch (fold.shape) {
    case FoldShape::LowerCorner:
        t0 = t1 = { outer, fold.sheet.height };
        break;
    case FoldShape::UpperCorner:
        t0 = t1 = { outer, 0 };
        break;
    case FoldShape::EdgeToEdge:
        t0 = { outer, x0.y };
        t1 = { outer, x1.y };
        break;
    }
    r0 = pointAtDistanceFromLine(x0, x1, t0, w);
    r1 = pointAtDistanceFromLine(x1, x0, t1, w);
    addStrip({ { view(x0), kFoldAlpha }, { view(x1), kFoldAlpha }, { view(r0.point), 0 }, { view(r1.point), 0 } });
}

void SoftShadows::dropsSoftShadowsWithCorners(const Fold& fold, FoldPoint origin)
{
    const int n = fold.flapCornerCount;
    if (n < 3) return;
    FoldPoint c[4], o[4];
    for (int i = 0; i < n; ++i) c[i] = plus(fold.flapCorners[i], origin);
    // The offsets below fall outside the flap when its outline runs this way round; the fold's points come in either
    // order.
    double area = 0;
    for (int i = 0; i < n; ++i) {
        const FoldPoint a = c[i], b = c[(i + 1) % n];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (area > 0) std::reverse(c, c + n);

    o[0] = offsetFrom(c[0], minus(c[1], c[0]), 1);
    for (int k = 1; k < n; ++k) o[k] = offsetFrom(c[k], minus(c[k - 1], c[k]), -1);
    o[0] = stretched(o[0], c[0], 3);
    o[n - 1] = stretched(o[n - 1], c[n - 1], 3);
    if (n == 4) {
        const float first = length(minus(c[1], c[0])), last = length(minus(c[3], c[2]));
        if (first < kShortEdge) o[1] = stretched(o[1], c[1], widening(first));
        if (last < kShortEdge) o[2] = stretched(o[2], c[2], widening(last));
    } else {
        const float shorter = std::min(length(minus(c[1], c[0])), length(minus(c[2], c[1])));
        if (shorter < kShortEdge) {
            o[1] = stretched(o[1], c[1], widening(shorter));
            o[0] = stretched(o[0], o[1], 2);
            o[2] = stretched(o[2], o[1], 2);
        }
    }

    // Fainter towards the view's edge beyond the flap, over a third of the view's width; all in pixels.
    const float fadeLength = m_width / 3;
    const int side = fold.sheet.activeSide;
    const auto alphaAt = [&](FoldPoint viewPoint) {
        const float x = toGL(viewPoint).x;
        const float d = m_mode == 1 ? (side == 1 ? m_width / 2 + x : m_width / 2 - x) : m_width - x;
        return kEdgeAlpha * std::clamp(d / fadeLength, 0.0f, 1.0f);
    };
    for (int i = 0; i + 1 < n; ++i) {
        const float a = alphaAt(c[i]), b = alphaAt(c[i + 1]);
        if (b > a)
            addStrip({ { c[i + 1], b }, { c[i], a }, { o[i + 1], 0 }, { o[i], 0 } });
        else
            addStrip({ { c[i], a }, { c[i + 1], b }, { o[i], 0 }, { o[i + 1], 0 } });
    }
}

} // namespace lumentra
