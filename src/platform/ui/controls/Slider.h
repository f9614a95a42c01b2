#pragma once
// A slider: a value between a minimum and a maximum (0 and 1 by default) shown as a thumb on a track, blue to
// the thumb's left and grey to its right. A finger that comes down on the thumb (or within 10 points of it)
// drags it: the value follows the finger's horizontal travel and, while the slider is continuous (the
// default), each change sends ControlEventValueChanged during the drag; otherwise one is sent on lifting.
// A finger elsewhere on the track does nothing. Setting the value in code sends nothing. Main thread only.
#include <memory>

#include "ui/controls/Control.h"

namespace lumentra::ui {

class Slider : public Control {
public:
    static constexpr double kThumbSize = 23;

    explicit Slider(const gfx::Rect& frame = gfx::Rect());

    double value() const { return m_value; }
    // Clamped to the range.
    void setValue(double value);
    double minimumValue() const { return m_minimum; }
    double maximumValue() const { return m_maximum; }
    // The value is clamped again to the new range.
    void setMinimumValue(double minimum);
    void setMaximumValue(double maximum);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    // The thumb's frame in the slider's bounds.
    gfx::Rect thumbRect() const;

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    double trackLength() const;
    // Sets the value and tells the targets when it changed (during a drag).
    void dragTo(double value);

    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 1;
    bool m_continuous = true;
    bool m_dragging = false;
    bool m_changedInDrag = false;
    double m_dragStartX = 0;
    double m_dragStartValue = 0;
    std::shared_ptr<View> m_minimumTrack;
    std::shared_ptr<View> m_maximumTrack;
    std::shared_ptr<View> m_thumb;
};

} // namespace lumentra::ui
