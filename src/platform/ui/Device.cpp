#include "ui/Device.h"

namespace lumentra::ui {

Device& Device::currentDevice()
{
    static Device* device = new Device;
    return *device;
}

} // namespace lumentra::ui
