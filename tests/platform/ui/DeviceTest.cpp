// The device profile's screen as the interface is turned.
#include "ui/core/Device.h"

#include <gtest/gtest.h>

using namespace lumentra;
using ui::InterfaceOrientation;
using ui::UserInterfaceIdiom;

TEST(Device, TheScreenFollowsTheIdiomAndTheOrientation)
{
    // The upright size depends on the idiom alone; the oriented one swaps its sides in landscape,
    // so the pad's 768 by 1024 becomes 1024 by 768. Upside-down keeps the portrait shape.
    const struct {
        UserInterfaceIdiom idiom;
        InterfaceOrientation orientation;
        gfx::Size upright, oriented;
    } cases[] = {
        { UserInterfaceIdiom::Phone, InterfaceOrientation::Portrait, { 320, 480 }, { 320, 480 } },
        { UserInterfaceIdiom::Phone, InterfaceOrientation::PortraitUpsideDown, { 320, 480 }, { 320, 480 } },
        { UserInterfaceIdiom::Phone, InterfaceOrientation::LandscapeLeft, { 320, 480 }, { 480, 320 } },
        { UserInterfaceIdiom::Pad, InterfaceOrientation::Portrait, { 768, 1024 }, { 768, 1024 } },
        { UserInterfaceIdiom::Pad, InterfaceOrientation::LandscapeRight, { 768, 1024 }, { 1024, 768 } },
    };
    // Fetched once before the loop: the same object must report each profile set later.
    const ui::Device& device = ui::Device::currentDevice();
    for (const auto& c : cases) {
        fnd::setDeviceProfile({ c.idiom, 1, c.orientation });
        EXPECT_EQ(device.screenSize(), c.upright);
        EXPECT_EQ(device.orientedScreenSize(), c.oriented);
    }
    for (double scale : { 2.0, 1.0, 3.0, 0.0, -2.0 }) {
        fnd::setDeviceProfile(fnd::DeviceProfile::phone(scale));
        // Only 2 is kept as it is. The values 1, 3, 0 and -2 all give 1.
        EXPECT_EQ(device.scale(), scale == 2 ? 2 : 1);
    }
    // The profile is global state, so the default is put back for tests that run later in the
    // process.
    fnd::setDeviceProfile(fnd::DeviceProfile());
}
