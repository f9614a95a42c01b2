#pragma once
// Recognizes a tap: numberOfTouchesRequired fingers that come down and lift, each moving less than
// kTapMaxMovement and all lifting within kTapMaxDuration, numberOfTapsRequired times, each next tap coming down
// within kTapMaxInterval of the last lift and within kTapMaxDistanceBetweenTaps of the first tap. Recognized
// when the last finger of the last tap lifts; fails on anything else (one finger too many, too few at the lift,
// a move too far, a finger held or a next tap waited for too long, a cancelled touch).
//
// A tap recognizer does not prevent one that counts more taps: on a double tap, a single-tap recognizer on the
// same view recognizes the first tap and the double-tap recognizer the second (and of the two, only the double
// tap recognizes the second).

#include "ui/gestures/GestureRecognizer.h"

namespace lumentra::ui {

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    // 1 unless set.
    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = taps > 0 ? taps : 1; }
    // 1 unless set.
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches > 0 ? touches : 1; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;
    bool canPreventGestureRecognizer(const GestureRecognizer& other) const override;

private:
    bool movedTooFar(const TouchSet& touches) const;

    int m_tapsRequired = 1;
    int m_touchesRequired = 1;
    int m_tapsDone = 0;
    int m_fingersDown = 0;
    int m_fingersThisTap = 0;
    double m_tapStart = 0;
    double m_lastLift = 0;
    gfx::Point m_firstTapLocation;
};

} // namespace lumentra::ui
