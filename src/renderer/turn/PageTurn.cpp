#include "renderer/turn/PageTurn.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/Clock.h"
#include "renderer/turn/PageTurnDelegate.h"

namespace lumentra {

namespace {

// Fold points are put exactly on the edges they lie on; this only absorbs the sign of a zero.
constexpr float kOnEdge = 1e-8f;
// A drag shorter than this has no perpendicular bisector to fold along.
constexpr double kNoDrag = 1e-3;

double distance(FoldPoint a, FoldPoint b)
{
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

double cross(FoldPoint origin, FoldPoint u, FoldPoint v)
{
    return (double(u.x) - origin.x) * (double(v.y) - origin.y) - (double(u.y) - origin.y) * (double(v.x) - origin.x);
}

FoldPoint midpoint(FoldPoint a, FoldPoint b)
{
    return { (a.x + b.x) / 2, (a.y + b.y) / 2 };
}

// Of two candidates, the first when the cross product (first - origin) x (reference - origin) has the wanted sign,
// else the second.
FoldPoint pickBySign(FoldPoint first, FoldPoint second, FoldPoint origin, FoldPoint reference, bool wantPositive)
{
    const double c = cross(origin, first, reference);
    return (wantPositive ? c > 0 : c < 0) ? first : second;
}

int flagFor(int side)
{
    return side == 0 ? 1 : 0;
}

} // namespace

PageTurn::PageTurn(
    PageTurnDelegate* delegate, float pageWidth, float pageHeight, float maxS, float maxT, int activeSide)
    : m_delegate(delegate)
    , m_maxS(maxS)
    , m_maxT(maxT)
{
    // A page of no size would divide by zero in every texture coordinate.
    m_sheet.width = std::max(pageWidth, 1.0f);
    m_sheet.height = std::max(pageHeight, 1.0f);
    initCoordsForActiveSide(activeSide);
}

PageTurn::~PageTurn()
{
    stopAnimation();
}

void PageTurn::setVertex(int index, FoldPoint p)
{
    m_vertices[3 * index] = p.x;
    m_vertices[3 * index + 1] = p.y;
    m_vertices[3 * index + 2] = 0;
}

void PageTurn::setTexture(int index, float s, float t)
{
    m_texture[2 * index] = s;
    m_texture[2 * index + 1] = t;
}

FoldPoint PageTurn::toMesh(FoldPoint p) const
{
    return { m_sheet.activeSide == 0 ? p.x : p.x - m_sheet.width, m_sheet.height - p.y };
}

void PageTurn::initCoordsForActiveSide(int side)
{
    m_sheet.activeSide = side == 0 ? 0 : 1;
    m_bended = false;
    const float W = m_sheet.width, H = m_sheet.height;
    const float m = side == 0 ? W / 2 : -W / 2;
    const float e = side == 0 ? W : -W;
    // Two columns of two quads; the repeated vertices join the columns and keep the winding.
    const FoldPoint grid[kVertexCount] = {
        { 0, 0 },
        { m, 0 },
        { 0, H / 2 },
        { m, H / 2 },
        { 0, H },
        { m, H },
        { m, H },
        { m, 0 },
        { m, 0 },
        { e, 0 },
        { m, 0 },
        { e, H / 2 },
        { m, H / 2 },
        { e, H / 2 },
        { m, H },
        { e, H },
    };
    for (int i = 0; i < kVertexCount; ++i) {
        setVertex(i, grid[i]);
        setTexture(i, std::fabs(grid[i].x) / W * m_maxS, 1 - grid[i].y / H * m_maxT);
    }
    m_flatVertices = m_vertices;
}

BendResult PageTurn::bendOverWithStartPoint(FoldPoint start, FoldPoint current)
{
    if (distance(start, current) < kNoDrag) {
        initCoordsForActiveSide(m_sheet.activeSide);
        return BendResult::Flat;
    }
    const FoldPoint middle = midpoint(start, current);
    const FoldPoint along = { -(current.y - start.y), current.x - start.x };
    const FoldPoint end = { middle.x + along.x, middle.y + along.y };
    const BorderCrossing border = findIntersectionsWithBorderForLineWithStart(middle, end, m_sheet);
    if (border.crossesSpine) return bendAtSpine(start, current);
    if (border.count < 2) return BendResult::Kept;
    return bendAcrossPage(border.first, border.second);
}

// The fold line crosses the page without reaching the spine: the outer corners beyond it are mirrored over it. A
// corner's mirror image is where the circles around both fold points through that corner meet again.
BendResult PageTurn::bendAcrossPage(FoldPoint i1, FoldPoint i2)
{
    const float H = m_sheet.height, outer = m_sheet.outerX();
    const auto onUpper = [](FoldPoint p) { return std::fabs(p.y) <= kOnEdge; };
    const auto onLower = [H](FoldPoint p) { return std::fabs(p.y - H) <= kOnEdge; };

    if ((onLower(i1) && onUpper(i2)) || (onUpper(i1) && onLower(i2))) {
        const auto mirrored = [&](FoldPoint corner, FoldPoint& image) {
            const CircleIntersection c
                = circleIntersection(i1, float(distance(i1, corner)), i2, float(distance(i2, corner)));
            if (c.count == 0) return false;
            const bool firstNearerSpine = m_sheet.activeSide == 0 ? c.first.x <= c.second.x : c.first.x >= c.second.x;
            image = firstNearerSpine ? c.first : c.second;
            return true;
        };
        FoldPoint p, o;
        if (!mirrored({ outer, i1.y }, p) || !mirrored({ outer, i2.y }, o)) return BendResult::Kept;
        bendOverLineWithX0(i1, i2, p, o);
        return BendResult::Bent;
    }

    const FoldPoint corner = { outer, (onUpper(i1) || onUpper(i2)) ? 0.0f : H };
    const CircleIntersection c = circleIntersection(i1, float(distance(i1, corner)), i2, float(distance(i2, corner)));
    if (c.count == 0) return BendResult::Kept;
    const FoldPoint p = distance(c.first, corner) >= distance(c.second, corner) ? c.first : c.second;
    bendOverLineWithX0(i1, i2, p, {});
    return BendResult::Bent;
}

// The fold line would reach the spine: the page stays on the spine corner A, and the current point is pulled onto the
// circle around A through the touch-down point. The fold then runs from A; the outer corner of A's edge goes to Q, a
// page width from A. The fold leaves the page where the outer edge meets its folded image, or, when that lies beyond
// the far edge, where the far edge meets its folded image; then the far outer corner folds too, to R.
BendResult PageTurn::bendAtSpine(FoldPoint start, FoldPoint current)
{
    const float W = m_sheet.width, H = m_sheet.height;
    const FoldPoint a = { m_sheet.spineX(), start.y <= current.y ? 0.0f : H };
    const double toStart = distance(a, start), toCurrent = distance(a, current);
    if (toCurrent < kNoDrag) return BendResult::Kept;
    const double pull = toStart / toCurrent;
    const FoldPoint pulled
        = { float(a.x + (double(current.x) - a.x) * pull), float(a.y + (double(current.y) - a.y) * pull) };

    // Of two candidate images of a corner (mirror images of each other across a line through A), the fold's keeps
    // the page's turning sense. The sign that says so flips between the corner where side 0's upper edge (side 1's
    // lower edge) meets the spine and the other two.
    const bool corner = (m_sheet.activeSide == 0 && a.y == 0) || (m_sheet.activeSide == 1 && a.y == H);
    FoldPoint q = pulled;
    if (std::fabs(toStart - W) > kOnEdge) {
        const CircleIntersection c = circleIntersection(pulled, std::fabs(a.y - start.y), a, W);
        if (c.count == 0) return BendResult::Kept;
        q = pickBySign(c.first, c.second, a, pulled, !corner);
    }

    const float outer = m_sheet.outerX(), farY = a.y == 0 ? H : 0;
    const FoldPoint farCorner = { outer, farY };
    // The folded outer edge runs through Q square to A-Q.
    const double qx = double(q.x) - a.x, qy = double(q.y) - a.y;
    if (std::fabs(qy) > kNoDrag) {
        const double y = q.y + (outer - double(q.x)) / -qy * qx;
        if (y >= 0 && y <= H) {
            const FoldPoint x1 = { outer, float(y) };
            bendOverLineWithX0(a, x1, q, reflectPointAcrossLine(farCorner, a, x1));
            return BendResult::Bent;
        }
    }

    const CircleIntersection c = circleIntersection(a, std::hypot(W, H), q, H);
    if (c.count == 0) return BendResult::Kept;
    const FoldPoint r = pickBySign(c.first, c.second, a, q, corner);
    // The folded far edge runs through R square to Q-R.
    const double rx = double(r.x) - q.x, ry = double(r.y) - q.y;
    if (std::fabs(rx) <= kNoDrag) return BendResult::Kept;
    const double x = r.x + (farY - double(r.y)) / rx * -ry;
    if (!(x >= 0 && x <= W)) return BendResult::Kept;
    bendOverLineWithX0(a, { float(x), farY }, q, r);
    return BendResult::Bent;
}

float PageTurn::shadowWidthFor(FoldPoint x0, FoldPoint x1) const
{
    const double W = m_sheet.width;
    const double meanX = (double(x0.x) + x1.x) / 2;
    const double fromOuter = m_sheet.activeSide == 0 ? W - meanX : meanX;
    double width = fromOuter < 75 || W <= 75 ? 50 + 25 * fromOuter / 75 : 75 - 50 * (fromOuter - 75) / (W - 75);
    return static_cast<float>(std::clamp(width, 25.0, 75.0));
}

void PageTurn::bendOverLineWithX0(FoldPoint x0, FoldPoint x1, FoldPoint p, FoldPoint o)
{
    initCoordsForActiveSide(m_sheet.activeSide);
    m_bended = true;
    const float H = m_sheet.height;
    const auto onUpper = [](FoldPoint q) { return std::fabs(q.y) <= kOnEdge; };
    const auto onLower = [H](FoldPoint q) { return std::fabs(q.y - H) <= kOnEdge; };

    Fold& fold = m_fold;
    fold = Fold {};
    fold.sheet = m_sheet;
    fold.x0 = x0;
    fold.x1 = x1;
    fold.p = p;
    fold.o = o;
    if ((onLower(x0) && onUpper(x1)) || (onUpper(x0) && onLower(x1)))
        fold.shape = FoldShape::EdgeToEdge;
    else if (onUpper(x0) || onUpper(x1))
        fold.shape = FoldShape::UpperCorner;
    else
        fold.shape = FoldShape::LowerCorner;
    fold.shadowWidth = shadowWidthFor(x0, x1);
    fold.flapCornerCount = 0;
    fold.flapCorners[fold.flapCornerCount++] = x0;
    fold.flapCorners[fold.flapCornerCount++] = p;
    if (fold.shape == FoldShape::EdgeToEdge) fold.flapCorners[fold.flapCornerCount++] = o;
    fold.flapCorners[fold.flapCornerCount++] = x1;

    // The fold point on the lower edge (greater y) and the other one.
    const bool x0Lower = x0.y >= x1.y;
    const FoldPoint lower = x0Lower ? x0 : x1, upper = x0Lower ? x1 : x0;
    const auto place = [this](std::initializer_list<int> indices, FoldPoint sheetPoint) {
        const FoldPoint m = toMesh(sheetPoint);
        for (int i : indices) setVertex(i, m);
    };
    switch (fold.shape) {
    case FoldShape::LowerCorner:
        place({ 1, 7, 8, 10 }, lower);
        place({ 11, 13 }, upper);
        place({ 9 }, p);
        break;
    case FoldShape::UpperCorner:
        place({ 5, 6, 14 }, upper);
        place({ 11, 13 }, lower);
        place({ 15 }, p);
        break;
    case FoldShape::EdgeToEdge: {
        place({ 1, 7, 8, 10 }, lower);
        place({ 5, 6, 14 }, upper);
        // Each folded corner goes where its own corner's texture is: vertex 9 carries the lower outer corner.
        place({ 9 }, x0Lower ? p : o);
        place({ 15 }, x0Lower ? o : p);
        const FoldPoint between = midpoint(vertex(9), vertex(15));
        setVertex(11, between);
        setVertex(13, between);
        break;
    }
    }
    correctGrid();
}

void PageTurn::correctGrid()
{
    const float e = m_sheet.activeSide == 0 ? m_sheet.width : -m_sheet.width;
    const float H = m_sheet.height;
    const FoldPoint middle = midpoint(vertex(10), vertex(14));
    setVertex(3, middle);
    setVertex(12, middle);

    const auto s = [&](int index) { return std::clamp(vertex(index).x / e, 0.0f, 1.0f) * m_maxS; };
    const auto t = [&](int index) { return 1 - std::clamp(vertex(index).y / H, 0.0f, 1.0f) * m_maxT; };
    for (int i : { 1, 7, 8, 10 }) setTexture(i, s(10), 1);
    for (int i : { 3, 12 }) setTexture(i, s(12), t(12));
    for (int i : { 5, 6, 14 }) setTexture(i, s(14), 1 - m_maxT);

    float tOuter;
    const FoldPoint v9 = vertex(9), v13 = vertex(13), v15 = vertex(15);
    if (std::fabs(v13.x - e) <= 0.001f) {
        tOuter = t(13);
    } else {
        // Between the two folded corners: vertex 15 carries the upper outer corner (f = 0), vertex 9 the lower (f = 1).
        float f = 0.5f;
        if (v9.y != v15.y)
            f = (v13.y - v15.y) / (v9.y - v15.y);
        else if (v9.x != v15.x)
            f = (v13.x - v15.x) / (v9.x - v15.x);
        tOuter = std::clamp(f, 0.0f, 1.0f) * m_maxT + 1 - m_maxT;
    }
    for (int i : { 11, 13 }) setTexture(i, m_maxS, tOuter);
}

void PageTurn::flipPageWithStartPoint(
    FoldPoint start, FoldPoint current, FoldPoint end, double duration, float extraRadius)
{
    stopAnimation();
    m_initialPoint = start;
    m_startPoint = current;
    m_endPoint = end;
    m_duration = duration;
    m_circleRadius = distance(current, end) + extraRadius;
    const float radius = float(m_circleRadius);
    const CircleIntersection centres = circleIntersection(current, radius, end, radius);
    if (centres.count == 0) {
        // No arc joins the two points (they coincide): move straight.
        beginAnimation(Path::Straight);
        return;
    }
    const float H = m_sheet.height;
    const bool endOnEdge = end.y == H || (m_sheet.activeSide == 0 && end.y == 0 && !(end == start));
    const double c = cross(end, centres.first, current);
    m_circleCenter = (endOnEdge ? c > 0 : c < 0) ? centres.first : centres.second;
    const auto angleOf
        = [this](FoldPoint p) { return std::atan2(double(p.y) - m_circleCenter.y, double(p.x) - m_circleCenter.x); };
    m_startAngle = angleOf(current);
    m_endAngle = angleOf(end);
    if (std::fabs(m_endAngle - m_startAngle) > std::numbers::pi) {
        m_circleCenter = m_circleCenter == centres.first ? centres.second : centres.first;
        m_startAngle = angleOf(current);
        m_endAngle = angleOf(end);
    }
    beginAnimation(Path::Arc);
}

void PageTurn::cancelFlipPageWithStartPoint(FoldPoint start, FoldPoint current, double duration)
{
    stopAnimation();
    m_initialPoint = start;
    m_startPoint = current;
    m_endPoint = start;
    m_duration = duration;
    const double rise = double(current.y) - start.y;
    if (std::fabs(rise) <= 1) {
        beginAnimation(Path::Straight);
        return;
    }
    // The centre on the vertical through the touch-down point, as far from it as from the current point.
    const double dx = double(current.x) - start.x;
    const double centreY = (dx * dx + double(current.y) * current.y - double(start.y) * start.y) / (2 * rise);
    m_circleCenter = { start.x, float(centreY) };
    m_circleRadius = std::fabs(centreY - start.y);
    m_startAngle = std::atan2(double(current.y) - centreY, dx);
    m_endAngle = std::atan2(double(start.y) - centreY, 0.0);
    constexpr double turn = 2 * std::numbers::pi;
    if (std::fabs(m_startAngle + turn - m_endAngle) < std::fabs(m_startAngle - m_endAngle))
        m_startAngle += turn;
    else if (std::fabs(m_startAngle - turn - m_endAngle) < std::fabs(m_startAngle - m_endAngle))
        m_startAngle -= turn;
    beginAnimation(Path::Arc);
}

void PageTurn::beginAnimation(Path path)
{
    m_path = path;
    m_elapsed = 0;
    m_lastCallTime = fnd::Clock::now();
    m_steps = fnd::DisplayLink::main().add([this](double) { flipStep(); }, kStepInterval);
    if (m_delegate) m_delegate->pageTurnWillBeginAnimatingFlip(*this, flagFor(m_sheet.activeSide));
}

void PageTurn::stopAnimation()
{
    m_steps.reset();
}

void PageTurn::flipStep()
{
    if (!m_steps.isActive()) return;
    const double now = fnd::Clock::now();
    m_elapsed += std::max(0.0, now - m_lastCallTime);
    m_lastCallTime = now;
    const double f = m_duration > 0 ? std::min(1.0, m_elapsed / m_duration) : 1.0;
    if (f >= 1) {
        endAnimation(settlingSide());
        return;
    }
    FoldPoint at = m_startPoint; // the arc's own start, not a rounding away from it
    if (m_path == Path::Straight) {
        at = { float(m_startPoint.x + (double(m_endPoint.x) - m_startPoint.x) * f), m_endPoint.y };
    } else if (f > 0) {
        const double angle = m_startAngle + (m_endAngle - m_startAngle) * f;
        at = { float(m_circleCenter.x + m_circleRadius * std::cos(angle)),
            float(m_circleCenter.y + m_circleRadius * std::sin(angle)) };
    }
    bendOverWithStartPoint(m_initialPoint, at);
    if (m_delegate) m_delegate->pageTurnDidStep(*this);
}

void PageTurn::finishAnimation()
{
    if (m_steps.isActive()) endAnimation(settlingSide());
}

int PageTurn::settlingSide() const
{
    return m_endPoint == m_initialPoint ? m_sheet.activeSide : 1 - m_sheet.activeSide;
}

void PageTurn::endAnimation(int side)
{
    stopAnimation();
    initCoordsForActiveSide(side);
    if (!m_delegate) return;
    const std::weak_ptr<char> alive = m_lifetime;
    m_delegate->pageTurnDidSettleOnSide(*this, side);
    if (alive.expired() || !m_delegate) return;
    m_delegate->pageTurnDidEndAnimatingFlip(*this, flagFor(m_sheet.activeSide));
    if (alive.expired() || !m_delegate) return;
    m_delegate->pageTurnDidStep(*this);
}

} // namespace lumentra
