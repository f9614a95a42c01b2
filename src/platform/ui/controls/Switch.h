#pragma once
// An on/off switch: a rounded track, blue with "ON" when on and grey with "OFF" when off, and a white knob at
// the track's end for the value. It is made at its own size; a larger frame given later keeps the track at its
// own size in the top-left corner, as the platform's switch shows. A tap, or a drag of the knob past the middle, turns
// it and sends ControlEventValueChanged; setting the value in code sends nothing. Main thread only.
#include <memory>

#include "ui/controls/Control.h"

namespace lumentra::ui {

class Label;

class Switch : public Control {
public:
    static constexpr gfx::Size kSize { 94, 27 };
    static constexpr double kToggleDuration = 0.2;

    explicit Switch(const gfx::Rect& frame = gfx::Rect());

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);

    // The knob's frame in the switch's bounds for the present value.
    gfx::Rect knobRect() const;

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    void showValue();

    bool m_on = false;
    bool m_tracking = false;
    bool m_dragged = false;
    double m_touchStartX = 0;
    std::shared_ptr<View> m_track;
    std::shared_ptr<Label> m_onLabel;
    std::shared_ptr<Label> m_offLabel;
    std::shared_ptr<View> m_knob;
};

} // namespace lumentra::ui
