/*
 * Turns one window's interface to a new orientation. It follows the controllers on show from the
 * root down, lets the last one refuse, then tells those on screen before and after the device
 * profile and the window change.
 */
#include "ui/core/InterfaceRotation.h"

#include "foundation/NotificationCenter.h"
#include "ui/core/Application.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/controllers/ViewController.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

std::vector<std::shared_ptr<ViewController>> InterfaceRotation::visibleControllers(const Window& window)
{
    std::vector<std::shared_ptr<ViewController>> road;
    std::shared_ptr<ViewController> controller = window.rootViewController();
    while (controller) {
        road.push_back(controller);
        // A presented controller comes before a child: when there are both, the child is left out
        // of the road.
        if (auto presented = controller->modalViewController()) {
            controller = std::move(presented);
        } else if (ViewController* child = controller->visibleChildViewController()) {
            controller = child->shared_from_this();
        } else {
            break;
        }
    }
    return road;
}

ViewController* InterfaceRotation::topViewController(const Window& window)
{
    const auto road = visibleControllers(window);
    return road.empty() ? nullptr : road.back().get();
}

double InterfaceRotation::durationFor(InterfaceOrientation from, InterfaceOrientation to)
{
    // A half turn, such as landscape left to landscape right, takes 0.6; a quarter turn, portrait
    // to landscape, takes 0.3.
    return isLandscape(from) == isLandscape(to) ? 0.6 : 0.3;
}

bool InterfaceRotation::rotate(Window& window, InterfaceOrientation orientation)
{
    const InterfaceOrientation from = Device::currentDevice().orientation();
    if (orientation == from) return true;
    const auto road = visibleControllers(window);
    // Only the last controller is asked, and before anything is posted or changed, so a refusal
    // leaves no trace. With no controllers the turn goes ahead.
    if (!road.empty() && !road.back()->shouldAutorotateToInterfaceOrientation(orientation)) return false;
    // Those on screen now; the rest catch up when they appear.
    std::vector<std::shared_ptr<ViewController>> told;
    // Chosen once and held by shared pointers, so the same controllers get all three calls even if
    // a callback changes what is on show.
    for (const auto& controller : road)
        if (controller->isViewLoaded() && controller->view().window() == &window) told.push_back(controller);
    const double duration = durationFor(from, orientation);
    fnd::NotificationCenter::defaultCenter().post(
        UIApplicationWillChangeStatusBarOrientationNotification, &Application::sharedApplication());
    // Runs before the profile changes, so a controller that asks the device here still reads the
    // old orientation.
    for (const auto& controller : told) controller->willRotateToInterfaceOrientation(orientation, duration);
    fnd::setDeviceOrientation(orientation);
    fnd::NotificationCenter::defaultCenter().post(UIDeviceOrientationDidChangeNotification, &Device::currentDevice());
    window.followDevice();
    window.layoutIfNeeded();
    for (const auto& controller : told) {
        controller->m_interfaceOrientation = orientation;
        controller->willAnimateRotationToInterfaceOrientation(orientation, duration);
    }
    for (const auto& controller : told) controller->didRotateFromInterfaceOrientation(from);
    return true;
}

} // namespace lumentra::ui
