/*
 * Keeps the fingers that are down in order of arrival and drives the gesture's states from one
 * number that subclasses compute from two of them. The second finger fixes the starting value;
 * moves are compared with it until the subclass calls the change large enough, and from then on
 * each move passes the new value on.
 */
#include "ui/gestures/TwoFingerGestureRecognizer.h"

#include <algorithm>

#include "ui/core/Touch.h"

namespace lumentra::ui {

using State = GestureRecognizerState;

bool TwoFingerGestureRecognizer::active() const
{
    return state() == State::Began || state() == State::Changed;
}

double TwoFingerGestureRecognizer::current() const
{
    if (m_down.size() != 2) return 0;
    // The order of the two stays fixed, as swapping them would turn an angle by half a circle.
    return measure(m_down[0]->locationInView(nullptr), m_down[1]->locationInView(nullptr));
}

void TwoFingerGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    for (const auto& touch : touches) m_down.push_back(touch);
    if (m_down.size() > 2) {
        if (active()) return setState(State::Ended);
        return fail();
    }
    if (m_down.size() == 2 && state() == State::Possible) {
        m_start = current();
        measured(m_start, true);
    }
}

void TwoFingerGestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    if (m_down.size() != 2) return;
    const double now = current();
    if (active()) {
        measured(now, false);
        return setState(State::Changed);
    }
    // Compared with the starting value, not the last move, so slow changes add up.
    if (state() != State::Possible || !farEnough(m_start, now)) return;
    // Passed on before the state changes, so the subclass's value already includes this move at
    // Began.
    measured(now, false);
    setState(State::Began);
}

void TwoFingerGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&)
{
    for (const auto& touch : touches) std::erase(m_down, touch);
    if (active()) return setState(State::Ended);
    if (state() == State::Possible) fail();
}

void TwoFingerGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event&)
{
    for (const auto& touch : touches) std::erase(m_down, touch);
    if (active()) return setState(State::Cancelled);
    if (state() == State::Possible) fail();
}

void TwoFingerGestureRecognizer::reset()
{
    // Overrides must call this, or old touches would count towards the next gesture.
    m_down.clear();
    m_start = 0;
}

} // namespace lumentra::ui
