/*
 * Derives screen sizes in points from the device idiom and orientation, and holds the display
 * scale.
 */
#include "ui/Device.h"

namespace lumentra::ui {

Device& Device::currentDevice()
{
    static Device* device = new Device;
    return *device;
}

gfx::Size Device::screenSize() const
{
    return userInterfaceIdiom() == UserInterfaceIdiom::Pad ? gfx::Size(768, 1024) : gfx::Size(320, 480);
}

gfx::Size Device::orientedScreenSize() const
{
    const gfx::Size upright = screenSize();
    // A Pad in landscape swaps 768 by 1024 into 1024 by 768.
    return isLandscape(orientation()) ? gfx::Size(upright.height, upright.width) : upright;
}

void Device::setScale(double scale)
{
    // Anything but exactly 2 is stored as 1, so 3 gives 1.
    m_scale.store(scale == 2 ? 2.0 : 1.0);
}

} // namespace lumentra::ui
