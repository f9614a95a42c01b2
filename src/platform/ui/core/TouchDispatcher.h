#pragma once
// A window's touch delivery: turns fingers that come down, move, lift or are taken away into touches,
// hit-tests each new one to a view, hands the touches to the gesture recognizers of that view and its
// ancestors, arbitrates between the recognizers (failure requirements, one recognizer preventing another),
// and delivers the touches to the view as the recognizers allow (see GestureRecognizer.h). The host feeds it
// the mouse, the test driver scripted fingers. Time is Clock time. Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "graphics/Point.h"
#include "ui/Forward.h"
#include "ui/core/Touch.h"

namespace lumentra::ui {

class TouchDispatcher : public std::enable_shared_from_this<TouchDispatcher> {
public:
    // A finger, numbered by whoever drives it, at a place in window points.
    struct Finger {
        int id = 0;
        gfx::Point location;
    };

    explicit TouchDispatcher(Window& window);
    ~TouchDispatcher();
    TouchDispatcher(const TouchDispatcher&) = delete;
    TouchDispatcher& operator=(const TouchDispatcher&) = delete;

    // One event: `fingers` came down (Began), moved (Moved), lifted (Ended) or were taken away by the system
    // (Cancelled) now. A finger that is down does not come down again, one that is not down does not move,
    // lift or get cancelled; such fingers are left out. Stationary is not an event of its own.
    void send(TouchPhase phase, const std::vector<Finger>& fingers);

    bool isFingerDown(int finger) const;
    // Where a finger that is down is; none when it is not down.
    std::optional<gfx::Point> fingerLocation(int finger) const;
    // The fingers down, in the order they came down.
    std::vector<int> fingersDown() const;

private:
    friend class GestureRecognizer;

    struct LastTap {
        double time = 0;
        gfx::Point location;
        int count = 0;
    };

    std::shared_ptr<Touch> makeTouch(const Finger& finger, double now);
    std::shared_ptr<Touch> touchOfFinger(int finger) const;
    TouchSet activeTouches() const;
    void noteTouchEnd(const Touch& touch, double now);
    // The finger came down on a view, or in a view, that takes one finger at a time and holds one already.
    bool takenBySingleTouchView(const Touch& touch) const;

    // From a recognizer whose state changed (a timer's doing, or an enabled flag) or that owes its targets an
    // action.
    void recognizerChanged(GestureRecognizer& recognizer, bool actionDue);
    // Takes a recognizer off its touches: it is cancelled (or fails) and is reset.
    void detach(GestureRecognizer& recognizer);

    // Brings recognizers and views to rest after a change: waiting recognizers go on or fail, owed actions
    // run, held touches reach their views, finished recognizers are reset. Runs again while any of that
    // changes something.
    void settle();
    void resolvePending();
    void apply(GestureRecognizer& recognizer);
    void runActions();
    void catchUpViews();
    void deliver(const TouchSet& touches, TouchPhase phase, const Event& event);
    void resetFinished();
    void resetRecognizer(GestureRecognizer& recognizer);

    bool holdsBegan(const Touch& touch) const;
    bool holdsEnded(const Touch& touch) const;
    bool isAtWorkHere(const GestureRecognizer& recognizer) const;
    // Both must agree before one recognizer fails the other.
    static bool prevents(GestureRecognizer& a, GestureRecognizer& b);

    Window& m_window;
    // Every touch not yet finished with: down, or ended or cancelled with the view still owed its end.
    TouchSet m_touches;
    // The recognizers at work on this window's touches, in the order they joined.
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    std::deque<std::weak_ptr<GestureRecognizer>> m_actionsDue;
    std::optional<LastTap> m_lastTap;
    int m_sending = 0;
    bool m_settling = false;
    bool m_settleAgain = false;
};

} // namespace lumentra::ui
