#pragma once
// Recognizes a pinch: two fingers moving apart or together, kPinchMinDistanceChange points from their
// distance when the second came down. The scale is their distance now over that distance (1 at rest); setting
// it makes the present distance stand for the new value.
#include "ui/gestures/TwoFingerGestureRecognizer.h"

namespace lumentra::ui {

class PinchGestureRecognizer : public TwoFingerGestureRecognizer {
public:
    using TwoFingerGestureRecognizer::TwoFingerGestureRecognizer;

    double scale() const { return m_scale; }
    void setScale(double scale);

protected:
    double measure(gfx::Point first, gfx::Point second) const override;
    bool farEnough(double start, double now) const override;
    void measured(double value, bool start) override;
    void reset() override;

private:
    double m_scale = 1;
    // The distance that stands for m_base.
    double m_reference = 0;
    double m_base = 1;
};

} // namespace lumentra::ui
