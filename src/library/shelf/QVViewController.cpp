/*
 * Calls one layout hook at two moments, so a subclass that overrides
 * setNeedsLayoutToInterfaceOrientation has its frames set on appearing, even after a turn made
 * while it was hidden, and on each rotation.
 */
#include "library/shelf/QVViewController.h"

#include "ui/core/Device.h"
#include "ui/core/ViewAnimation.h"

namespace lumentra {

void QVViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    setNeedsLayoutToInterfaceOrientation(ui::Device::currentDevice().orientation());
}

void QVViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration)
{
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    // The hook runs inside the animation block, so the frames it sets move gradually. It gets the
    // orientation being turned to.
    ui::ViewAnimation::animate(kRelayoutDuration, [&] { setNeedsLayoutToInterfaceOrientation(orientation); });
}

bool QVViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    return true;
}

void QVViewController::setNeedsLayoutToInterfaceOrientation(ui::InterfaceOrientation) { }

} // namespace lumentra
