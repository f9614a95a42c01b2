#pragma once
// A shown popover in its window: a clear view over the whole window that holds the popover's frame. It lays the
// frame out where its controller's rules put it (again whenever the window changes size), keeps the controller
// alive while it is in the window, and takes every touch outside the frame (but those in passthrough views):
// the first one dismisses the popover. Touches on the frame stop there. PopoverController makes and removes it.
// Main thread only.
#include <memory>

#include "ui/core/View.h"

namespace lumentra::ui {

class PopoverController;
class PopoverFrameView;

class PopoverView : public View {
public:
    PopoverView(std::shared_ptr<PopoverController> controller, const gfx::Rect& frame);

    PopoverFrameView& frameView() { return *m_frameView; }
    const PopoverFrameView& frameView() const { return *m_frameView; }
    // Forgets the controller (after dismissal), which may then go.
    std::shared_ptr<PopoverController> releaseController() { return std::move(m_controller); }

    void layoutSubviews() override;
    View* hitTest(gfx::Point point, const Event* event) override;
    Responder* nextResponder() const override { return nullptr; }
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override { }
    void touchesEnded(const TouchSet& touches, const Event& event) override { }
    void touchesCancelled(const TouchSet& touches, const Event& event) override { }

private:
    std::shared_ptr<PopoverController> m_controller;
    std::shared_ptr<PopoverFrameView> m_frameView;
};

} // namespace lumentra::ui
