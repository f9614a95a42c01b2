#pragma once
// Turning the interface: the window's top controller (the root, down through the visible child of each
// container and each presented controller) is asked shouldAutorotateToInterfaceOrientation; when it agrees,
// every controller on that road whose view is in the window hears willRotateToInterfaceOrientation, the device
// and the window take the new orientation (the device posts UIDeviceOrientationDidChangeNotification; the views
// follow by autoresizing and are laid out), then they hear
// willAnimateRotationToInterfaceOrientation and didRotateFromInterfaceOrientation. Controllers off screen
// hear of it when they next appear. A window without a root controller simply turns. Main thread only.
#include <memory>
#include <vector>

#include "ui/core/Device.h"

namespace lumentra::ui {

class ViewController;
class Window;

class InterfaceRotation {
public:
    InterfaceRotation() = delete;

    // False, and nothing changes, when the top controller refuses. Turning to the present orientation does
    // nothing and answers true.
    static bool rotate(Window& window, InterfaceOrientation orientation);

    // The controller the user deals with now; null without a root controller.
    static ViewController* topViewController(const Window& window);
    // The road from the root to the top controller.
    static std::vector<std::shared_ptr<ViewController>> visibleControllers(const Window& window);

    // The platform's durations: 0.3 s for a quarter turn, twice that for a half turn.
    static double durationFor(InterfaceOrientation from, InterfaceOrientation to);
};

} // namespace lumentra::ui
