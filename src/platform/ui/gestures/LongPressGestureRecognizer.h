#pragma once
// Recognizes a long press: numberOfTouchesRequired fingers held for minimumPressDuration, each moving less than
// allowableMovement until then. A continuous gesture: Began when the time is up, Changed at each move after
// that, Ended when a finger lifts, Cancelled when a touch is cancelled. Fails when a finger lifts or moves too
// far before the time, or one finger too many comes down.

#include "ui/gestures/GestureConstants.h"
#include "ui/gestures/GestureRecognizer.h"

namespace lumentra::ui {

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    // Seconds; kLongPressMinimumDuration unless set.
    double minimumPressDuration() const { return m_minimumPressDuration; }
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds > 0 ? seconds : 0; }
    // Points; kLongPressMaxMovement unless set.
    double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }
    // 1 unless set.
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches > 0 ? touches : 1; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    bool pressing() const;

    double m_minimumPressDuration = kLongPressMinimumDuration;
    double m_allowableMovement = kLongPressMaxMovement;
    int m_touchesRequired = 1;
    int m_fingers = 0;
    // The time is up (the recognizer may still wait for others to fail before it begins).
    bool m_held = false;
};

} // namespace lumentra::ui
