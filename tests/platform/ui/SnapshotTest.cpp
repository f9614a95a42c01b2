// Each device profile makes a window of its screen at its scale; the composed frame is what a PNG snapshot
// holds, read back by an independent decoder.
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "support/TestSupport.h"
#include "ui/core/Application.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/View.h"

using namespace lumentra;
using ui::InterfaceOrientation;

namespace {

using Rgba = std::array<uint8_t, 4>;

// The pixel sizes are written out and not worked out from the profile, so a profile with a wrong
// screen size or scale fails the test. The name goes into the trace and the snapshot's file name,
// and so has to be unique.
struct ProfileCase {
    const char* name;
    ui::DeviceProfile profile;
    int pixelWidth;
    int pixelHeight;
};

const ProfileCase kProfiles[] = {
    { "phone-1x", ui::DeviceProfile::phone(1), 320, 480 },
    { "phone-2x", ui::DeviceProfile::phone(2), 640, 960 },
    { "pad-1x", ui::DeviceProfile::pad(1), 768, 1024 },
    { "pad-2x", ui::DeviceProfile::pad(2), 1536, 2048 },
    { "phone-1x-landscape", ui::DeviceProfile::phone(1, InterfaceOrientation::LandscapeLeft), 480, 320 },
    { "pad-2x-landscape", ui::DeviceProfile::pad(2, InterfaceOrientation::LandscapeRight), 2048, 1536 },
};

std::shared_ptr<ui::View> box(const gfx::Rect& frame, const gfx::Color& color)
{
    auto view = std::make_shared<ui::View>(frame);
    view->setBackgroundColor(color);
    return view;
}

Rgba imagePixel(const gfx::Image& image, int x, int y)
{
    return image.pixel(x, y);
}

} // namespace

TEST(Snapshot, EachProfileComposesItsScreenAndTheSnapshotHoldsIt)
{
    for (const ProfileCase& c : kProfiles) {
        SCOPED_TRACE(c.name);
        ui::TestDriver driver(c.profile);
        ui::Window& window = driver.window();
        const gfx::Rect app = window.applicationFrame();
        // The status bar takes the top 20 points at every scale. For the pad at 2x, 1536 by 2048
        // pixels are 768 by 1024 points, which leaves an application frame of 768 by 1004.
        EXPECT_EQ(app, gfx::Rect(0, 20, c.pixelWidth / c.profile.scale, c.pixelHeight / c.profile.scale - 20));
        window.addSubview(box(app, gfx::Color::whiteColor()));
        // A 4-point mark in the corner that the frame's last pixel belongs to.
        window.addSubview(box({ app.maxX() - 4, app.maxY() - 4, 4, 4 }, gfx::Color::redColor()));
        driver.runPending();
        ASSERT_EQ(window.pixelWidth(), c.pixelWidth);
        ASSERT_EQ(window.pixelHeight(), c.pixelHeight);

        const std::string path = test::artifactsDir() + "/ui-snapshot-" + c.name + ".png";
        ASSERT_TRUE(driver.snapshot(path));
        gfx::ImageRef image = gfx::Image::contentsOfFile(path);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->pixelWidth(), c.pixelWidth);
        ASSERT_EQ(image->pixelHeight(), c.pixelHeight);
        // The probes are in pixels, so lengths in points are multiplied by the scale. At 2x the
        // white begins in pixel row 40, and the mark is 8 pixels wide, starting at w - 8. The
        // probes sit on both sides of each edge, so an error of one pixel is caught.
        const int s = int(c.profile.scale), w = c.pixelWidth, h = c.pixelHeight;
        const struct {
            int x, y;
            Rgba expected;
        } probes[] = {
            { 0, 0, { 0, 0, 0, 255 } }, // status bar
            { w - 1, 20 * s - 1, { 0, 0, 0, 255 } },
            { 0, 20 * s, { 255, 255, 255, 255 } }, // first row of the application frame
            { w - 4 * s - 1, h - 1, { 255, 255, 255, 255 } },
            { w - 4 * s, h - 4 * s, { 255, 0, 0, 255 } }, // the mark
            { w - 1, h - 1, { 255, 0, 0, 255 } },
        };
        for (const auto& probe : probes) {
            SCOPED_TRACE(testing::Message() << "pixel " << probe.x << ", " << probe.y);
            EXPECT_EQ(driver.pixel(probe.x, probe.y), probe.expected);
            // The same pixel is checked in the window's frame and in the decoded file. If only
            // this second check fails, the fault lies in writing or reading the image and not in
            // the drawing.
            EXPECT_EQ(imagePixel(*image, probe.x, probe.y), probe.expected);
        }
    }
}

TEST(Snapshot, RotatingTurnsTheWindow)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1));
    // The box already has the size for landscape, so on the upright 768-point screen it runs past
    // the right edge. A point at x 1000 is then outside the frame and reads as four zeros, unlike
    // drawn black, whose alpha is 255.
    driver.window().addSubview(box({ 0, 20, 1024, 748 }, gfx::Color::blueColor()));
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 1000, 700 }), (Rgba { 0, 0, 0, 0 })) << "outside a portrait frame";
    driver.rotate(InterfaceOrientation::LandscapeLeft);
    driver.runPending();
    EXPECT_EQ(driver.window().pixelWidth(), 1024);
    EXPECT_EQ(driver.window().pixelHeight(), 768);
    EXPECT_EQ(driver.pixelAt({ 1000, 700 }), (Rgba { 0, 0, 255, 255 }));
}

TEST(Snapshot, TheStatusBarShowsTheTimeAndNetworkActivity)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    driver.runPending();
    // Counts bright pixels, by their red channel, in the status bar's 40 pixel rows, from x0 up to
    // but not including x1. Both are in points, and the factor 2 is this profile's scale, so the
    // function is right for a 2x driver only.
    auto inkIn = [&](double x0, double x1) {
        int ink = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = int(x0 * 2); x < int(x1 * 2); ++x)
                if (driver.pixel(x, y)[0] > 100) ++ink;
        return ink;
    };
    EXPECT_GT(inkIn(140, 180), 20) << "the time, in the middle";
    EXPECT_EQ(inkIn(0, 30), 0);
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    driver.runPending();
    EXPECT_GT(inkIn(0, 30), 10) << "the activity indicator, at the left";
    // The application object is shared by the whole process, so the indicator has to be off again
    // before another test starts.
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    driver.runPending();
    EXPECT_EQ(inkIn(0, 30), 0);
    ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-status-bar.png"));
}

TEST(Snapshot, TheIndicatorTurnedOnElsewhereWakesTheMainLoopForTheNextFrame)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    driver.runPending();
    std::atomic<int> wakes { 0 };
    fnd::RunLoop::main().setWakeHandler([&] { ++wakes; });
    // Joining at once means the call has finished before the counter is read. The indicator must
    // be off beforehand, since setting it to the value it already has causes no wake-up.
    std::thread([] { ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(true); }).join();
    EXPECT_GE(wakes.load(), 1) << "a host waiting for events would sleep through it otherwise";
    const int after = wakes.load();
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    EXPECT_EQ(wakes.load(), after) << "no change, no wake-up";
    // The handler refers to a counter on this function's stack, so it has to be removed before the
    // function returns.
    fnd::RunLoop::main().setWakeHandler(nullptr);
    // The serial is read before the loop turns; a higher one afterwards proves that a new frame
    // was composed.
    const uint64_t serial = driver.window().frameSerial();
    driver.runPending();
    EXPECT_GT(driver.window().frameSerial(), serial) << "the next turn draws it";
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}
