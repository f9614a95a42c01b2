/*
 * Turns a count of fingers and one timer into a continuous press. The finger that completes the
 * required count starts the timer, and its callback, not a touch, begins the gesture. Moves, lifts
 * and cancels then act according to whether the press has begun.
 */
#include "ui/gestures/LongPressGestureRecognizer.h"

#include <cmath>

#include "ui/core/Touch.h"

namespace lumentra::ui {

using State = GestureRecognizerState;

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    // Once the time is up, further fingers are ignored, even while the state is still Possible.
    if (state() != State::Possible || m_held) return;
    m_fingers += int(touches.size());
    if (m_fingers > m_touchesRequired) return fail();
    if (m_fingers < m_touchesRequired) return;
    startTimer(m_minimumPressDuration, [this] {
        // Set before the state changes, so that a lift during a delayed begin is told from one
        // that came too early.
        m_held = true;
        setState(State::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    if (pressing()) return setState(State::Changed);
    if (state() != State::Possible) return;
    for (const auto& touch : touches) {
        const gfx::Point start = initialLocationOfTouch(*touch), now = touch->locationInView(nullptr);
        // Straight distance from where the finger landed, not path length; reaching the limit
        // exactly already fails.
        if (std::hypot(now.x - start.x, now.y - start.y) >= m_allowableMovement) return fail();
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    // Held long enough but still waiting to begin: it ends as soon as it begins.
    if (pressing() || (state() == State::Possible && m_held)) return setState(State::Ended);
    if (state() == State::Possible) fail();
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    if (pressing()) return setState(State::Cancelled);
    if (state() == State::Possible) fail();
}

void LongPressGestureRecognizer::reset()
{
    m_fingers = 0;
    m_held = false;
}

bool LongPressGestureRecognizer::pressing() const
{
    return state() == State::Began || state() == State::Changed;
}

} // namespace lumentra::ui
