/*
 * Shows a popover, keeps it in step with its anchor and content, and takes it down again.
 * Presenting records the anchor and permitted directions, puts a new PopoverView in the anchor's
 * window and lays it out; that layout reads the anchor, size and directions back from here. A weak
 * reference to the view, the dismissing flag and the running animation together tell which stage
 * the popover is in. Both fades end in a finish method, which an unanimated call runs directly,
 * and there the content's appearance transition is closed.
 */
#include "ui/presentation/PopoverController.h"

#include "foundation/Log.h"
#include "ui/core/Animation.h"
#include "ui/presentation/PopoverFrameView.h"
#include "ui/presentation/PopoverView.h"
#include "ui/core/View.h"
#include "ui/controllers/ViewController.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

std::shared_ptr<PopoverController> PopoverController::initWithContentViewController(
    std::shared_ptr<ViewController> content)
{
    // The object must be owned by a shared_ptr from the start, since presenting and dismissing
    // call shared_from_this.
    return std::make_shared<PopoverController>(Passkey {}, std::move(content));
}

PopoverController::PopoverController(Passkey, std::shared_ptr<ViewController> content)
    : m_content(std::move(content))
{
}

PopoverController::~PopoverController()
{
    cancelAnimation();
}

void PopoverController::cancelAnimation()
{
    if (!m_animation) return;
    // Moved out first, so the member is already null while cancel runs and the local keeps the
    // animation alive through the call.
    std::shared_ptr<Animation> animation = std::move(m_animation);
    animation->cancel();
}

void PopoverController::setContentViewController(std::shared_ptr<ViewController> content)
{
    // Setting the same controller again must not make it disappear and appear.
    if (content == m_content) return;
    const std::shared_ptr<PopoverView> shown = m_popoverView.lock();
    if (shown && m_content) {
        m_content->beginAppearanceTransition(false, false);
        m_content->view().removeFromSuperview();
        m_content->endAppearanceTransition();
    }
    m_content = std::move(content);
    if (shown && m_content) {
        // The new view goes in and is laid out before the transition ends, so the content already
        // has its final frame when it has appeared.
        shown->frameView().container().addSubview(m_content->viewRef());
        m_content->beginAppearanceTransition(true, false);
        shown->setNeedsLayout();
        shown->layoutIfNeeded();
        m_content->endAppearanceTransition();
    }
}

void PopoverController::setPopoverContentSize(gfx::Size size)
{
    m_contentSize = size;
    if (const std::shared_ptr<PopoverView> shown = m_popoverView.lock()) {
        shown->setNeedsLayout();
        shown->layoutIfNeeded();
    }
}

bool PopoverController::isPopoverVisible() const
{
    // The view outlives the start of a dismissal while it fades, so the flag is needed as well.
    return !m_popoverView.expired() && !m_dismissing;
}

uint32_t PopoverController::popoverArrowDirection() const
{
    const std::shared_ptr<PopoverView> shown = m_popoverView.lock();
    return shown ? shown->frameView().direction() : PopoverArrowDirectionUnknown;
}

gfx::Rect PopoverController::popoverFrame() const
{
    const std::shared_ptr<PopoverView> shown = m_popoverView.lock();
    if (!shown) return {};
    return shown->convertRectToView(shown->frameView().box(), nullptr);
}

gfx::Rect PopoverController::contentFrame() const
{
    const std::shared_ptr<PopoverView> shown = m_popoverView.lock();
    if (!shown) return {};
    PopoverFrameView& frame = const_cast<PopoverFrameView&>(shown->frameView());
    return frame.container().convertRectToView(frame.container().bounds(), nullptr);
}

gfx::Rect PopoverController::anchorInWindow() const
{
    const std::shared_ptr<View> view = m_anchorView.lock();
    const std::shared_ptr<PopoverView> shown = m_popoverView.lock();
    // Refreshed only while the anchor's view shares the popover's window. Once that view is gone
    // or has moved to another window, the last known place is returned and the popover can still
    // be laid out.
    if (view && shown && view->window() && view->window() == shown->window())
        const_cast<PopoverController*>(this)->m_lastAnchorInWindow = view->convertRectToView(m_anchorRect, nullptr);
    return m_lastAnchorInWindow;
}

bool PopoverController::isPassthroughPoint(gfx::Point windowPoint) const
{
    for (const std::weak_ptr<View>& weak : m_passthroughViews) {
        const std::shared_ptr<View> view = weak.lock();
        if (!view || !view->window() || view->isHidden()) continue;
        // The point is brought into the view's own coordinates, because bounds are expressed in
        // those.
        if (view->bounds().contains(view->convertPointFromView(windowPoint, nullptr))) return true;
    }
    return false;
}

void PopoverController::presentPopoverFromRect(
    const gfx::Rect& rect, View& view, uint32_t permittedArrowDirections, bool animated)
{
    Window* window = view.window();
    if (!window) {
        fnd::log(fnd::LogLevel::Warning, "A popover is not shown from a view in no window");
        return;
    }
    m_anchorView = view.weak_from_this();
    m_anchorRect = rect;
    m_lastAnchorInWindow = view.convertRectToView(rect, nullptr);
    // Zero, or bits outside the four directions alone, become any direction; a mask with at least
    // one real direction is kept as given.
    m_permitted
        = (permittedArrowDirections & PopoverArrowDirectionAny) ? permittedArrowDirections : PopoverArrowDirectionAny;

    std::shared_ptr<PopoverView> shown = m_popoverView.lock();
    if (shown && !m_dismissing) {
        // Already up: it moves.
        if (shown->window() != window) window->addSubview(shown);
        shown->setNeedsLayout();
        shown->layoutIfNeeded();
        return;
    }
    if (shown) {
        // A dismissal still fading: it ends now, without the delegate.
        cancelAnimation();
        finishDismissing(false);
    }
    m_dismissing = false;
    shown = std::make_shared<PopoverView>(shared_from_this(), window->bounds());
    // Recorded before the view enters the window, because layout comes back through
    // anchorInWindow, which looks the view up here. The reference is weak: the view owns this
    // controller, and a strong one would make a cycle.
    m_popoverView = shown;
    window->addSubview(shown);
    if (m_content) {
        // Loaded (and in the window) before it hears that it will appear.
        shown->frameView().container().addSubview(m_content->viewRef());
        m_content->beginAppearanceTransition(true, animated);
    }
    shown->layoutIfNeeded();
    if (!animated || !Animation::areAnimationsEnabled()) {
        finishPresenting();
        return;
    }
    shown->setAlpha(0);
    // The animation is held by this controller, so its callbacks take a weak reference to avoid
    // keeping the controller alive.
    std::weak_ptr<PopoverController> weak = weak_from_this();
    m_animation = Animation::start(
        kAnimationDuration, AnimationCurve::EaseOut,
        [weak](double fraction) {
            if (auto self = weak.lock())
                if (auto view = self->m_popoverView.lock()) view->setAlpha(fraction);
        },
        [weak](bool finished) {
            if (auto self = weak.lock(); self && finished) self->finishPresenting();
        });
}

void PopoverController::finishPresenting()
{
    // Must be cleared: dismiss takes a remaining animation to mean that the presentation has not
    // finished.
    m_animation.reset();
    if (const std::shared_ptr<PopoverView> shown = m_popoverView.lock()) shown->setAlpha(1);
    if (m_content) m_content->endAppearanceTransition();
}

void PopoverController::dismissPopoverAnimated(bool animated)
{
    dismiss(animated, false);
}

void PopoverController::dismissByTouchOutside()
{
    dismiss(true, true);
}

void PopoverController::dismiss(bool animated, bool tellDelegate)
{
    const std::shared_ptr<PopoverView> shown = m_popoverView.lock();
    if (!shown) return;
    // The first dismissal's choice about telling the delegate stands; the second call can only
    // hurry it.
    if (m_dismissing) {
        // Asked again while fading: a plain dismissal ends it at once.
        if (!animated && m_animation) m_animation->finish();
        return;
    }
    // Held to the end: the view's reference may be the last one.
    const std::shared_ptr<PopoverController> self = shared_from_this();
    // Read before cancelAnimation clears the member. The cut-short presentation has an open
    // appearance transition, which has to be ended before the opposite one begins.
    const bool presenting = m_animation != nullptr;
    cancelAnimation();
    if (presenting && m_content) m_content->endAppearanceTransition();
    m_dismissing = true;
    if (m_content) m_content->beginAppearanceTransition(false, animated);
    if (!animated || !Animation::areAnimationsEnabled()) {
        finishDismissing(tellDelegate);
        return;
    }
    // The fade starts from the present opacity, so an interrupted presentation does not jump. From
    // 0.4, half way through gives 0.4 × (1 - 0.5) = 0.2.
    const double from = shown->alpha();
    std::weak_ptr<PopoverController> weak = self;
    m_animation = Animation::start(
        kAnimationDuration, AnimationCurve::EaseInOut,
        [weak, from](double fraction) {
            if (auto alive = weak.lock())
                if (auto view = alive->m_popoverView.lock()) view->setAlpha(from * (1 - fraction));
        },
        [weak, tellDelegate](bool finished) {
            if (auto alive = weak.lock(); alive && finished) alive->finishDismissing(tellDelegate);
        });
}

void PopoverController::finishDismissing(bool tellDelegate)
{
    const std::shared_ptr<PopoverController> self = shared_from_this();
    m_animation.reset();
    const std::shared_ptr<PopoverView> shown = m_popoverView.lock();
    // The state is reset before the views come out, so code called from here on finds the popover
    // not shown.
    m_popoverView.reset();
    m_dismissing = false;
    if (m_content && m_content->isViewLoaded()) m_content->view().removeFromSuperview();
    if (shown) {
        shown->removeFromSuperview();
        shown->releaseController();
    }
    if (m_content) m_content->endAppearanceTransition();
    if (!tellDelegate) return;
    // Told last, when nothing of this presentation remains, so the delegate can present the
    // popover again from within the call.
    if (const std::shared_ptr<PopoverControllerDelegate> delegate = m_delegate.lock())
        delegate->popoverControllerDidDismissPopover(*this);
}

} // namespace lumentra::ui
