/*
 * Turns the finger distance, measured and passed on by the base class, into a scale relative to a
 * reference distance.
 */
#include "ui/gestures/PinchGestureRecognizer.h"

#include <cmath>

#include "ui/gestures/GestureConstants.h"

namespace lumentra::ui {

// If 100 points have grown to 150, the scale is 1.5; setting it to 1 makes 150 the reference, and
// 300 points then give 2.
void PinchGestureRecognizer::setScale(double scale)
{
    m_scale = m_base = scale;
    const double now = current();
    if (now > 0) m_reference = now;
}

double PinchGestureRecognizer::measure(gfx::Point first, gfx::Point second) const
{
    return std::hypot(second.x - first.x, second.y - first.y);
}

// Spreading and closing count alike.
bool PinchGestureRecognizer::farEnough(double start, double now) const
{
    return std::abs(now - start) >= kPinchMinDistanceChange;
}

void PinchGestureRecognizer::measured(double value, bool start)
{
    if (start) {
        m_reference = value;
        m_base = m_scale = 1;
        return;
    }
    // Two fingers on one spot have no distance to compare with.
    if (m_reference > 0) m_scale = m_base * value / m_reference;
}

void PinchGestureRecognizer::reset()
{
    TwoFingerGestureRecognizer::reset();
    m_scale = m_base = 1;
    m_reference = 0;
}

} // namespace lumentra::ui
