#pragma once
// Recognizes a rotation: two fingers turning about each other, kRotationMinAngle from the angle of the line
// through them when the second came down. The rotation is how far that line has turned since, in radians,
// clockwise on the screen positive (0 at rest); setting it makes the present angle stand for the new value.
#include "ui/gestures/TwoFingerGestureRecognizer.h"

namespace lumentra::ui {

class RotationGestureRecognizer : public TwoFingerGestureRecognizer {
public:
    using TwoFingerGestureRecognizer::TwoFingerGestureRecognizer;

    double rotation() const { return m_rotation; }
    void setRotation(double radians);

protected:
    double measure(gfx::Point first, gfx::Point second) const override;
    bool farEnough(double start, double now) const override;
    void measured(double value, bool start) override;
    void reset() override;

private:
    double m_rotation = 0;
    // The angle last measured, and the rotation's change summed from it (so that turning past a half turn
    // goes on counting).
    double m_lastAngle = 0;
    bool m_hasAngle = false;
};

} // namespace lumentra::ui
