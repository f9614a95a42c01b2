/*
 * Carries finger events through stages: send updates the touches, passes them to the recognizers
 * collected when the finger came down, and then lets settle work out the consequences. Settle
 * repeats pending recognitions, owed actions, view deliveries and resets until a round leaves
 * nothing flagged. Recognizer states and a touch's delivery stage are the shared record these
 * steps read and write. Callbacks can re-enter the dispatcher, so the steps walk copies of the
 * lists, and a change reported meanwhile only asks for another round. The dispatcher must be owned
 * by a shared_ptr, since it calls shared_from_this.
 */
#include "ui/core/TouchDispatcher.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "ui/core/Event.h"
#include "ui/gestures/GestureConstants.h"
#include "ui/gestures/GestureRecognizer.h"
#include "ui/gestures/GestureRecognizerDelegate.h"
#include "ui/presentation/MenuController.h"
#include "ui/core/View.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

using State = GestureRecognizerState;

namespace {

double distance(gfx::Point a, gfx::Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool isOver(TouchPhase phase)
{
    return phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
}

template <typename T> bool contains(const std::vector<T>& list, const typename T::element_type* item)
{
    return std::any_of(list.begin(), list.end(), [&](const T& element) { return element.get() == item; });
}

// A touch seen by a view for the length of one delivery: the phase and places the view is told.
struct Presented {
    TouchPhase phase;
    gfx::Point location;
    gfx::Point previous;
};

} // namespace

TouchDispatcher::TouchDispatcher(Window& window)
    : m_window(window)
{
}

TouchDispatcher::~TouchDispatcher()
{
    // No actions: the window and its views are going away.
    const auto recognizers = m_recognizers;
    // The loop walks a copy because resetRecognizer erases from m_recognizers. Touches hold their
    // recognizers by shared_ptr, so their lists are emptied before the recognizer lets go of the
    // touches.
    for (const auto& recognizer : recognizers) {
        for (auto& tracked : recognizer->m_touches) tracked.touch->m_recognizers.clear();
        resetRecognizer(*recognizer);
    }
}

// ---- Fingers in ----

void TouchDispatcher::send(TouchPhase phase, const std::vector<Finger>& fingers)
{
    if (phase == TouchPhase::Stationary) return;
    // Handlers called below may drop the last outside reference to the dispatcher; this one keeps
    // it alive until settle returns.
    const auto keepAlive = shared_from_this();
    const double now = fnd::Clock::now();
    TouchSet changed;
    for (const Finger& finger : fingers) {
        if (phase == TouchPhase::Began) {
            // An accepted finger enters m_touches at once, so the same id listed twice in one
            // Began event is caught here too.
            if (isFingerDown(finger.id)) continue;
            // A finger anywhere but on the edit menu hides it, and its touch goes on.
            MenuController::sharedMenuController().fingerDown(m_window, finger.location);
            auto touch = makeTouch(finger, now);
            // A refused touch is not stored, so later moves and the lift of that finger find no
            // touch and are skipped until it comes down again.
            if (takenBySingleTouchView(*touch)) continue;
            m_touches.push_back(touch);
            changed.push_back(std::move(touch));
            continue;
        }
        std::shared_ptr<Touch> touch = touchOfFinger(finger.id);
        // If a finger is listed twice in one event, the first entry counts.
        if (!touch || contains(changed, touch.get())) continue;
        touch->m_previousLocation = touch->m_location;
        touch->m_location = finger.location;
        touch->m_phase = phase;
        touch->m_timestamp = now;
        if (isOver(phase)) noteTouchEnd(*touch, now);
        changed.push_back(std::move(touch));
    }
    if (changed.empty()) return;
    // Touches this event left alone become Stationary, so the event's touch list shows which
    // fingers changed. Ended and cancelled ones keep their phase, as their view may still be owed
    // the end.
    for (const auto& touch : m_touches) {
        if (contains(changed, touch.get())) continue;
        if (touch->m_phase == TouchPhase::Began || touch->m_phase == TouchPhase::Moved)
            touch->m_phase = TouchPhase::Stationary;
    }

    // The recognizers of the changed touches, each once, in the order the touches list them.
    std::vector<std::shared_ptr<GestureRecognizer>> involved;
    for (const auto& touch : changed)
        for (const auto& recognizer : touch->m_recognizers)
            if (!contains(involved, recognizer.get())) involved.push_back(recognizer);

    // Every touch down, and those that lifted or were cancelled in this event.
    TouchSet inEvent = activeTouches();
    for (const auto& touch : changed)
        if (isOver(touch->m_phase)) inEvent.push_back(touch);
    const Event event(now, std::move(inEvent));
    // While this is above zero, recognizerChanged only sets a flag. The recognizers involved thus
    // get their turn at the event before settle arbitrates between them.
    ++m_sending;
    for (const auto& recognizer : involved) {
        GestureRecognizer& r = *recognizer;
        // Checked at each turn, since an earlier recognizer's handler may have disabled or
        // finished this one.
        if (!r.m_enabled || r.isFinal()) continue;
        TouchSet mine;
        for (const auto& touch : changed) {
            if (!contains(touch->m_recognizers, &r)) continue;
            if (phase != TouchPhase::Began && !r.tracks(touch.get())) continue;
            mine.push_back(touch);
        }
        if (mine.empty()) continue;
        if (phase == TouchPhase::Began) {
            // A finger that comes down after all the others lifted starts the recognizer's next gesture. Touches
            // of the earlier ones are kept only while their view still waits for their end.
            if (!r.hasTouchDown()) {
                std::erase_if(r.m_touches,
                    [](const auto& tracked) { return tracked.touch->m_delivery == Touch::Delivery::Done; });
                // Entries before this index belong to earlier gestures. With two old touches, one
                // Done and one still waiting for its end, one is kept and the new gesture starts
                // at index 1.
                r.m_sequenceStart = r.m_touches.size();
            }
            for (const auto& touch : mine) r.m_touches.push_back({ touch, touch->m_location });
            r.m_dispatcher = weak_from_this();
            // A recognizer joins once and keeps its place through later touches; resolvePending
            // relies on that order.
            if (!contains(m_recognizers, &r)) m_recognizers.push_back(recognizer);
        }
        switch (phase) {
        case TouchPhase::Began:
            r.touchesBegan(mine, event);
            break;
        case TouchPhase::Moved:
            r.touchesMoved(mine, event);
            break;
        case TouchPhase::Ended:
            r.touchesEnded(mine, event);
            break;
        default:
            r.touchesCancelled(mine, event);
            break;
        }
    }
    --m_sending;
    settle();
}

bool TouchDispatcher::isFingerDown(int finger) const
{
    return touchOfFinger(finger) != nullptr;
}

std::optional<gfx::Point> TouchDispatcher::fingerLocation(int finger) const
{
    if (auto touch = touchOfFinger(finger)) return touch->m_location;
    return std::nullopt;
}

std::vector<int> TouchDispatcher::fingersDown() const
{
    std::vector<int> fingers;
    for (const auto& touch : m_touches)
        if (!isOver(touch->m_phase)) fingers.push_back(touch->m_finger);
    return fingers;
}

std::shared_ptr<Touch> TouchDispatcher::touchOfFinger(int finger) const
{
    // An ended touch can linger here while the same finger comes down again, so two entries may
    // share a number. The phase check picks the one that is down.
    for (const auto& touch : m_touches)
        if (touch->m_finger == finger && !isOver(touch->m_phase)) return touch;
    return nullptr;
}

TouchSet TouchDispatcher::activeTouches() const
{
    TouchSet touches;
    for (const auto& touch : m_touches)
        if (!isOver(touch->m_phase)) touches.push_back(touch);
    return touches;
}

std::shared_ptr<Touch> TouchDispatcher::makeTouch(const Finger& finger, double now)
{
    std::shared_ptr<Touch> touch(new Touch());
    touch->m_finger = finger.id;
    touch->m_timestamp = touch->m_downTime = now;
    touch->m_location = touch->m_previousLocation = touch->m_downLocation = finger.location;
    touch->m_window = &m_window;
    // Distance is measured between the points where the two fingers came down, not where the first
    // lifted. A recorded tap with count 1 gives this touch 2, and if that is a tap as well, the
    // next can be 3.
    if (m_lastTap && now - m_lastTap->time < kTapMaxInterval - kGestureTimeSlack
        && distance(finger.location, m_lastTap->location) < kTapMaxDistanceBetweenTaps)
        touch->m_tapCount = m_lastTap->count + 1;

    // The new touch is not in m_touches yet, so the hit test's event lists only the fingers that
    // were down before it.
    const Event event(now, activeTouches());
    View* hit = m_window.hitTest(finger.location, &event);
    touch->m_view = hit;
    // The window owns this dispatcher; only the views below it need holding.
    if (hit && hit != &m_window) touch->m_viewHold = hit->weak_from_this().lock();
    // The list is fixed at touch-down: a recognizer enabled or added to these views later does not
    // get this touch.
    for (View* view = hit; view; view = view->superview()) {
        for (const auto& recognizer : view->gestureRecognizers())
            if (recognizer->m_enabled && !recognizer->isFinal()) touch->m_recognizers.push_back(recognizer);
    }
    // With no view there is nothing to deliver, but the touch still stays in m_touches until it
    // lifts, so the finger counts as down.
    if (!hit) touch->m_delivery = Touch::Delivery::Done;
    return touch;
}

bool TouchDispatcher::takenBySingleTouchView(const Touch& touch) const
{
    // Ancestors count as well. If a parent takes one finger at a time and a finger is down in one
    // of its subviews, a second finger on a sibling subview is refused.
    for (const View* view = touch.m_view; view; view = view->superview()) {
        if (view->isMultipleTouchEnabled()) continue;
        for (const auto& other : m_touches) {
            if (isOver(other->m_phase)) continue;
            if (other->m_view && (other->m_view == view || other->m_view->isDescendantOfView(view))) return true;
        }
    }
    return false;
}

void TouchDispatcher::noteTouchEnd(const Touch& touch, double now)
{
    // Movement is the straight distance from down point to lift point, so a finger that strays and
    // returns can still count as a tap. Anything else clears the record, and the next touch starts
    // at 1 again.
    const bool tapped = touch.m_phase == TouchPhase::Ended
        && distance(touch.m_location, touch.m_downLocation) < kTapMaxMovement
        && now - touch.m_downTime < kTapMaxDuration - kGestureTimeSlack;
    if (tapped)
        m_lastTap = LastTap { now, touch.m_downLocation, touch.m_tapCount };
    else
        m_lastTap.reset();
}

// ---- Recognizers ----

void TouchDispatcher::recognizerChanged(GestureRecognizer& recognizer, bool actionDue)
{
    if (actionDue) m_actionsDue.push_back(recognizer.weak_from_this());
    // Settling now would change recognizers under a loop that is still walking them. The running
    // send or settle picks the change up instead.
    if (m_sending || m_settling) {
        m_settleAgain = true;
        return;
    }
    settle();
}

void TouchDispatcher::detach(GestureRecognizer& recognizer)
{
    // Clearing the touches' lists below may release the last owner of the recognizer.
    const auto keepAlive = recognizer.shared_from_this();
    // A gesture already under way owes its targets a Cancelled action. One that is merely possible
    // has told them nothing, so it fails silently and loses any waiting recognition.
    if (recognizer.m_state == State::Began || recognizer.m_state == State::Changed) {
        recognizer.m_state = State::Cancelled;
        m_actionsDue.push_back(recognizer.weak_from_this());
    } else if (recognizer.isPossible()) {
        recognizer.m_pending.reset();
        recognizer.m_endAfterPending = false;
        recognizer.m_state = State::Failed;
    }
    for (auto& tracked : recognizer.m_touches) {
        auto& list = tracked.touch->m_recognizers;
        list.erase(std::remove(list.begin(), list.end(), keepAlive), list.end());
    }
    recognizer.m_touches.clear();
    recognizer.m_sequenceStart = 0;
    recognizerChanged(recognizer, false);
}

// A recognizer belongs to the dispatcher that last gave it a new touch, until resetRecognizer
// clears the link.
bool TouchDispatcher::isAtWorkHere(const GestureRecognizer& recognizer) const
{
    return recognizer.m_dispatcher.lock().get() == this;
}

void TouchDispatcher::settle()
{
    if (m_settling) {
        m_settleAgain = true;
        return;
    }
    const auto keepAlive = shared_from_this();
    m_settling = true;
    // The order matters: recognitions are decided first because they set which touches the views
    // may still see, and resets come last because they erase the states the earlier steps read.
    // The flag is cleared before the work, so a change made during a round brings another.
    do {
        m_settleAgain = false;
        resolvePending();
        runActions();
        catchUpViews();
        resetFinished();
    } while (m_settleAgain);
    m_settling = false;
}

void TouchDispatcher::resolvePending()
{
    for (;;) {
        std::vector<std::shared_ptr<GestureRecognizer>> ready;
        bool failed = false;
        const auto recognizers = m_recognizers;
        for (const auto& recognizer : recognizers) {
            GestureRecognizer& r = *recognizer;
            if (!r.m_pending) continue;
            bool wait = false, fail = false;
            // A required recognizer that is gone, disabled or not at work here holds nothing back.
            // Take a single tap that requires a double tap to fail: it waits while the double tap
            // is possible, goes ahead once that has failed or been cancelled, and fails if it has
            // reached another state.
            for (const auto& weak : r.m_requiredToFail) {
                auto required = weak.lock();
                if (!required || !required->m_enabled || !isAtWorkHere(*required)) continue;
                if (required->isPossible()) {
                    wait = true;
                } else if (required->m_state != State::Failed && required->m_state != State::Cancelled) {
                    fail = true;
                    break;
                }
            }
            if (fail) {
                r.m_pending.reset();
                r.m_endAfterPending = false;
                r.m_state = State::Failed;
                failed = true;
            } else if (!wait) {
                ready.push_back(recognizer);
            }
        }
        if (ready.empty()) {
            // A failure may be just what another waiting recognizer needs, so the list is gone
            // through again before giving up.
            if (failed) continue;
            return;
        }
        // In the order they joined: a double tap, at work since its first tap, goes before the single tap that
        // joined at its second and prevents it.
        apply(*ready.front());
    }
}

// Needs m_pending to be set. Only one recognizer is applied per pass of resolvePending, because
// this call can fail others that were ready too.
void TouchDispatcher::apply(GestureRecognizer& recognizer)
{
    const auto keepAlive = recognizer.shared_from_this();
    recognizer.m_state = *recognizer.m_pending;
    recognizer.m_pending.reset();

    const auto recognizers = m_recognizers;
    for (const auto& other : recognizers) {
        // Only recognizers still possible and sharing a touch can be failed; a gesture already
        // begun goes on beside this one.
        if (other.get() == &recognizer || !other->isPossible() || !other->sharesTouchWith(recognizer)) continue;
        if (!prevents(recognizer, *other)) continue;
        other->m_pending.reset();
        other->m_endAfterPending = false;
        other->m_state = State::Failed;
    }
    for (const auto& tracked : recognizer.m_touches) {
        Touch& touch = *tracked.touch;
        // Held touches-began that this recognizer kept from the view never reach it.
        if (recognizer.m_delaysTouchesBegan && touch.m_delivery == Touch::Delivery::Held)
            touch.m_delivery = Touch::Delivery::Done;
        // The flag is only noted here; catchUpViews turns it into touches-cancelled, or into
        // silence if the view never had the began.
        if (recognizer.m_cancelsTouchesInView) touch.m_cancelForView = true;
    }
    recognizer.sendActions();
    // The gesture ended while it was waiting, so targets get Began and Ended one after the other.
    // The state is checked again because the first action may have changed it.
    if (recognizer.m_endAfterPending && recognizer.m_state == State::Began) {
        recognizer.m_endAfterPending = false;
        recognizer.m_state = State::Ended;
        recognizer.sendActions();
    }
    m_settleAgain = true;
}

void TouchDispatcher::runActions()
{
    while (!m_actionsDue.empty()) {
        auto recognizer = m_actionsDue.front().lock();
        // Removed before the call, since an action may queue more; the loop runs those as well.
        m_actionsDue.pop_front();
        if (recognizer) recognizer->sendActions();
    }
}

void TouchDispatcher::resetFinished()
{
    const auto recognizers = m_recognizers;
    for (const auto& recognizer : recognizers) {
        // A finished recognizer keeps its final state until its fingers have lifted, so the rest
        // of the same gesture cannot start it anew.
        if (!recognizer->isFinal() || recognizer->hasTouchDown()) continue;
        // An owed action must still find the final state, so the reset waits for a later round.
        const bool owed = std::any_of(
            m_actionsDue.begin(), m_actionsDue.end(), [&](const auto& weak) { return weak.lock() == recognizer; });
        if (!owed) resetRecognizer(*recognizer);
    }
}

void TouchDispatcher::resetRecognizer(GestureRecognizer& recognizer)
{
    // The erase at the end may drop the last reference to the recognizer.
    const auto keepAlive = recognizer.shared_from_this();
    recognizer.stopTimer();
    recognizer.reset();
    recognizer.m_state = State::Possible;
    recognizer.m_pending.reset();
    recognizer.m_endAfterPending = false;
    recognizer.m_touches.clear();
    recognizer.m_sequenceStart = 0;
    // Back in Possible, the recognizer would otherwise look undecided and hold up touches and
    // failure requirements; without this link isAtWorkHere answers false for it.
    recognizer.m_dispatcher.reset();
    m_recognizers.erase(std::remove(m_recognizers.begin(), m_recognizers.end(), keepAlive), m_recognizers.end());
}

// ---- Views ----

bool TouchDispatcher::holdsBegan(const Touch& touch) const
{
    // One undecided recognizer is enough to hold the touch. The hold ends when it leaves Possible,
    // is disabled, stops tracking the touch or is reset.
    return std::any_of(touch.m_recognizers.begin(), touch.m_recognizers.end(), [&](const auto& r) {
        return r->m_enabled && r->m_delaysTouchesBegan && r->isPossible() && r->tracks(&touch) && isAtWorkHere(*r);
    });
}

bool TouchDispatcher::holdsEnded(const Touch& touch) const
{
    return std::any_of(touch.m_recognizers.begin(), touch.m_recognizers.end(), [&](const auto& r) {
        return r->m_enabled && r->m_delaysTouchesEnded && r->isPossible() && r->tracks(&touch) && isAtWorkHere(*r);
    });
}

void TouchDispatcher::catchUpViews()
{
    using Delivery = Touch::Delivery;
    const TouchSet touches = m_touches;
    const Event event(fnd::Clock::now(), activeTouches());

    // Began: new touches, and held ones that nothing holds any more, at the points where they came down.
    TouchSet began;
    for (const auto& touch : touches) {
        if (touch->m_delivery != Delivery::Held) continue;
        // The view has heard nothing of this touch yet, so it is dropped without a cancel.
        if (touch->m_cancelForView || touch->m_phase == TouchPhase::Cancelled) {
            touch->m_delivery = Delivery::Done;
        } else if (!holdsBegan(*touch)) {
            // The stage is set before the handlers run, so a touch is not announced twice.
            touch->m_delivery = Delivery::Delivered;
            // Starting the view at the down point lets the next step notice movement made during
            // the hold. Down at (10, 10) and now at (30, 10), the view gets began at the first
            // point, then a move from the first to the second.
            touch->m_viewLocation = touch->m_downLocation;
            began.push_back(touch);
        }
    }
    deliver(began, TouchPhase::Began, event);

    // Moved: to where the fingers are. A touch that lifted gets a move of its own only when its began was held
    // until now; otherwise its end says where it lifted.
    TouchSet moved;
    for (const auto& touch : touches) {
        if (touch->m_delivery != Delivery::Delivered || touch->m_cancelForView) continue;
        if (touch->m_phase == TouchPhase::Cancelled || touch->m_location == touch->m_viewLocation) continue;
        if (touch->m_phase == TouchPhase::Ended && !contains(began, touch.get())) continue;
        moved.push_back(touch);
    }
    deliver(moved, TouchPhase::Moved, event);

    TouchSet ended, cancelled;
    for (const auto& touch : touches) {
        // EndHeld touches are looked at again each round: their end goes out once nothing holds
        // it, or becomes a cancel if a recognizer has taken the touch meanwhile.
        if (touch->m_delivery != Delivery::Delivered && touch->m_delivery != Delivery::EndHeld) continue;
        if (touch->m_cancelForView || touch->m_phase == TouchPhase::Cancelled) {
            touch->m_delivery = Delivery::Done;
            cancelled.push_back(touch);
        } else if (touch->m_phase == TouchPhase::Ended) {
            if (holdsEnded(*touch)) {
                touch->m_delivery = Delivery::EndHeld;
            } else {
                touch->m_delivery = Delivery::Done;
                ended.push_back(touch);
            }
        }
    }
    deliver(ended, TouchPhase::Ended, event);
    deliver(cancelled, TouchPhase::Cancelled, event);

    // Both conditions are needed. A finger still down keeps its touch even when the view is
    // finished with it, and a lifted one stays while its end is held.
    std::erase_if(m_touches,
        [](const auto& touch) { return isOver(touch->m_phase) && touch->m_delivery == Touch::Delivery::Done; });
}

void TouchDispatcher::deliver(const TouchSet& touches, TouchPhase phase, const Event& event)
{
    if (touches.empty()) return;
    // The view is told the phase and places of this delivery; the touch keeps its own for everyone else.
    std::vector<Presented> saved;
    for (const auto& touch : touches) {
        saved.push_back({ touch->m_phase, touch->m_location, touch->m_previousLocation });
        touch->m_phase = phase;
        if (phase == TouchPhase::Began) {
            touch->m_location = touch->m_previousLocation = touch->m_downLocation;
        } else {
            // The previous point is where this view last saw the touch, which may be several
            // events back if delivery was held.
            touch->m_previousLocation = touch->m_viewLocation;
            touch->m_viewLocation = touch->m_location;
        }
    }
    // Touches are grouped by view, in order of first appearance, so a view gets one call with all
    // its touches of this phase.
    std::vector<std::pair<View*, TouchSet>> groups;
    for (const auto& touch : touches) {
        auto group
            = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == touch->m_view; });
        if (group == groups.end())
            groups.push_back({ touch->m_view, { touch } });
        else
            group->second.push_back(touch);
    }
    for (const auto& [view, set] : groups) {
        if (!view) continue;
        switch (phase) {
        case TouchPhase::Began:
            view->touchesBegan(set, event);
            break;
        case TouchPhase::Moved:
            view->touchesMoved(set, event);
            break;
        case TouchPhase::Ended:
            view->touchesEnded(set, event);
            break;
        default:
            view->touchesCancelled(set, event);
            break;
        }
    }
    // Later steps need the real phase. A touch that lifted while its began was held is shown as
    // Began, then Moved, and must be Ended again for catchUpViews to send its end.
    for (size_t i = 0; i < touches.size(); ++i) {
        touches[i]->m_phase = saved[i].phase;
        touches[i]->m_location = saved[i].location;
        touches[i]->m_previousLocation = saved[i].previous;
    }
}

bool TouchDispatcher::prevents(GestureRecognizer& a, GestureRecognizer& b)
{
    // Either delegate can let both recognizers go on, and a's is asked first. Without such
    // consent, a fails b only if both class-level checks answer true.
    if (a.m_delegate && a.m_delegate->gestureRecognizerShouldRecognizeSimultaneously(a, b)) return false;
    if (b.m_delegate && b.m_delegate->gestureRecognizerShouldRecognizeSimultaneously(b, a)) return false;
    return a.canPreventGestureRecognizer(b) && b.canBePreventedByGestureRecognizer(a);
}

} // namespace lumentra::ui
