#pragma once
// The device the application runs as: its kind (phone or tablet), its screen in points, the screen's scale and how
// the interface is turned. One profile for the whole process, so that the toolkit, the book engine (which sizes
// covers and converts densities by it) and the bundle's choice of "@2x" images never disagree. A phone, scale 1,
// portrait, until start-up, the tool or a test driver sets it; safe to read from any thread.
#include <cstdint>

namespace lumentra::fnd {

enum class DeviceIdiom : uint8_t { Phone, Pad };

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

// A screen's width and height in points.
struct ScreenSize {
    double width = 0;
    double height = 0;
    bool operator==(const ScreenSize&) const = default;
};

struct DeviceProfile {
    DeviceIdiom idiom = DeviceIdiom::Phone;
    // Pixels a point: 1 or 2. The process's profile takes any other value as 1.
    double scale = 1;
    InterfaceOrientation orientation = InterfaceOrientation::Portrait;

    static DeviceProfile phone(double scale = 1, InterfaceOrientation o = InterfaceOrientation::Portrait)
    {
        return { DeviceIdiom::Phone, scale, o };
    }
    static DeviceProfile pad(double scale = 1, InterfaceOrientation o = InterfaceOrientation::Portrait)
    {
        return { DeviceIdiom::Pad, scale, o };
    }

    bool isPad() const { return idiom == DeviceIdiom::Pad; }
    // The screen upright: 320 × 480 on a phone, 768 × 1024 on a tablet.
    ScreenSize screenSize() const { return isPad() ? ScreenSize { 768, 1024 } : ScreenSize { 320, 480 }; }
    // The screen as the interface is turned: width and height swapped in landscape.
    ScreenSize orientedScreenSize() const
    {
        const ScreenSize upright = screenSize();
        return isLandscape(orientation) ? ScreenSize { upright.height, upright.width } : upright;
    }
};

// The process's profile, read whole (never half of an old one and half of a new one).
DeviceProfile deviceProfile();
// Start-up, the tool and the test driver set it whole, before windows are made and books are opened.
void setDeviceProfile(const DeviceProfile& profile);
// The device turns: only the orientation changes.
void setDeviceOrientation(InterfaceOrientation orientation);

inline DeviceIdiom deviceIdiom()
{
    return deviceProfile().idiom;
}
inline bool isPadIdiom()
{
    return deviceIdiom() == DeviceIdiom::Pad;
}
inline double deviceScale()
{
    return deviceProfile().scale;
}

} // namespace lumentra::fnd
