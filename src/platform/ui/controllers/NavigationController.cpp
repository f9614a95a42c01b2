/*
 * Keeps a stack of controllers and slides between their views under a navigation bar. A push or
 * pop finishes whatever is moving, edits m_stack, lets updateBar read its last two entries and
 * hands the views to transition, which works at once or through m_transition. Replacing the stack
 * takes the same path unless the top controller stays. contentFrame derives the top view's place
 * from the bar, so the bar is placed before it is asked. A controller's m_parent marks it as held:
 * adopt sets it, and it is cleared once the controller has left.
 */
#include "ui/controllers/NavigationController.h"

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"
#include "ui/core/Animation.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/NavigationItem.h"
#include "ui/core/View.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

namespace {

constexpr double kTransitionDuration = 0.35;
constexpr double kBarHideDuration = 0.2;

} // namespace

// The navigation controller's own view: it lays out the bar and the top view whenever its size changes.
class NavigationContainerView : public View {
public:
    using View::View;
    void layoutSubviews() override
    {
        if (auto* navigation = dynamic_cast<NavigationController*>(viewController())) navigation->layoutContent();
    }
};

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : m_bar(std::make_shared<NavigationBar>())
{
    m_bar->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    m_bar->setBackAction([this] { popViewControllerAnimated(true); });
    if (root) pushViewController(std::move(root), false);
}

NavigationController::~NavigationController()
{
    // Both animations' closures hold a bare `this`, so they are cancelled before the members go.
    // The bar and the controllers are shared and may outlive this object, hence their links back
    // are cut too.
    for (auto* animation : { &m_transition, &m_barAnimation })
        if (*animation) (*animation)->cancel();
    m_bar->setBackAction(nullptr);
    for (const auto& controller : m_stack) controller->m_parent = nullptr;
}

ViewController* NavigationController::topViewController() const
{
    return m_stack.empty() ? nullptr : m_stack.back().get();
}

ViewController* NavigationController::visibleViewController() const
{
    ViewController* top = topViewController();
    if (top && top->modalViewController()) return top->modalViewController().get();
    return top;
}

NavigationBar& NavigationController::navigationBar()
{
    return *m_bar;
}

bool NavigationController::isTransitioning() const
{
    return (m_transition && m_transition->isRunning()) || (m_barAnimation && m_barAnimation->isRunning());
}

void NavigationController::loadView()
{
    const gfx::Size screen = Device::currentDevice().orientedScreenSize();
    auto container = std::make_shared<NavigationContainerView>(
        gfx::Rect(0, Window::kStatusBarHeight, screen.width, screen.height - Window::kStatusBarHeight));
    container->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    setView(container);
    if (ViewController* top = topViewController()) {
        std::shared_ptr<View> topView = top->viewRef();
        topView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        container->addSubview(topView);
    }
    // Added last so that the bar lies in front of the top view, the order transition keeps with
    // insertSubviewBelow.
    container->addSubview(m_bar);
    layoutContent();
}

gfx::Rect NavigationController::contentFrame() const
{
    const gfx::Rect bounds = m_view ? m_view->bounds() : gfx::Rect();
    // The content starts at the bar's lower edge, or at 0 when the bar is hidden or lies wholly
    // above the view.
    const double top = m_bar->isHidden() ? 0 : std::max(0.0, m_bar->frame().maxY());
    return { 0, top, bounds.width(), std::max(0.0, bounds.height() - top) };
}

void NavigationController::layoutContent()
{
    if (!m_view) return;
    const gfx::Rect bounds = m_view->bounds();
    const double height = NavigationBar::preferredHeight();
    const bool barMoving = m_barAnimation && m_barAnimation->isRunning();
    // While the bar slides, its y belongs to the animation and only width and height are renewed.
    // Otherwise it rests at 0, or at -height when hidden, which is where a later reveal starts.
    if (!barMoving)
        m_bar->setFrame({ 0, m_barHidden ? -height : 0, bounds.width(), height });
    else
        m_bar->setFrame({ 0, m_bar->frame().y(), bounds.width(), height });
    m_bar->setHidden(m_barHidden && !barMoving);
    const bool moving = m_transition && m_transition->isRunning();
    // During a push or pop the animation sets the top view's frame, so it is left alone here.
    if (ViewController* top = topViewController(); top && !moving && top->isViewLoaded())
        top->view().setFrame(contentFrame());
}

void NavigationController::updateBar()
{
    std::shared_ptr<NavigationItem> top = m_stack.empty() ? nullptr : m_stack.back()->navigationItemRef();
    // With fewer than two controllers there is no back item; for [A, B, C] the bar gets C's item
    // and B's.
    std::shared_ptr<NavigationItem> back
        = m_stack.size() < 2 ? nullptr : m_stack[m_stack.size() - 2]->navigationItemRef();
    m_bar->setItems(std::move(top), std::move(back));
}

void NavigationController::finishTransitions()
{
    for (auto* animation : { &m_transition, &m_barAnimation })
        if (*animation && (*animation)->isRunning()) (*animation)->finish();
}

void NavigationController::adopt(const std::shared_ptr<ViewController>& controller)
{
    controller->m_parent = this;
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    // The m_parent test also turns away a controller already in this stack, since adopt set it. A
    // popped controller keeps its parent until its slide ends.
    if (!controller || controller.get() == this || controller->m_parent || controller->m_presenting) {
        fnd::log(fnd::LogLevel::Error, "A controller held elsewhere cannot be pushed");
        return;
    }
    finishTransitions();
    std::shared_ptr<ViewController> from = m_stack.empty() ? nullptr : m_stack.back();
    adopt(controller);
    m_stack.push_back(controller);
    updateBar();
    transition(from, controller, Direction::Push, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    if (m_stack.size() < 2) return nullptr;
    finishTransitions();
    std::shared_ptr<ViewController> popped = m_stack.back();
    m_stack.pop_back();
    updateBar();
    transition(popped, m_stack.back(), Direction::Pop, animated, { popped });
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const ViewController* controller, bool animated)
{
    auto it = std::find_if(m_stack.begin(), m_stack.end(), [&](const auto& c) { return c.get() == controller; });
    if (it == m_stack.end() || it + 1 == m_stack.end()) return {};
    finishTransitions();
    // Copied before the erase, bottom first: popping [A, B, C, D] to B gives {C, D}, and the one
    // slide goes from D straight to B.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, m_stack.end());
    std::shared_ptr<ViewController> from = m_stack.back();
    m_stack.erase(it + 1, m_stack.end());
    updateBar();
    transition(from, m_stack.back(), Direction::Pop, animated, popped);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (m_stack.empty()) return {};
    return popToViewController(m_stack.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers)
{
    finishTransitions();
    // Controllers of the present stack pass although their parent is set; others that are held or
    // presented are dropped. This has to read m_stack before it is replaced below.
    std::erase_if(controllers, [&](const auto& c) {
        const bool ours = std::find(m_stack.begin(), m_stack.end(), c) != m_stack.end();
        return !c || c.get() == this || (!ours && (c->m_parent || c->m_presenting));
    });
    std::vector<std::shared_ptr<ViewController>> released;
    for (const auto& old : m_stack)
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) released.push_back(old);
    std::shared_ptr<ViewController> from = m_stack.empty() ? nullptr : m_stack.back();
    m_stack = std::move(controllers);
    for (const auto& controller : m_stack) adopt(controller);
    updateBar();
    std::shared_ptr<ViewController> to = m_stack.empty() ? nullptr : m_stack.back();
    // With the same top no view moves and transition is skipped, so the parent links it would have
    // cleared are cleared here. Replacing [A, B] by [C, B] ends here with A released.
    if (from == to) {
        for (const auto& controller : released) controller->m_parent = nullptr;
        return;
    }
    transition(from, to, Direction::Push, false, std::move(released));
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
    const std::shared_ptr<ViewController>& to, Direction direction, bool animated,
    std::vector<std::shared_ptr<ViewController>> released)
{
    if (!m_view) {
        // The views meet when this view loads.
        for (const auto& controller : released) controller->m_parent = nullptr;
        return;
    }
    // Taken once and captured, so each begin call below gets its end call even if m_appearance
    // changes during the slide.
    const bool onScreen = m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing;
    const bool shows = to && to != from;
    if (auto delegate = m_delegate.lock(); delegate && shows) {
        delegate->navigationControllerWillShowViewController(*this, *to, animated);
    }
    std::shared_ptr<View> toView = to ? to->viewRef() : nullptr;
    if (onScreen) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    const gfx::Rect content = contentFrame();
    if (toView) {
        toView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        toView->setFrame(content);
        m_view->insertSubviewBelow(toView, m_bar.get());
    }
    // Ends both the immediate and the animated move. The captured pointers keep the controllers
    // alive through the slide, and the old view is taken out only if it still lies in this view.
    auto complete = [this, from, to, released, onScreen, shows, animated](bool) {
        if (from && from != to && from->isViewLoaded() && from->view().superview() == m_view.get())
            from->view().removeFromSuperview();
        for (const auto& controller : released) controller->m_parent = nullptr;
        layoutContent();
        if (onScreen) {
            if (from) from->endAppearanceTransition();
            if (to) to->endAppearanceTransition();
        }
        if (auto delegate = m_delegate.lock(); delegate && shows) {
            delegate->navigationControllerDidShowViewController(*this, *to, animated);
        }
    };
    std::shared_ptr<View> fromView = from && from->isViewLoaded() ? from->viewRef() : nullptr;
    // A slide needs this controller on screen, two views and animations switched on; otherwise the
    // end state is reached within this call.
    if (!onScreen || !animated || !Animation::areAnimationsEnabled() || !fromView || !toView) {
        complete(true);
        return;
    }
    const double width = content.width();
    // A push moves both views left, a pop moves both right. With a width of 320 at fraction 0.25,
    // a push has the new view at x = 240 and the old one at -80; a pop has them at -240 and 80.
    const double sign = direction == Direction::Push ? 1 : -1;
    m_transition = Animation::start(
        kTransitionDuration, AnimationCurve::EaseInOut,
        [fromView, toView, content, width, sign](double fraction) {
            toView->setFrame(content.offsetBy(std::round(sign * width * (1 - fraction)), 0));
            fromView->setFrame(content.offsetBy(std::round(-sign * width * fraction), 0));
        },
        complete);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (hidden == m_barHidden) return;
    // Ended while m_barHidden still has its old value, which the closing layoutContent reads.
    if (m_barAnimation && m_barAnimation->isRunning()) m_barAnimation->finish();
    m_barHidden = hidden;
    if (!m_view || !animated || !Animation::areAnimationsEnabled()) {
        layoutContent();
        return;
    }
    const double height = NavigationBar::preferredHeight();
    const double from = m_bar->frame().y(), to = hidden ? -height : 0;
    // Made visible first even for a reveal: contentFrame counts a hidden bar as no bar, so the
    // content would not follow it.
    m_bar->setHidden(false);
    m_barAnimation = Animation::start(
        kBarHideDuration, AnimationCurve::EaseInOut,
        [this, from, to](double fraction) {
            // Width and height are read at each step, so a size set by layoutContent during the
            // slide is kept. Hiding a 40-point bar gives y = -10 at fraction 0.25, and the content
            // then starts at 30.
            m_bar->setFrame(
                { 0, std::round(from + (to - from) * fraction), m_bar->frame().width(), m_bar->frame().height() });
            if (ViewController* top = topViewController(); top && top->isViewLoaded())
                top->view().setFrame(contentFrame());
        },
        [this](bool) { layoutContent(); });
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    if (ViewController* top = topViewController()) return top->shouldAutorotateToInterfaceOrientation(orientation);
    return ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

} // namespace lumentra::ui
