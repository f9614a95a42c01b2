#pragma once
// A gesture recognizer: attached to a view, it receives every touch that begins in that view or in one of its
// subviews, before the view does, and decides whether the touches make its gesture. Its state machine:
//
//   Possible ─→ Recognized (= Ended)          a discrete gesture (a tap, a swipe)
//   Possible ─→ Began ─→ Changed … ─→ Ended    a continuous gesture (a long press)
//                    └──────────────→ Cancelled
//   Possible ─→ Failed
//
// Its actions run at Began, Changed, Ended (Recognized) and Cancelled, never at Failed. After a final state
// (Ended, Cancelled, Failed) it ignores its touches until they have all lifted; then it is reset to Possible.
//
// Arbitration, run by the window's dispatcher after each event and each timer:
// - A recognizer told to wait for another (requireGestureRecognizerToFail) stays Possible while the other one,
//   busy with the same touches, is Possible; it goes on when the other fails, and fails when the other one
//   recognizes.
// - A recognizer that begins or recognizes fails every other recognizer still Possible on one of its touches,
//   unless one of the two declines (canPreventGestureRecognizer, canBePreventedByGestureRecognizer). Of two that
//   recognize on the same event, the one at work on the touches longer goes first.
// - Touches reach the view beside the recognizers, with three exceptions: while a recognizer that delays
//   touches-began is Possible, its touches do not reach the view (when it fails they do, at the points where
//   they came down, then moved to where they are; when it recognizes, never); while one that delays
//   touches-ended is Possible, the end of its touches waits; one that cancels touches in view and begins or
//   recognizes has them cancelled in the view.
//
// A recognizer whose delegate (or the delegate of the other one) allows simultaneous recognition neither fails
// nor is failed by that other one.
//
// A disabled recognizer receives no touches; disabling one at work cancels (or fails) it. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "graphics/Point.h"
#include "ui/Forward.h"

namespace lumentra::fnd {
class Timer;
}

namespace lumentra::ui {

// The platform's numbers.
enum class GestureRecognizerState : uint8_t {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Recognized = 3,
    Cancelled = 4,
    Failed = 5
};

class GestureRecognizerDelegate;

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    // Receives the recognizer; the state tells why.
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer();
    explicit GestureRecognizer(Action action);
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // Actions run in the order added.
    void addTarget(Action action);

    GestureRecognizerState state() const { return m_state; }
    // The view it is attached to (View::addGestureRecognizer), or null.
    View* view() const { return m_view; }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // True unless set.
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }
    // False unless set.
    bool delaysTouchesBegan() const { return m_delaysTouchesBegan; }
    void setDelaysTouchesBegan(bool delays) { m_delaysTouchesBegan = delays; }
    // True unless set.
    bool delaysTouchesEnded() const { return m_delaysTouchesEnded; }
    void setDelaysTouchesEnded(bool delays) { m_delaysTouchesEnded = delays; }

    // Asked when the recognizer would begin or recognize (the platform delegate's should-begin); answering
    // false fails it instead. None by default.
    void setShouldBegin(std::function<bool(GestureRecognizer&)> predicate) { m_shouldBegin = std::move(predicate); }
    // Not owned; null by default. Asked after the should-begin predicate, and about simultaneous recognition.
    GestureRecognizerDelegate* delegate() const { return m_delegate; }
    void setDelegate(GestureRecognizerDelegate* delegate) { m_delegate = delegate; }

    // This recognizer does not begin or recognize until `other` has failed. `other` is not kept alive.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // The touches of the current gesture (for a multiple tap: of its last tap), in `view`'s coordinates (null:
    // the window's). locationInView is their centroid, (0, 0) without touches.
    int numberOfTouches() const;
    gfx::Point locationOfTouch(int index, const View* view) const;
    gfx::Point locationInView(const View* view) const;

protected:
    // Touches of this recognizer that began, moved, ended or were cancelled in one event. A subclass reads them,
    // calls setState, and may call the base (which does nothing) or a recognizer class it builds on.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Back to Possible, after a final state: a subclass forgets its gesture here.
    virtual void reset();

    virtual bool canPreventGestureRecognizer(const GestureRecognizer& other) const;
    virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer& other) const;

    // Moves the state machine. A step it does not allow is ignored (a cancellation before Began counts as a
    // failure). Began and Recognized wait for the recognizers this one requires to fail: until then state()
    // stays Possible.
    void setState(GestureRecognizerState state);

    // Where `touch` (or the gesture's touch at `index`, as for locationOfTouch) was, in window points, when this
    // recognizer first received it.
    gfx::Point initialLocationOfTouch(const Touch& touch) const;
    gfx::Point initialLocationOfTouch(int index) const;

    // The recognizer's one timer on the main loop's clock: `action` runs after `seconds` if the recognizer
    // still lives and is Possible then. Setting it replaces the one set before; failing, the reset and the
    // recognizer's end stop it.
    void startTimer(double seconds, std::function<void()> action);
    void stopTimer();
    // Stops the timer and fails.
    void fail();

private:
    friend class TouchDispatcher;
    friend class View;

    struct Tracked {
        std::shared_ptr<Touch> touch;
        gfx::Point start;
    };
    void noteChange(bool actionDue);
    // Leaves the touches it works on: cancelled (or failed) and reset.
    void stopWork();
    void sendActions();
    bool tracks(const Touch* touch) const;
    bool sharesTouchWith(const GestureRecognizer& other) const;
    // Possible, with or without a Began or Recognized waiting.
    bool isPossible() const { return m_state == GestureRecognizerState::Possible; }
    bool isFinal() const;
    bool hasTouchDown() const;
    bool mayBegin();

    GestureRecognizerState m_state = GestureRecognizerState::Possible;
    // Began or Recognized, waiting for required recognizers to fail.
    std::optional<GestureRecognizerState> m_pending;
    // The gesture also ended while its Began waited.
    bool m_endAfterPending = false;
    std::vector<Action> m_targets;
    std::function<bool(GestureRecognizer&)> m_shouldBegin;
    GestureRecognizerDelegate* m_delegate = nullptr;
    View* m_view = nullptr;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    bool m_delaysTouchesBegan = false;
    bool m_delaysTouchesEnded = true;
    std::vector<std::weak_ptr<GestureRecognizer>> m_requiredToFail;
    // Every touch received since the last reset; those from m_sequenceStart on make the current gesture.
    std::vector<Tracked> m_touches;
    size_t m_sequenceStart = 0;
    // The dispatcher of the touches, from the first one received until the reset.
    std::weak_ptr<TouchDispatcher> m_dispatcher;
    std::shared_ptr<fnd::Timer> m_timer;
};

} // namespace lumentra::ui
