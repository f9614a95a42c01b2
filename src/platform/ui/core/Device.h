#pragma once
// The device profile: which kind of device the application runs as, its screen, the screen's scale and how the
// interface is turned. A phone, scale 1, portrait, unless start-up, the tool or a test says otherwise. Safe to
// read from any thread; set it before the windows are made (the window follows it when told to).
#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/DeviceIdiom.h"
#include "graphics/Size.h"

namespace lumentra::ui {

enum class UserInterfaceIdiom : uint8_t { Phone, Pad };

// The platform's interface orientations, with its numbers.
enum class InterfaceOrientation : uint8_t {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4
};

constexpr bool isLandscape(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::LandscapeLeft || orientation == InterfaceOrientation::LandscapeRight;
}

class Device {
public:
    // Created on first use; never destroyed.
    static Device& currentDevice();

    UserInterfaceIdiom userInterfaceIdiom() const
    {
        return fnd::deviceIdiom() == fnd::DeviceIdiom::Pad ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone;
    }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom)
    {
        fnd::setDeviceIdiom(idiom == UserInterfaceIdiom::Pad ? fnd::DeviceIdiom::Pad : fnd::DeviceIdiom::Phone);
    }
    bool isPad() const { return userInterfaceIdiom() == UserInterfaceIdiom::Pad; }

    // The screen in points, upright: 320 × 480 on a phone, 768 × 1024 on a tablet.
    gfx::Size screenSize() const;
    // The screen as the interface is turned: width and height swapped in landscape.
    gfx::Size orientedScreenSize() const;

    // Pixels a point: 1 or 2. Other values are taken as 1.
    double scale() const { return m_scale.load(); }
    void setScale(double scale);

    InterfaceOrientation orientation() const { return m_orientation.load(); }
    void setOrientation(InterfaceOrientation orientation) { m_orientation.store(orientation); }

    // The version of the system the application runs on: the distribution's version number from
    // os-release ("12"), else the kernel's release ("6.1.0-18-amd64"); never empty.
    std::string systemVersion() const;

private:
    Device() = default;
    std::atomic<double> m_scale { 1 };
    std::atomic<InterfaceOrientation> m_orientation { InterfaceOrientation::Portrait };
};

} // namespace lumentra::ui
