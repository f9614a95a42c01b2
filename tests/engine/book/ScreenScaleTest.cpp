#include "engine/book/ScreenScale.h"

#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"
#include "ui/core/Device.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

// 1 until something sets the profile; a scale other than 2 is taken as 1.
TEST(ScreenScale, StartsAtOneAndIsTheProfilesScale)
{
    EXPECT_EQ(screenScale(), 1.0) << "nothing in this program sets the scale before this test";
    struct Row {
        double set;
        double expected;
    } rows[] = { { 2, 2 }, { 1, 1 }, { 0, 1 }, { -2, 1 } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.set);
        fnd::setDeviceProfile(fnd::DeviceProfile::phone(row.set));
        EXPECT_EQ(screenScale(), row.expected);
        EXPECT_EQ(ui::Device::currentDevice().scale(), row.expected);
    }
    fnd::setDeviceProfile(fnd::DeviceProfile());
}

// The test driver sets the device once: the engine's scale and tablet flag, the toolkit's device, the window and
// the bundle's choice of "@2x" images all answer its profile, and the driver going away puts the phone back for
// every one of them.
TEST(ScreenScale, EveryReaderOfTheDeviceAnswersTheTestDriversProfile)
{
    const fnd::Bundle bundle(test::bundleDir());
    struct Row {
        const char* name;
        ui::DeviceProfile profile;
        bool tablet;
        double scale;
        gfx::Size window;
        const char* cover;
    } rows[] = {
        { "phone", ui::DeviceProfile::phone(), false, 1, { 320, 480 }, "book_cover.png" },
        { "phone at scale 2", ui::DeviceProfile::phone(2), false, 2, { 320, 480 }, "book_cover@2x.png" },
        { "tablet", ui::DeviceProfile::pad(), true, 1, { 768, 1024 }, "book_cover.png" },
        { "tablet at scale 2, landscape", ui::DeviceProfile::pad(2, ui::InterfaceOrientation::LandscapeLeft), true, 2,
            { 1024, 768 }, "book_cover@2x.png" },
    };
    const ui::Device& device = ui::Device::currentDevice();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            ui::TestDriver driver(row.profile);
            EXPECT_EQ(tabletFlag(), row.tablet);
            EXPECT_EQ(fnd::isPadIdiom(), row.tablet);
            EXPECT_EQ(device.isPad(), row.tablet);
            EXPECT_EQ(screenScale(), row.scale);
            EXPECT_EQ(device.scale(), row.scale);
            EXPECT_EQ(device.orientedScreenSize(), row.window);
            EXPECT_EQ(driver.window().scale(), row.scale);
            EXPECT_EQ(driver.window().bounds().size, row.window);
            EXPECT_EQ(driver.window().pixelWidth(), int(row.window.width * row.scale));
            EXPECT_EQ(fnd::lastPathComponent(bundle.pathForResource("book_cover", "png")), row.cover);
        }
        EXPECT_FALSE(tabletFlag()) << "the driver puts the phone back";
        EXPECT_EQ(screenScale(), 1.0);
        EXPECT_EQ(fnd::lastPathComponent(bundle.pathForResource("book_cover", "png")), "book_cover.png");
    }
}

} // namespace
} // namespace lumentra
