/*
 * Tests the fingers' mean move against each allowed direction until one is reached or none is
 * left. The first finger starts the clock and opens the allowed directions, and each move may
 * close some of them for good. Success needs a direction still open, enough distance and the full
 * number of fingers.
 */
#include "ui/gestures/SwipeGestureRecognizer.h"

#include <cmath>

#include "foundation/Clock.h"
#include "ui/gestures/GestureConstants.h"
#include "ui/core/Touch.h"

namespace lumentra::ui {

using State = GestureRecognizerState;
using Direction = SwipeGestureRecognizerDirection;

void SwipeGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    if (state() != State::Possible) return;
    if (m_fingers == 0) {
        m_start = fnd::Clock::now();
        // A copy, so a direction set during the gesture counts only from the next one.
        m_open = uint8_t(m_direction);
        startTimer(kSwipeMaxDuration, [this] { fail(); });
    }
    m_fingers += int(touches.size());
    if (m_fingers > m_touchesRequired) fail();
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    if (state() != State::Possible) return;
    // The timer sets the same limit, but a move may be handled before a timer that is due.
    if (fnd::Clock::now() - m_start >= kSwipeMaxDuration - kGestureTimeSlack) return fail();
    // The mean move of the gesture's fingers, in window points (y down).
    const int count = numberOfTouches();
    double dx = 0, dy = 0;
    for (int i = 0; i < count; ++i) {
        const gfx::Point move = locationOfTouch(i, nullptr) - initialLocationOfTouch(i);
        dx += move.x / count;
        dy += move.y / count;
    }
    // Along is signed, so moving backwards never reaches the distance; across is compared by size
    // alone.
    const struct {
        Direction direction;
        double along, across;
    } ways[] = {
        { Direction::Right, dx, dy },
        { Direction::Left, -dx, dy },
        { Direction::Up, -dy, dx },
        { Direction::Down, dy, dx },
    };
    bool reached = false;
    for (const auto& way : ways) {
        const uint8_t bit = uint8_t(way.direction);
        if (!(m_open & bit)) continue;
        if (std::abs(way.across) >= kSwipeMaxDeviation) {
            // With Right and Down allowed the mask is 9; straying too far vertically clears Right
            // and leaves 8, so Down can still succeed.
            m_open &= uint8_t(~bit);
        } else if (way.along >= kSwipeMinDistance) {
            reached = true;
        }
    }
    if (!m_open) return fail();
    // With too few fingers down the swipe stays possible, and a later move can complete it.
    if (reached && m_fingers == m_touchesRequired) {
        stopTimer();
        setState(State::Recognized);
    }
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    if (state() == State::Possible) fail();
}

void SwipeGestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    if (state() == State::Possible) fail();
}

void SwipeGestureRecognizer::reset()
{
    m_fingers = 0;
    m_open = 0;
}

} // namespace lumentra::ui
