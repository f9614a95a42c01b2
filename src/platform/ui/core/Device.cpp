/*
 * Reads both sizes from the device profile at each call, so an oriented size kept across a turn of
 * the interface goes stale.
 */
#include "ui/core/Device.h"

namespace lumentra::ui {

Device& Device::currentDevice()
{
    static Device* device = new Device;
    return *device;
}

gfx::Size Device::screenSize() const
{
    const fnd::ScreenSize size = fnd::deviceProfile().screenSize();
    return { size.width, size.height };
}

gfx::Size Device::orientedScreenSize() const
{
    const fnd::ScreenSize size = fnd::deviceProfile().orientedScreenSize();
    return { size.width, size.height };
}

} // namespace lumentra::ui
