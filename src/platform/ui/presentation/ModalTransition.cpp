/*
 * Brings a presented controller's view onto a window and takes it off again, by a slide, a flip or
 * at once, pairing the begin and end appearance calls around the move. present() leads to
 * finishPresenting(), which takes a covered view out of the window; dismiss() puts that view back
 * before the move, and finishDismissing() releases this object. A dismissal is accepted only in
 * the Presented state. The presenter owns this object through m_modal, while the animation
 * callbacks hold a bare this, so an animation must not outlive it.
 */
#include "ui/presentation/ModalTransition.h"

#include <cmath>

#include "foundation/Log.h"
#include "ui/core/Animation.h"
#include "ui/core/Layer.h"
#include "ui/core/View.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

namespace {

constexpr double kDuration = 0.35;
constexpr double kDimmingAlpha = 0.4;
constexpr gfx::Size kFormSheetSize { 540, 620 };
constexpr double kPageSheetWidth = 768;
constexpr double kSheetCornerRadius = 6;
constexpr gfx::Color kFlipBack { 0.33, 0.35, 0.39, 1 };

// The masks repeat frameFor() for a window that changes size: a form sheet keeps its size between
// flexible margins, a page sheet also stretches in height, and the rest fill the window.
uint32_t maskFor(ModalPresentationStyle style)
{
    switch (style) {
    case ModalPresentationStyle::FormSheet:
        return ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin
            | ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin;
    case ModalPresentationStyle::PageSheet:
        return ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin
            | ViewAutoresizingFlexibleHeight;
    default:
        return ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight;
    }
}

} // namespace

// The style is read through m_presented because the parameter has been moved from by then, which
// needs m_presented declared before m_style. It is fixed here; a later change on the controller
// has no effect on this transition.
ModalTransition::ModalTransition(ViewController& presenter, std::shared_ptr<ViewController> presented, Window& window)
    : m_presenter(presenter)
    , m_presented(std::move(presented))
    , m_window(window.weak_from_this())
    , m_style(effectiveStyle(m_presented->modalPresentationStyle()))
{
}

ModalTransition::~ModalTransition()
{
    // The callbacks capture this, so the animation is cancelled before the members go.
    if (m_animation) m_animation->cancel();
}

// Sheets exist only on a Pad; elsewhere, and for the other styles, the result is FullScreen.
// frameFor() applies it again, so it accepts a style that has not been resolved.
ModalPresentationStyle ModalTransition::effectiveStyle(ModalPresentationStyle style)
{
    if (Device::currentDevice().userInterfaceIdiom() != UserInterfaceIdiom::Pad)
        return ModalPresentationStyle::FullScreen;
    if (style == ModalPresentationStyle::FormSheet || style == ModalPresentationStyle::PageSheet) return style;
    return ModalPresentationStyle::FullScreen;
}

gfx::Rect ModalTransition::frameFor(ModalPresentationStyle style, const Window& window)
{
    const gfx::Rect screen = window.bounds();
    const gfx::Rect application = window.applicationFrame();
    switch (effectiveStyle(style)) {
    case ModalPresentationStyle::FormSheet:
        // In a window of 768 by 1024 the form sheet lands at 114, 202.
        return { std::round((screen.width() - kFormSheetSize.width) / 2),
            std::round((screen.height() - kFormSheetSize.height) / 2), kFormSheetSize.width, kFormSheetSize.height };
    case ModalPresentationStyle::PageSheet: {
        const double width = std::min(kPageSheetWidth, application.width());
        return { std::round((application.width() - width) / 2), application.y(), width, application.height() };
    }
    default:
        return application;
    }
}

Window* ModalTransition::window() const
{
    // The constructor takes a Window, which makes the downcast valid. The result is null once the
    // window is gone, and it does not keep the window alive.
    return static_cast<Window*>(m_window.lock().get());
}

// The window has to be alive here, as it is used unchecked. The dimming view is added before the
// presented view and so lies beneath it.
void ModalTransition::present(bool animated)
{
    Window* window = this->window();
    m_presented->m_presenting = &m_presenter;
    const std::shared_ptr<View> view = m_presented->viewRef();
    const gfx::Rect target = frameFor(m_style, *window);
    view->setFrame(target);
    view->setAutoresizingMask(maskFor(m_style));
    if (m_style != ModalPresentationStyle::FullScreen) {
        if (m_style == ModalPresentationStyle::FormSheet) {
            view->layer().setCornerRadius(kSheetCornerRadius);
            view->setClipsToBounds(true);
        }
        m_dimmingView = std::make_shared<View>(window->bounds());
        m_dimmingView->setBackgroundColor(gfx::Color::blackColor().withAlpha(kDimmingAlpha));
        m_dimmingView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        window->addSubview(m_dimmingView);
    } else {
        // Only a full-screen presentation covers the presenter. Under a sheet it stays in view, so
        // m_covered stays null and gets no appearance calls.
        m_covered = m_presenter.containerRoot();
    }
    window->addSubview(view);

    m_presented->beginAppearanceTransition(true, animated);
    if (m_covered) m_covered->beginAppearanceTransition(false, animated);
    m_state = State::Presenting;
    // The distance that puts the view's top at the window's bottom edge: for a form sheet at 202
    // in a window 1024 high it is 822, so the slide starts at 1024 and ends at 202.
    const double rise = window->bounds().height() - target.y();
    if (!animated || !Animation::areAnimationsEnabled()) {
        finishPresenting();
        return;
    }
    if (m_dimmingView) m_dimmingView->setAlpha(0);
    if (m_presented->modalTransitionStyle() == ModalTransitionStyle::FlipHorizontal) {
        flip(true, [this] { finishPresenting(); });
        return;
    }
    m_animation = Animation::start(
        kDuration, AnimationCurve::EaseOut,
        [this, view, target, rise](double fraction) {
            view->setFrame(target.offsetBy(0, std::round(rise * (1 - fraction))));
            if (m_dimmingView) m_dimmingView->setAlpha(fraction);
        },
        [this](bool finished) {
            if (finished) finishPresenting();
        });
}

void ModalTransition::finishPresenting()
{
    m_animation.reset();
    m_state = State::Presented;
    if (m_dimmingView) m_dimmingView->setAlpha(1);
    Window* window = this->window();
    // The window may have turned meanwhile.
    if (window) m_presented->view().setFrame(frameFor(m_style, *window));
    if (m_covered) {
        // The covered view stays in the window until the move is over, since it shows behind the
        // moving view. The reference kept here lets dismiss() put it back.
        m_coveredView = m_covered->viewRef();
        m_coveredView->removeFromSuperview();
        m_covered->endAppearanceTransition();
    }
    m_presented->endAppearanceTransition();
}

void ModalTransition::dismiss(bool animated)
{
    if (m_state != State::Presented) {
        fnd::log(fnd::LogLevel::Warning, "A dismissal asked for while the presentation moves is ignored");
        return;
    }
    Window* window = this->window();
    // What the presented controller presents in turn goes first, at once.
    if (ModalTransition* above = m_presented->m_modal.get()) {
        // Finishing the upper animation settles its state, because dismiss() would ignore one that
        // still moves. If that was a dismissal, finishDismissing() has emptied m_modal, hence the
        // second look at it.
        if (above->m_animation) above->m_animation->finish();
        if (m_presented->m_modal) m_presented->m_modal->dismiss(false);
    }
    m_state = State::Dismissing;
    const std::shared_ptr<View> view = m_presented->viewRef();
    if (m_coveredView && window) {
        window->insertSubviewBelow(m_coveredView, m_dimmingView ? m_dimmingView.get() : view.get());
        // The window may have changed size while this view was out of it, so its frame is worked
        // out anew: by its own modal's style if it was presented itself, otherwise as the
        // application frame.
        const ViewController* coveredPresenter = m_covered->m_presenting;
        m_coveredView->setFrame(coveredPresenter && coveredPresenter->m_modal
                ? frameFor(coveredPresenter->m_modal->m_style, *window)
                : window->applicationFrame());
    }
    m_presented->beginAppearanceTransition(false, animated);
    if (m_covered) m_covered->beginAppearanceTransition(true, animated);
    if (!animated || !Animation::areAnimationsEnabled()) {
        // Releases this object.
        finishDismissing();
        return;
    }
    if (m_presented->modalTransitionStyle() == ModalTransitionStyle::FlipHorizontal && window) {
        flip(false, [this] { finishDismissing(); });
        return;
    }
    const gfx::Rect start = view->frame();
    // Without a window the fall is 0, so the view stays where it is.
    const double fall = window ? window->bounds().height() - start.y() : 0;
    m_animation = Animation::start(
        kDuration, AnimationCurve::EaseInOut,
        [this, view, start, fall](double fraction) {
            view->setFrame(start.offsetBy(0, std::round(fall * fraction)));
            if (m_dimmingView) m_dimmingView->setAlpha(1 - fraction);
        },
        [this](bool finished) {
            if (finished) finishDismissing();
        });
}

void ModalTransition::flip(bool presenting, const std::function<void()>& done)
{
    Window* window = this->window();
    const std::shared_ptr<View> view = m_presented->viewRef();
    const gfx::Rect sheet = view->frame();
    m_flipBack = std::make_shared<View>(sheet);
    m_flipBack->setBackgroundColor(kFlipBack);
    m_flipBack->layer().setCornerRadius(view->layer().cornerRadius());
    m_flipClip = std::make_shared<View>(sheet);
    m_flipClip->setClipsToBounds(true);
    // Otherwise each change of the clip's width could resize the view through its mask; show()
    // sets both frames itself.
    m_flipClip->setAutoresizesSubviews(false);
    // The clip takes the view's place in the window's order before the view moves into it.
    window->insertSubviewAbove(m_flipClip, view.get());
    m_flipClip->addSubview(view);
    window->addSubview(m_flipBack);
    // 0 … 1: the back narrows away (presenting) and the view opens; dismissing runs the same steps backwards.
    auto show = [this, view, sheet](double t) {
        const double half = sheet.width() / 2;
        const double back = t < 0.5 ? std::round(half * (1 - 2 * t)) : 0;
        const double open = t < 0.5 ? 0 : std::round(half * (2 * t - 1));
        m_flipBack->setHidden(back <= 0);
        m_flipBack->setFrame({ sheet.midX() - back, sheet.y(), 2 * back, sheet.height() });
        m_flipClip->setFrame({ sheet.midX() - open, sheet.y(), 2 * open, sheet.height() });
        // Offsets the clip's own movement, so the view stands still while the opening widens
        // around it. For a 540-point sheet at t = 0.75, open is 135: the clip starts 135 left of
        // the middle and the view another 135 left of that, at the sheet's edge. At t = 0.25 the
        // back is 270 wide and the clip is still closed.
        view->setFrame({ open - half, 0, sheet.width(), sheet.height() });
        if (m_dimmingView) m_dimmingView->setAlpha(t);
    };
    // Sets the first step before the animation starts, so the view is not seen uncovered.
    show(presenting ? 0 : 1);
    m_animation = Animation::start(
        kDuration, AnimationCurve::EaseInOut, [show, presenting](double f) { show(presenting ? f : 1 - f); },
        [this, done](bool finished) {
            // The view goes back to the window even when the flip was cut short. This comes before
            // done(), which may release this object.
            endFlip();
            if (finished) done();
        });
}

void ModalTransition::endFlip()
{
    // Makes a second call harmless: tearDown() calls this after cancelling, whether or not a flip
    // was running.
    if (!m_flipClip) return;
    const std::shared_ptr<View> clip = std::exchange(m_flipClip, nullptr);
    const std::shared_ptr<View> back = std::exchange(m_flipBack, nullptr);
    if (Window* window = this->window(); window && m_presented && m_presented->isViewLoaded()) {
        // The view returns to the window just below the clip, keeping its place in the order,
        // before the clip is removed. Its frame was in the clip's coordinates and has to be set
        // again.
        window->insertSubviewBelow(m_presented->viewRef(), clip.get());
        m_presented->view().setFrame(frameFor(m_style, *window));
    }
    clip->removeFromSuperview();
    back->removeFromSuperview();
}

void ModalTransition::finishDismissing()
{
    // Everything is taken from this object first: releasing it is the last step here, and the calls at the
    // end may present anew.
    std::shared_ptr<ViewController> presented = std::move(m_presented);
    ViewController* covered = m_covered;
    presented->view().removeFromSuperview();
    if (m_dimmingView) m_dimmingView->removeFromSuperview();
    presented->m_presenting = nullptr;
    // Empties the presenter's m_modal before the appearance calls, so they find no transition
    // there. After reset() only the locals may be used.
    std::unique_ptr<ModalTransition> self = std::move(m_presenter.m_modal);
    self.reset();
    presented->endAppearanceTransition();
    if (covered) covered->endAppearanceTransition();
}

// Ends the presentation at once from whatever state it is in, without releasing this object or
// telling the covered controller. The flag makes further calls do nothing.
void ModalTransition::tearDown()
{
    if (m_tornDown) return;
    m_tornDown = true;
    if (m_animation) {
        std::shared_ptr<Animation> animation = std::move(m_animation);
        animation->cancel();
    }
    endFlip();
    if (!m_presented) return;
    if (m_presented->isViewLoaded()) m_presented->view().removeFromSuperview();
    if (m_dimmingView) m_dimmingView->removeFromSuperview();
    m_presented->m_presenting = nullptr;
    m_presented->beginAppearanceTransition(false, false);
    m_presented->endAppearanceTransition();
}

} // namespace lumentra::ui
