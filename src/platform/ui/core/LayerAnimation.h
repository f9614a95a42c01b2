#pragma once
// An animation a layer runs under a key (Layer::addAnimation), on the main loop's clock. Two kinds:
// - a basic animation of the layer's "transform": from one transform to another over the duration, back again
//   when it autoreverses, repeated repeatCount times (a huge count, such as the largest float, runs for good).
//   While it runs the layer shows the animated transform instead of its own; when it is over it is removed,
//   unless removedOnCompletion is off, in which case the layer keeps showing where it ended.
// - a fade transition: the layer's picture as it was when the transition was added fades out over the
//   duration, uncovering the picture it shows now.
// The layer takes a copy when the animation is added; later changes to this object do not reach it.
#include <string>

#include "graphics/AffineTransform.h"
#include "ui/core/Animation.h"

namespace lumentra::ui {

class LayerAnimation {
public:
    enum class Kind { Basic, FadeTransition };

    // A basic animation of `keyPath`; the toolkit animates "transform".
    static LayerAnimation basic(std::string keyPath);
    static LayerAnimation fadeTransition();

    Kind kind() const { return m_kind; }
    const std::string& keyPath() const { return m_keyPath; }

    gfx::AffineTransform fromValue() const { return m_from; }
    void setFromValue(const gfx::AffineTransform& value) { m_from = value; }
    gfx::AffineTransform toValue() const { return m_to; }
    void setToValue(const gfx::AffineTransform& value) { m_to = value; }

    // Seconds of one way; 0.25 unless set.
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    // Linear unless set.
    AnimationCurve timing() const { return m_timing; }
    void setTiming(AnimationCurve curve) { m_timing = curve; }
    bool autoreverses() const { return m_autoreverses; }
    void setAutoreverses(bool autoreverses) { m_autoreverses = autoreverses; }
    // Times the whole cycle (there and, when autoreversing, back) runs; 1 unless set, at least 1.
    double repeatCount() const { return m_repeatCount; }
    void setRepeatCount(double count) { m_repeatCount = count; }
    // True unless set.
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }

    // The seconds the animation runs in all; infinite for a repeat count beyond any clock.
    double totalDuration() const;
    // Where a basic animation is `elapsed` seconds after it began (held at its end once over).
    gfx::AffineTransform valueAt(double elapsed) const;
    // The fraction of a transition done `elapsed` seconds after it began, eased, 0 … 1.
    double progressAt(double elapsed) const;

private:
    LayerAnimation() = default;

    Kind m_kind = Kind::Basic;
    std::string m_keyPath;
    gfx::AffineTransform m_from;
    gfx::AffineTransform m_to;
    double m_duration = 0.25;
    AnimationCurve m_timing = AnimationCurve::Linear;
    bool m_autoreverses = false;
    double m_repeatCount = 1;
    bool m_removedOnCompletion = true;
};

} // namespace lumentra::ui
