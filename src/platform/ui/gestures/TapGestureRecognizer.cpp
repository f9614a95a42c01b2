/*
 * Counts fingers within a tap and taps within a sequence. The first finger of each tap starts a
 * timer for the tap's length; when the last one lifts, the tap is checked and either completes the
 * gesture or starts a second kind of wait, for the next tap. Both timers fail the recognizer when
 * they run out, and the touch handlers check the same limits against the clock.
 */
#include "ui/gestures/TapGestureRecognizer.h"

#include <cmath>

#include "foundation/Clock.h"
#include "ui/gestures/GestureConstants.h"
#include "ui/core/Touch.h"

namespace lumentra::ui {

using State = GestureRecognizerState;

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    if (state() != State::Possible) return;
    const double now = fnd::Clock::now();
    if (m_fingersDown == 0) {
        if (m_tapsDone > 0) {
            const gfx::Point at = touches.front()->locationInView(nullptr);
            // Distance is taken from the first tap, not the previous one, so a series of taps
            // can't drift away step by step.
            if (now - m_lastLift >= kTapMaxInterval - kGestureTimeSlack
                || std::hypot(at.x - m_firstTapLocation.x, at.y - m_firstTapLocation.y) >= kTapMaxDistanceBetweenTaps)
                return fail();
        } else {
            m_firstTapLocation = touches.front()->locationInView(nullptr);
        }
        m_tapStart = now;
        m_fingersThisTap = 0;
        startTimer(kTapMaxDuration, [this] { fail(); });
    }
    m_fingersDown += int(touches.size());
    // Unlike the fingers down, this doesn't shrink at a lift: two fingers lifting one after the
    // other leave 0 down but 2 for the tap.
    m_fingersThisTap += int(touches.size());
    if (m_fingersThisTap > m_touchesRequired) fail();
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    if (state() == State::Possible && movedTooFar(touches)) fail();
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&)
{
    if (state() != State::Possible) return;
    if (movedTooFar(touches)) return fail();
    m_fingersDown -= int(touches.size());
    if (m_fingersDown > 0) return;
    const double now = fnd::Clock::now();
    if (m_fingersThisTap != m_touchesRequired || now - m_tapStart >= kTapMaxDuration - kGestureTimeSlack) return fail();
    stopTimer();
    // For a double tap, the first lift makes this 1 and waits; the second makes it 2 and
    // recognizes.
    if (++m_tapsDone == m_tapsRequired) return setState(State::Recognized);
    m_lastLift = now;
    startTimer(kTapMaxInterval, [this] { fail(); });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    if (state() == State::Possible) fail();
}

void TapGestureRecognizer::reset()
{
    // The times and the location may stay: they are written again before a new sequence reads
    // them.
    m_tapsDone = m_fingersDown = m_fingersThisTap = 0;
}

bool TapGestureRecognizer::canPreventGestureRecognizer(const GestureRecognizer& other) const
{
    const auto* tap = dynamic_cast<const TapGestureRecognizer*>(&other);
    // The cast gives null for other kinds of recognizer, which can be prevented, as can taps with
    // an equal or lower count.
    return !(tap && tap->m_tapsRequired > m_tapsRequired);
}

bool TapGestureRecognizer::movedTooFar(const TouchSet& touches) const
{
    for (const auto& touch : touches) {
        const gfx::Point start = initialLocationOfTouch(*touch), now = touch->locationInView(nullptr);
        if (std::hypot(now.x - start.x, now.y - start.y) >= kTapMaxMovement) return true;
    }
    return false;
}

} // namespace lumentra::ui
