#pragma once
// The ground of the pinch and the rotation: a continuous gesture of exactly two fingers. It watches one measure
// of the two fingers (their distance, the angle of the line through them), taken when the second finger comes
// down, begins once the measure has changed enough, changes with every move after and ends when a finger
// lifts (cancelled when the system takes the touches). A third finger ends it, or fails it before it began;
// so does a finger lifting before it began.
#include <memory>
#include <vector>

#include "graphics/Point.h"
#include "ui/gestures/GestureRecognizer.h"

namespace lumentra::ui {

class TwoFingerGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

protected:
    // The measure of two finger places (window points).
    virtual double measure(gfx::Point first, gfx::Point second) const = 0;
    // Whether the measure has gone far enough from `start` to begin.
    virtual bool farEnough(double start, double now) const = 0;
    // The measure changed (now, or at the start: `start` true).
    virtual void measured(double value, bool start) = 0;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

    bool active() const;
    // The measure of the fingers down now; 0 without two.
    double current() const;

private:
    std::vector<std::shared_ptr<Touch>> m_down;
    double m_start = 0;
};

} // namespace lumentra::ui
