#pragma once
// The look of a popover: a dark rounded frame with an arrow on one side pointing out at the popover's target,
// and inside the frame a clipping container for the content view. PopoverView places it. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/core/View.h"

namespace lumentra::ui {

class PopoverFrameView : public View {
public:
    PopoverFrameView();

    // Takes `box` (the frame without its arrow, in the superview's coordinates), the arrow's direction (one
    // PopoverArrowDirection bit: the side of the box it stands on, pointing away) and the arrow tip's position
    // along that side (superview coordinates: x for up and down, y for left and right). The view's frame covers
    // box and arrow.
    void setGeometry(const gfx::Rect& box, uint32_t direction, double tip);
    // In the superview's coordinates.
    gfx::Rect box() const { return m_box.offsetBy(frame().x(), frame().y()); }
    uint32_t direction() const { return m_direction; }
    // Holds the content view, clipped; inset from the box by the border.
    View& container() { return *m_container; }

    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;
    // Touches on the frame (and those the content leaves) stop here: they neither dismiss nor reach the views
    // below.
    void touchesBegan(const TouchSet& touches, const Event& event) override { }
    void touchesMoved(const TouchSet& touches, const Event& event) override { }
    void touchesEnded(const TouchSet& touches, const Event& event) override { }
    void touchesCancelled(const TouchSet& touches, const Event& event) override { }

private:
    std::shared_ptr<View> m_container;
    // The box, in this view's coordinates.
    gfx::Rect m_box;
    uint32_t m_direction = 0;
    // Along the arrow's side, in this view's coordinates.
    double m_tip = 0;
};

} // namespace lumentra::ui
