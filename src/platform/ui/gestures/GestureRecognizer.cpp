/*
 * Turns what a subclass's touch handlers and timer ask for into steps of the recognizer's state
 * machine. While a dispatcher is alive, setState runs no action itself: a Began or Ended asked for
 * from Possible is parked in m_pending, and noteChange reports the step for arbitration. Without a
 * dispatcher the step is taken and its actions run at once. Locations come from the current
 * gesture's touches, while tracks, sharesTouchWith and hasTouchDown look at all those in
 * m_touches.
 */
#include "ui/gestures/GestureRecognizer.h"

#include <algorithm>

#include "foundation/RunLoop.h"
#include "foundation/Timer.h"
#include "ui/gestures/GestureRecognizerDelegate.h"
#include "ui/core/Touch.h"
#include "ui/core/TouchDispatcher.h"

namespace lumentra::ui {

using State = GestureRecognizerState;

GestureRecognizer::GestureRecognizer() = default;

GestureRecognizer::GestureRecognizer(Action action)
{
    addTarget(std::move(action));
}

GestureRecognizer::~GestureRecognizer()
{
    stopTimer();
}

void GestureRecognizer::addTarget(Action action)
{
    // An empty function is dropped here because calling it in sendActions would throw.
    if (action) m_targets.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (enabled == m_enabled) return;
    // Set before stopWork, so whatever the detaching sets off already finds the recognizer
    // disabled.
    m_enabled = enabled;
    if (!enabled) stopWork();
}

void GestureRecognizer::stopWork()
{
    if (auto dispatcher = m_dispatcher.lock()) dispatcher->detach(*this);
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other)
{
    // Waiting for itself, a recognizer could never begin.
    if (other && other.get() != this) m_requiredToFail.push_back(other);
}

int GestureRecognizer::numberOfTouches() const
{
    // With three touches kept and m_sequenceStart at 2, the current gesture has one.
    // m_sequenceStart must not pass the size, or the unsigned difference wraps.
    return int(m_touches.size() - m_sequenceStart);
}

gfx::Point GestureRecognizer::locationOfTouch(int index, const View* view) const
{
    if (index < 0 || index >= numberOfTouches()) return {};
    return m_touches[m_sequenceStart + size_t(index)].touch->locationInView(view);
}

gfx::Point GestureRecognizer::locationInView(const View* view) const
{
    const int count = numberOfTouches();
    // Avoids dividing zero by zero below. Touches at (10, 20) and (30, 60) give (20, 40).
    if (!count) return {};
    gfx::Point sum;
    for (int i = 0; i < count; ++i) sum = sum + locationOfTouch(i, view);
    return { sum.x / count, sum.y / count };
}

void GestureRecognizer::touchesBegan(const TouchSet&, const Event&) { }
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) { }
void GestureRecognizer::touchesEnded(const TouchSet&, const Event&) { }
void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&) { }
void GestureRecognizer::reset() { }

bool GestureRecognizer::canPreventGestureRecognizer(const GestureRecognizer&) const
{
    return true;
}

bool GestureRecognizer::canBePreventedByGestureRecognizer(const GestureRecognizer&) const
{
    return true;
}

void GestureRecognizer::setState(GestureRecognizerState state)
{
    // A step is already parked, so a Changed is dropped, and an Ended matters only after a parked
    // Began, where m_endAfterPending remembers it. A cancellation becomes Failed, since Began was
    // never announced.
    if (m_pending) {
        // Looks Possible while it waits for the recognizers it requires.
        if (state == State::Failed || state == State::Cancelled) {
            m_pending.reset();
            m_endAfterPending = false;
            m_state = State::Failed;
            noteChange(false);
        } else if (state == State::Ended && *m_pending == State::Began) {
            m_endAfterPending = true;
        }
        return;
    }
    switch (m_state) {
    case State::Possible:
        // Asked before anything is parked, so a refusal fails the recognizer without running an
        // action.
        if ((state == State::Began || state == State::Ended) && !mayBegin()) {
            m_state = State::Failed;
            noteChange(false);
            return;
        }
        if (state == State::Began || state == State::Ended) {
            if (m_dispatcher.expired()) {
                // Not at work on any touches: nothing to wait for or to arbitrate with.
                m_state = state;
                sendActions();
                return;
            }
            // m_state stays Possible, so a timer still running can fire meanwhile; if its action
            // calls fail(), the parked step is dropped.
            m_pending = state;
            noteChange(false);
        } else if (state == State::Failed || state == State::Cancelled) {
            m_state = State::Failed;
            noteChange(false);
        }
        return;
    case State::Began:
    case State::Changed:
        // Targets have been told of Began, and Failed runs no action, so the gesture must end as
        // Cancelled for them to hear of it.
        if (state == State::Failed) state = State::Cancelled;
        if (state == State::Changed || state == State::Ended || state == State::Cancelled) {
            m_state = state;
            if (m_dispatcher.expired()) {
                sendActions();
                return;
            }
            noteChange(true);
        }
        return;
    default:
        return;
    }
}

void GestureRecognizer::startTimer(double seconds, std::function<void()> action)
{
    stopTimer();
    // Empty unless a shared_ptr owns the recognizer, as in a constructor; the action would then
    // never run.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    m_timer = fnd::RunLoop::main().addTimer(seconds, fnd::Repeats::No, [weak, action = std::move(action)](fnd::Timer&) {
        const auto self = weak.lock();
        if (self && self->state() == State::Possible) action();
    });
}

void GestureRecognizer::stopTimer()
{
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
}

void GestureRecognizer::fail()
{
    stopTimer();
    setState(State::Failed);
}

gfx::Point GestureRecognizer::initialLocationOfTouch(const Touch& touch) const
{
    for (const Tracked& tracked : m_touches)
        if (tracked.touch.get() == &touch) return tracked.start;
    // An untracked touch has no recorded start, so its present window position stands in.
    return touch.locationInView(nullptr);
}

gfx::Point GestureRecognizer::initialLocationOfTouch(int index) const
{
    if (index < 0 || index >= numberOfTouches()) return {};
    return m_touches[m_sequenceStart + size_t(index)].start;
}

void GestureRecognizer::noteChange(bool actionDue)
{
    // The locked pointer keeps the dispatcher alive throughout the call.
    if (auto dispatcher = m_dispatcher.lock()) dispatcher->recognizerChanged(*this, actionDue);
}

void GestureRecognizer::sendActions()
{
    // A copy: an action may add targets.
    const std::vector<Action> targets = m_targets;
    // A target added during this pass first runs at the next one.
    for (const Action& action : targets) action(*this);
}

bool GestureRecognizer::tracks(const Touch* touch) const
{
    return std::any_of(m_touches.begin(), m_touches.end(), [&](const Tracked& t) { return t.touch.get() == touch; });
}

bool GestureRecognizer::sharesTouchWith(const GestureRecognizer& other) const
{
    return std::any_of(
        m_touches.begin(), m_touches.end(), [&](const Tracked& t) { return other.tracks(t.touch.get()); });
}

bool GestureRecognizer::mayBegin()
{
    // The delegate is asked only if the predicate agrees; with neither set, the answer is yes.
    if (m_shouldBegin && !m_shouldBegin(*this)) return false;
    return !m_delegate || m_delegate->gestureRecognizerShouldBegin(*this);
}

bool GestureRecognizer::isFinal() const
{
    // Covers Recognized too, which has the same value as Ended.
    return m_state == State::Ended || m_state == State::Cancelled || m_state == State::Failed;
}

bool GestureRecognizer::hasTouchDown() const
{
    // Lifted touches can remain in the list, so their phase decides, not whether the list is
    // empty.
    return std::any_of(m_touches.begin(), m_touches.end(), [](const Tracked& t) {
        return t.touch->phase() != TouchPhase::Ended && t.touch->phase() != TouchPhase::Cancelled;
    });
}

} // namespace lumentra::ui
