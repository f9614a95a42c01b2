/*
 * Builds a two-stop colour ramp whose constructor clamps and orders the stops, so that colorAt can
 * rely on 0 ≤ start ≤ end ≤ 1 and mix the four channels separately.
 */
#include "graphics/Gradient.h"

#include <algorithm>
#include <utility>

namespace lumentra::gfx {

namespace {

double clamp01(double value)
{
    // NaN is taken as 0.
    return value > 0 ? std::min(value, 1.0) : 0.0;
}

double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

Gradient::Gradient(const Color& startColor, const Color& endColor, double startLocation, double endLocation)
    : m_startColor(startColor)
    , m_endColor(endColor)
    , m_startLocation(clamp01(startLocation))
    , m_endLocation(clamp01(endLocation))
{
    if (m_endLocation < m_startLocation) {
        std::swap(m_startLocation, m_endLocation);
        std::swap(m_startColor, m_endColor);
    }
}

GradientRef Gradient::create(const Color& startColor, const Color& endColor, double startLocation, double endLocation)
{
    return std::make_shared<const Gradient>(startColor, endColor, startLocation, endLocation);
}

Color Gradient::colorAt(double location) const
{
    // The negated test also sends a NaN location to the start colour. When both stops coincide,
    // one of these two returns is taken, so the division below never meets a zero span. With stops
    // at 0.2 and 0.6, location 0.3 gives t = 0.25.
    if (!(location > m_startLocation)) return m_startColor;
    if (location >= m_endLocation) return m_endColor;
    const double t = (location - m_startLocation) / (m_endLocation - m_startLocation);
    return { mix(m_startColor.red, m_endColor.red, t), mix(m_startColor.green, m_endColor.green, t),
        mix(m_startColor.blue, m_endColor.blue, t), mix(m_startColor.alpha, m_endColor.alpha, t) };
}

} // namespace lumentra::gfx
