#include "ui/gestures/RotationGestureRecognizer.h"

#include <cmath>
#include <numbers>

#include "ui/gestures/GestureConstants.h"

namespace lumentra::ui {

namespace {

// The turn from `from` to `to`, in (-pi, pi].
double turn(double from, double to)
{
    double delta = std::remainder(to - from, 2 * std::numbers::pi);
    if (delta <= -std::numbers::pi) delta += 2 * std::numbers::pi;
    return delta;
}

} // namespace

void RotationGestureRecognizer::setRotation(double radians)
{
    m_rotation = radians;
}

double RotationGestureRecognizer::measure(gfx::Point first, gfx::Point second) const
{
    // Window points run y down: a positive angle turns clockwise on the screen.
    return std::atan2(second.y - first.y, second.x - first.x);
}

bool RotationGestureRecognizer::farEnough(double start, double now) const
{
    return std::abs(turn(start, now)) >= kRotationMinAngle;
}

void RotationGestureRecognizer::measured(double value, bool start)
{
    if (start || !m_hasAngle) {
        m_rotation = start ? 0 : m_rotation;
        m_lastAngle = value;
        m_hasAngle = true;
        if (start) return;
    }
    m_rotation += turn(m_lastAngle, value);
    m_lastAngle = value;
}

void RotationGestureRecognizer::reset()
{
    TwoFingerGestureRecognizer::reset();
    m_rotation = 0;
    m_lastAngle = 0;
    m_hasAngle = false;
}

} // namespace lumentra::ui
