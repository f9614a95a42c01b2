/*
 * Shows two controllers' views side by side, or the detail alone, by the device's kind and
 * orientation. layoutPanes decides: it compares showsBothPanes with m_masterShown, calls
 * showMaster or hideMaster when they differ, then sets the frames. hideMaster makes the bar button
 * whose action opens the master in m_popover; showMaster withdraws the button and empties the
 * popover. The appearance and rotation methods pass their calls to the master only while
 * masterOnScreen holds.
 */
#include "ui/controllers/SplitViewController.h"

#include <algorithm>
#include <utility>

#include "foundation/Log.h"
#include "ui/controllers/SplitViewControllerDelegate.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/core/View.h"
#include "ui/core/Window.h"
#include "ui/presentation/PopoverController.h"

namespace lumentra::ui {

namespace {
// What shows through the divider between the panes.
constexpr gfx::Color kDividerColor { 0.13, 0.13, 0.13 };
} // namespace

// The split view's own view: it places the panes whenever its size changes.
class SplitContainerView : public View {
public:
    using View::View;
    void layoutSubviews() override
    {
        if (auto* split = dynamic_cast<SplitViewController*>(viewController())) split->layoutPanes();
    }
};

SplitViewController::SplitViewController() = default;

SplitViewController::~SplitViewController()
{
    if (m_popover) m_popover->dismissPopoverAnimated(false);
    for (const auto& controller : m_controllers) controller->m_parent = nullptr;
}

void SplitViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers)
{
    const bool usable = controllers.size() == 2 && controllers[0] && controllers[1] && controllers[0] != controllers[1]
        && std::all_of(controllers.begin(), controllers.end(), [&](const auto& c) {
               // Controllers already here are allowed, so the same two may be passed in swapped
               // order. A refused call changes nothing.
               const bool ours = std::find(m_controllers.begin(), m_controllers.end(), c) != m_controllers.end();
               return c.get() != this && (ours || (!c->m_parent && !c->m_presenting));
           });
    if (!usable) {
        fnd::log(fnd::LogLevel::Error, "A split view takes two controllers that no other container holds");
        return;
    }
    for (const auto& old : m_controllers) {
        if (old->isViewLoaded() && old->view().superview() == m_view.get()) old->view().removeFromSuperview();
        old->m_parent = nullptr;
    }
    m_controllers = std::move(controllers);
    // A controller kept from the old pair lost its parent in the loop above and gets it back here.
    for (const auto& controller : m_controllers) controller->m_parent = this;
    m_masterShown = false;
    // Makes layoutPanes place the new pair even if m_masterShown already fits. On an upright
    // device both compared values are false, and without this the delegate would get no button for
    // the new master.
    m_placed = false;
    m_barButtonItem.reset();
    if (m_popover) m_popover->dismissPopoverAnimated(false);
    m_popover.reset();
    if (m_view) {
        m_view->addSubview(detail()->viewRef());
        layoutPanes();
    }
}

PopoverController& SplitViewController::popoverController()
{
    // Made without content; showMasterInPopover puts the master in. setViewControllers drops this
    // popover, so ask for the reference anew after it.
    if (!m_popover) m_popover = PopoverController::initWithContentViewController(nullptr);
    return *m_popover;
}

void SplitViewController::loadView()
{
    const gfx::Size screen = Device::currentDevice().orientedScreenSize();
    auto container = std::make_shared<SplitContainerView>(
        gfx::Rect(0, Window::kStatusBarHeight, screen.width, screen.height - Window::kStatusBarHeight));
    container->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    container->setBackgroundColor(kDividerColor);
    setView(container);
    if (ViewController* shown = detail()) container->addSubview(shown->viewRef());
    layoutPanes();
}

bool SplitViewController::showsBothPanes()
{
    const Device& device = Device::currentDevice();
    return device.isPad() && isLandscape(device.orientation());
}

bool SplitViewController::masterOnScreen() const
{
    return m_masterShown && master() && master()->isViewLoaded() && master()->view().superview() == m_view.get();
}

void SplitViewController::layoutPanes()
{
    if (!m_view || m_controllers.empty()) return;
    const bool both = showsBothPanes();
    if (!m_placed || both != m_masterShown) {
        m_placed = true;
        both ? showMaster() : hideMaster();
    }
    const gfx::Rect bounds = m_view->bounds();
    // Read after the move above, which may have changed m_masterShown. With bounds 1024 wide and
    // the master shown, the detail starts at 320 + 1 = 321 and is 703 wide; with the master hidden
    // it starts at 0.
    const double detailX = m_masterShown ? kMasterWidth + kDividerWidth : 0;
    if (m_masterShown) master()->view().setFrame({ 0, 0, kMasterWidth, bounds.height() });
    detail()->view().setFrame({ detailX, 0, std::max(0.0, bounds.width() - detailX), bounds.height() });
}

void SplitViewController::hideMaster()
{
    ViewController& shown = *master();
    // Noted before the removal, after which masterOnScreen is false. A master that never had its
    // pane gets no appearance calls, yet its button is still made and handed over.
    const bool onScreen = masterOnScreen();
    const bool appeared = m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing;
    if (onScreen && appeared) shown.beginAppearanceTransition(false, false);
    if (onScreen) shown.view().removeFromSuperview();
    if (onScreen && appeared) shown.endAppearanceTransition();
    m_masterShown = false;
    // The delegate may keep the button longer than this object lives, and m_barButtonItem holds it
    // too, so a strong pointer in its action would form a cycle. shared_from_this needs the split
    // view to be owned by a shared_ptr.
    std::weak_ptr<SplitViewController> weak = std::static_pointer_cast<SplitViewController>(shared_from_this());
    // An untitled master borrows the title of its visible child, such as a navigation controller's
    // top controller.
    const std::string& title = shown.title().empty() && shown.visibleChildViewController()
        ? shown.visibleChildViewController()->title()
        : shown.title();
    m_barButtonItem = std::make_shared<BarButtonItem>(title, BarButtonItemStyle::Bordered, [weak](BarButtonItem&) {
        if (auto split = weak.lock()) split->showMasterInPopover();
    });
    if (auto delegate = m_delegate.lock())
        delegate->splitViewControllerWillHideViewController(*this, shown, m_barButtonItem, popoverController());
}

void SplitViewController::showMaster()
{
    ViewController& shown = *master();
    // The popover lets go of the master before its view goes into the pane.
    if (m_popover) {
        m_popover->dismissPopoverAnimated(false);
        m_popover->setContentViewController(nullptr);
    }
    // The member is already null when the delegate hears, while `item` keeps the button alive for
    // the call. Without an earlier hide there is no item and no call.
    if (std::shared_ptr<BarButtonItem> item = std::exchange(m_barButtonItem, nullptr)) {
        if (auto delegate = m_delegate.lock()) delegate->splitViewControllerWillShowViewController(*this, shown, item);
    }
    const bool appeared = m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing;
    std::shared_ptr<View> masterView = shown.viewRef();
    masterView->setAutoresizingMask(ViewAutoresizingFlexibleHeight);
    if (appeared) shown.beginAppearanceTransition(true, false);
    m_view->insertSubview(masterView, 0);
    m_masterShown = true;
    if (appeared) shown.endAppearanceTransition();
}

void SplitViewController::showMasterInPopover()
{
    if (m_masterShown || !m_view || !m_view->window()) return;
    PopoverController& popover = popoverController();
    // A second tap closes the popover instead of presenting it again.
    if (popover.isPopoverVisible()) {
        popover.dismissPopoverAnimated(true);
        return;
    }
    popover.setContentViewController(m_controllers[0]);
    // The anchor is an area 80 (320 / 4) by 44 points at the view's top left corner, not the
    // button itself.
    popover.presentPopoverFromRect({ 0, 0, kMasterWidth / 4, 44 }, *m_view, PopoverArrowDirectionUp, true);
}

void SplitViewController::viewWillAppear(bool animated)
{
    if (masterOnScreen()) master()->beginAppearanceTransition(true, animated);
}

void SplitViewController::viewDidAppear(bool)
{
    if (masterOnScreen()) master()->endAppearanceTransition();
}

void SplitViewController::viewWillDisappear(bool animated)
{
    if (masterOnScreen()) master()->beginAppearanceTransition(false, animated);
    // The popover is presented from this view, so it goes when the view does.
    if (m_popover) m_popover->dismissPopoverAnimated(false);
}

void SplitViewController::viewDidDisappear(bool)
{
    if (masterOnScreen()) master()->endAppearanceTransition();
}

bool SplitViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    if (m_controllers.empty()) return ViewController::shouldAutorotateToInterfaceOrientation(orientation);
    return master()->shouldAutorotateToInterfaceOrientation(orientation)
        && detail()->shouldAutorotateToInterfaceOrientation(orientation);
}

// The detail hears of a rotation as the visible child; the master only through here, while it has its pane.
void SplitViewController::willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    if (m_popover) m_popover->dismissPopoverAnimated(false);
    if (masterOnScreen()) master()->willRotateToInterfaceOrientation(orientation, duration);
}

void SplitViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    if (masterOnScreen()) {
        // Set first so that the master already has the new orientation when its own method runs.
        master()->m_interfaceOrientation = orientation;
        master()->willAnimateRotationToInterfaceOrientation(orientation, duration);
    }
}

void SplitViewController::didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation)
{
    if (masterOnScreen()) master()->didRotateFromInterfaceOrientation(fromOrientation);
}

} // namespace lumentra::ui
