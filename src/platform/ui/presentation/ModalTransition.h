#pragma once
// One modal presentation: the presented controller's view (with a dimming view under a sheet) put in the
// window over the presenter's, its rise from the bottom edge and its way back down, and the appearance calls
// of both sides. Owned by the presenting controller while the presentation lasts; ViewController is its only
// user. Main thread only.
#include <functional>
#include <memory>

#include "graphics/Rect.h"
#include "ui/controllers/ViewController.h"

namespace lumentra::ui {

class Animation;
class View;
class Window;

class ModalTransition {
public:
    ModalTransition(ViewController& presenter, std::shared_ptr<ViewController> presented, Window& window);
    ~ModalTransition();
    ModalTransition(const ModalTransition&) = delete;
    ModalTransition& operator=(const ModalTransition&) = delete;

    const std::shared_ptr<ViewController>& presented() const { return m_presented; }
    // True while the presentation or the dismissal moves.
    bool isRunning() const { return m_state != State::Presented; }

    void present(bool animated);
    // Ignored unless the presentation is up and still. Ends by releasing this object (the presenter's
    // reference to it).
    void dismiss(bool animated);
    // Takes the views out at once without calls to the presenter, which is going away.
    void tearDown();

    // Where a presented view of `style` sits in `window` on this device.
    static gfx::Rect frameFor(ModalPresentationStyle style, const Window& window);

private:
    enum class State { Presenting, Presented, Dismissing };
    void finishPresenting();
    void finishDismissing();
    Window* window() const;
    // The flip: the card's grey back narrows to the sheet's middle over the first half, then a clipping frame
    // opens from the middle over the presented view (kept at its size, so nothing is laid out again); the
    // reverse when `presenting` is false. `done` runs when it ends.
    void flip(bool presenting, const std::function<void()>& done);
    void endFlip();
    // The style as this device shows it: every style is full screen on a phone.
    static ModalPresentationStyle effectiveStyle(ModalPresentationStyle style);

    ViewController& m_presenter;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<View> m_window;
    ModalPresentationStyle m_style;
    std::shared_ptr<View> m_dimmingView;
    // The presenter's outermost container, whose view leaves the window under a full-screen presentation.
    ViewController* m_covered = nullptr;
    std::shared_ptr<View> m_coveredView;
    std::shared_ptr<Animation> m_animation;
    // While a flip runs: the card's back and the frame that clips the presented view.
    std::shared_ptr<View> m_flipBack;
    std::shared_ptr<View> m_flipClip;
    State m_state = State::Presenting;
    bool m_tornDown = false;
};

} // namespace lumentra::ui
