#pragma once
// The toolkit's view of the device profile (foundation/DeviceProfile.h): which kind of device the application runs
// as, its screen, the screen's scale and how the interface is turned. Start-up, the tool and the test driver set
// the profile; the toolkit only reads it here. Safe to read from any thread. Facts about the machine itself (the
// system's version, the machine's kind) are system/DeviceFacts.h's.
#include <atomic>
#include <string>

#include "foundation/DeviceProfile.h"
#include "graphics/Size.h"

namespace lumentra::ui {

using UserInterfaceIdiom = fnd::DeviceIdiom;
using InterfaceOrientation = fnd::InterfaceOrientation;
using fnd::isLandscape;

class Device {
public:
    // Created on first use; never destroyed.
    static Device& currentDevice();

    UserInterfaceIdiom userInterfaceIdiom() const { return fnd::deviceIdiom(); }
    bool isPad() const { return fnd::isPadIdiom(); }

    // The screen in points, upright: 320 × 480 on a phone, 768 × 1024 on a tablet.
    gfx::Size screenSize() const;
    // The screen as the interface is turned: width and height swapped in landscape.
    gfx::Size orientedScreenSize() const;

    // Pixels a point: 1 or 2.
    double scale() const { return fnd::deviceScale(); }

    InterfaceOrientation orientation() const { return fnd::deviceProfile().orientation; }

    // Whether the application lives on in the background between uses. A desktop window that is minimised and
    // restored starts over as a use each time, as a start does: no.
    bool multitaskingSupported() const { return m_multitaskingSupported.load(); }
    // Tests of what a service does when the application may leave for another and come back turn it on.
    void setMultitaskingSupportedForTesting(bool supported) { m_multitaskingSupported = supported; }

    // The kind of device as its maker names it: "Tablet" in the tablet idiom, else "Phone".
    std::string model() const { return isPad() ? "Tablet" : "Phone"; }

private:
    Device() = default;
    std::atomic<bool> m_multitaskingSupported { false };
};

} // namespace lumentra::ui
