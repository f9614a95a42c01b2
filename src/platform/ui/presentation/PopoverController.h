#pragma once
// A popover (tablet): a content controller's view in a dark frame whose arrow points at a rectangle of some
// view, over everything else in that view's window. The arrow's direction is the first of the permitted ones
// (up, down, left, right: the popover below, above, right or left of the rectangle) with room for the whole
// frame, else the permitted one with the most room, the frame then shrunk to the room; along the other axis
// the frame is centred on the rectangle and kept on the screen below the status bar. The content is clipped to
// the frame's inside and sized to the content size (or what room allows). The popover is placed again when the
// window changes size (a rotation), from the rectangle as its view then shows it.
//
// While the popover shows, a touch outside it goes to nothing else: it dismisses the popover and, once gone,
// the delegate hears popoverControllerDidDismissPopover. A touch in one of the passthrough views reaches that
// view instead and leaves the popover up. dismissPopoverAnimated says nothing to the delegate.
//
// A shown popover is kept alive by its window until it is dismissed, so its maker need not hold it; one that
// is destroyed while shown (its window gone) leaves nothing behind. The content controller appears and
// disappears with the popover. Presenting and dismissing fade on the run loop's clock (0.2 s) when animated.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Rect.h"
#include "ui/presentation/PopoverControllerDelegate.h"

namespace lumentra::ui {

class Animation;
class PopoverView;
class View;
class ViewController;

// The platform's bits.
enum PopoverArrowDirection : uint32_t {
    PopoverArrowDirectionUp = 1u << 0,
    PopoverArrowDirectionDown = 1u << 1,
    PopoverArrowDirectionLeft = 1u << 2,
    PopoverArrowDirectionRight = 1u << 3,
    PopoverArrowDirectionAny = 0xF,
    PopoverArrowDirectionUnknown = 0xFFFFFFFFu,
};

class PopoverController : public std::enable_shared_from_this<PopoverController> {
public:
    static constexpr double kAnimationDuration = 0.2;
    // The frame around the content, its arrow's length and its distance from the screen's edges (points).
    static constexpr double kBorder = 6;
    static constexpr double kArrowLength = 13;
    static constexpr double kScreenMargin = 6;

    // The content size starts as 320 × 480 (the content's own view is not asked).
    static std::shared_ptr<PopoverController> initWithContentViewController(std::shared_ptr<ViewController> content);
    ~PopoverController();
    PopoverController(const PopoverController&) = delete;
    PopoverController& operator=(const PopoverController&) = delete;

    const std::shared_ptr<ViewController>& contentViewController() const { return m_content; }
    // Replaces the content; a shown popover shows the new one at once (the old one disappears).
    void setContentViewController(std::shared_ptr<ViewController> content);

    // Not kept alive.
    void setDelegate(std::weak_ptr<PopoverControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<PopoverControllerDelegate> delegate() const { return m_delegate.lock(); }

    gfx::Size popoverContentSize() const { return m_contentSize; }
    // A shown popover is placed again at once.
    void setPopoverContentSize(gfx::Size size);

    // Shows the popover pointing at `rect` (in `view`'s coordinates). A shown popover moves to the new place.
    // Nothing happens for a view in no window; no permitted direction counts as any.
    void presentPopoverFromRect(const gfx::Rect& rect, View& view, uint32_t permittedArrowDirections, bool animated);
    // Hides the popover; nothing when it is not shown. The delegate is not told.
    void dismissPopoverAnimated(bool animated);
    // From the presentation until a dismissal starts.
    bool isPopoverVisible() const;

    // The direction the arrow points in; unknown while not shown.
    uint32_t popoverArrowDirection() const;
    // Where the frame (without its arrow) and the content sit, in window points; empty while not shown.
    gfx::Rect popoverFrame() const;
    gfx::Rect contentFrame() const;

    // Views that take touches while the popover shows, rather than dismissing it. Not kept alive.
    void setPassthroughViews(std::vector<std::weak_ptr<View>> views) { m_passthroughViews = std::move(views); }
    const std::vector<std::weak_ptr<View>>& passthroughViews() const { return m_passthroughViews; }

    struct Passkey { };
    PopoverController(Passkey, std::shared_ptr<ViewController> content);

private:
    friend class PopoverView;
    // The anchor in window points, from its view when that still lies in the window.
    gfx::Rect anchorInWindow() const;
    bool isPassthroughPoint(gfx::Point windowPoint) const;
    // A touch outside: dismisses, then tells the delegate.
    void dismissByTouchOutside();
    void dismiss(bool animated, bool tellDelegate);
    void finishDismissing(bool tellDelegate);
    void finishPresenting();
    void cancelAnimation();

    std::shared_ptr<ViewController> m_content;
    std::weak_ptr<PopoverControllerDelegate> m_delegate;
    gfx::Size m_contentSize { 320, 480 };
    std::vector<std::weak_ptr<View>> m_passthroughViews;
    // The window holds the view, and the view this controller, while shown.
    std::weak_ptr<PopoverView> m_popoverView;
    std::weak_ptr<View> m_anchorView;
    gfx::Rect m_anchorRect;
    gfx::Rect m_lastAnchorInWindow;
    uint32_t m_permitted = PopoverArrowDirectionAny;
    bool m_dismissing = false;
    std::shared_ptr<Animation> m_animation;
};

} // namespace lumentra::ui
