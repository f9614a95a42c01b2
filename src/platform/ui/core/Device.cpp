#include "ui/core/Device.h"

#include <sys/utsname.h>

#include <fstream>

#include "foundation/Text.h"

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

namespace {

// VERSION_ID from an os-release file, unquoted; empty when the file or the key is missing.
std::string osReleaseVersion(const char* path)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.starts_with("VERSION_ID=")) continue;
        std::string value = fnd::trimWhitespace(line.substr(11));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

std::string Device::systemVersion() const
{
    for (const char* path : { "/etc/os-release", "/usr/lib/os-release" })
        if (std::string version = osReleaseVersion(path); !version.empty()) return version;
    utsname names {};
    if (uname(&names) == 0 && names.release[0]) return names.release;
    return "0";
}

} // namespace lumentra::ui
