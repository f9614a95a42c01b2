/*
 * Turns elapsed seconds into what an animation shows at that moment, without keeping any running
 * state. valueAt() folds the time into one pass, eases it and mixes the two transforms; to mix
 * them it splits each into translation, angle, scales and shear, blends those and builds a matrix
 * again. progressAt() eases a single pass for fades, and totalDuration() tells the layer when an
 * animation is over.
 */
#include "ui/core/LayerAnimation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace lumentra::ui {

namespace {

// Expects t in 0 … 1 and maps both ends to themselves. At t = 0.25, EaseInOut gives 0.15625 and
// EaseOut 0.4375.
double eased(AnimationCurve curve, double t)
{
    switch (curve) {
    case AnimationCurve::EaseInOut:
        return t * t * (3 - 2 * t);
    case AnimationCurve::EaseOut:
        return 1 - (1 - t) * (1 - t);
    case AnimationCurve::Linear:
        break;
    }
    return t;
}

// A transform as a translation, a rotation and two scales, so that turns mix as turns.
struct Parts {
    double tx, ty, angle, sx, sy, shear;
};

Parts decompose(const gfx::AffineTransform& m)
{
    const double sx = std::hypot(m.a, m.b);
    const double angle = std::atan2(m.b, m.a);
    const double det = m.a * m.d - m.b * m.c;
    // Taking the determinant keeps its sign, so a mirrored transform comes out with a negative sy.
    // The tests on sx avoid dividing by zero when the first axis has collapsed.
    const double sy = sx > 0 ? det / sx : std::hypot(m.c, m.d);
    const double shear = sx > 0 ? (m.a * m.c + m.b * m.d) / (sx * sx) : 0;
    return { m.tx, m.ty, angle, sx, sy, shear };
}

gfx::AffineTransform compose(const Parts& p)
{
    const double cos = std::cos(p.angle), sin = std::sin(p.angle);
    // Rotation × scale × shear, then the translation.
    gfx::AffineTransform m;
    m.a = p.sx * cos;
    m.b = p.sx * sin;
    m.c = p.sx * p.shear * cos - p.sy * sin;
    m.d = p.sx * p.shear * sin + p.sy * cos;
    m.tx = p.tx;
    m.ty = p.ty;
    return m;
}

gfx::AffineTransform mix(const gfx::AffineTransform& from, const gfx::AffineTransform& to, double t)
{
    // The ends are returned untouched, free of the rounding that splitting and rebuilding would
    // bring.
    if (t <= 0) return from;
    if (t >= 1) return to;
    const Parts a = decompose(from), b = decompose(to);
    // Halfway from identity to a quarter turn this gives 45° at full scale; mixing the matrix
    // entries directly would shrink the view to about 0.71.
    auto m = [t](double x, double y) { return x + (y - x) * t; };
    return compose(
        { m(a.tx, b.tx), m(a.ty, b.ty), m(a.angle, b.angle), m(a.sx, b.sx), m(a.sy, b.sy), m(a.shear, b.shear) });
}

} // namespace

LayerAnimation LayerAnimation::basic(std::string keyPath)
{
    LayerAnimation animation;
    animation.m_kind = Kind::Basic;
    animation.m_keyPath = std::move(keyPath);
    return animation;
}

LayerAnimation LayerAnimation::fadeTransition()
{
    LayerAnimation animation;
    animation.m_kind = Kind::FadeTransition;
    return animation;
}

double LayerAnimation::totalDuration() const
{
    const double cycle = m_duration * (m_autoreverses ? 2 : 1);
    const double count = std::max(1.0, m_repeatCount);
    // A year of clock: as good as for ever.
    if (count * cycle > 3.2e7) return std::numeric_limits<double>::infinity();
    return count * cycle;
}

gfx::AffineTransform LayerAnimation::valueAt(double elapsed) const
{
    // Catches zero, negative and NaN durations before the divisions below. An autoreversing
    // animation ends where it began.
    if (!(m_duration > 0)) return m_autoreverses ? m_from : m_to;
    const double total = totalDuration();
    if (elapsed >= total) return m_autoreverses ? m_from : m_to;
    const double cycle = m_duration * (m_autoreverses ? 2 : 1);
    const double within = std::fmod(std::max(0.0, elapsed), cycle);
    double t = within / m_duration;
    // The way back is folded onto the way there: with a duration of 2 s and autoreverse, 3 s gives
    // t = 1.5, which becomes 0.5. Easing comes after the fold, so the return retraces the same
    // curve.
    if (t > 1) t = 2 - t;
    return mix(m_from, m_to, eased(m_timing, t));
}

double LayerAnimation::progressAt(double elapsed) const
{
    if (!(m_duration > 0)) return 1;
    return eased(m_timing, std::clamp(elapsed / m_duration, 0.0, 1.0));
}

} // namespace lumentra::ui
