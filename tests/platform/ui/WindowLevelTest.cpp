// Windows above the application's window: a shade at the status bar's level darkens every pixel of the
// composed frame by its alpha (status bar included), follows changes of alpha and level at the next turn, and
// lets touches through to the views under it.
#include <memory>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/controls/Control.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/Window.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

// Lays a black window of the same size and scale over the driver's window and reads the result
// back from the composed pixels or from a control's taps. The shade is not added to the driver's
// window as a subview: its level and being unhidden bring it into the picture. The caller must
// hold the returned pointer for as long as the shade should show, since releasing it takes the
// shade away.
std::shared_ptr<Window> makeShade(TestDriver& driver, double alpha)
{
    auto shade = std::make_shared<Window>(driver.window().bounds().size, driver.window().scale());
    shade->setBackgroundColor(gfx::Color::blackColor());
    shade->setUserInteractionEnabled(false);
    shade->setWindowLevel(Window::kWindowLevelStatusBar);
    shade->setAlpha(alpha);
    shade->setHidden(false);
    return shade;
}

} // namespace

TEST(WindowLevel, AShadeAboveDarkensTheComposedFrameByItsAlpha)
{
    struct Row {
        double scale;
        double alpha;
        int white;
    };
    // White under black comes out as 255 × (1 - alpha): 63.75 for 0.75 and 127.5 for 0.5. The
    // tolerance of 1 below allows for rounding either way.
    for (const Row row : { Row { 1, 0, 255 }, Row { 1, 0.75, 64 }, Row { 2, 0.5, 128 }, Row { 2, 0.75, 64 } }) {
        SCOPED_TRACE(testing::Message() << "scale " << row.scale << " alpha " << row.alpha);
        DeviceProfile profile;
        profile.scale = row.scale;
        TestDriver driver(profile);
        auto page = std::make_shared<View>(gfx::Rect(0, 20, 320, 460));
        page->setBackgroundColor(gfx::Color::whiteColor());
        driver.window().addSubview(page);
        auto shade = makeShade(driver, row.alpha);
        driver.runPending();
        // The point is in points, so it hits the white page at both scales.
        const auto pixel = driver.pixelAt({ 160, 240 });
        EXPECT_NEAR(pixel[0], row.white, 1);
        EXPECT_NEAR(pixel[2], row.white, 1);
        if (row.alpha == 0.75 && row.scale == 2)
            driver.snapshot(test::artifactsDir() + "/window-level-shade-0.75@2x.png");
    }
}

TEST(WindowLevel, ChangesOfTheUpperWindowShowAtTheNextTurnAndItsEndLeavesNothing)
{
    TestDriver driver;
    auto page = std::make_shared<View>(gfx::Rect(0, 20, 320, 460));
    page->setBackgroundColor(gfx::Color::whiteColor());
    driver.window().addSubview(page);
    // Fully transparent at first, which gives the undimmed value to compare with.
    auto shade = makeShade(driver, 0);
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 100, 300 })[0], 255);
    shade->setAlpha(0.5);
    driver.runPending();
    EXPECT_NEAR(driver.pixelAt({ 100, 300 })[0], 128, 1);
    shade->setWindowLevel(Window::kWindowLevelNormal);
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 100, 300 })[0], 255) << "a normal window is not composited into another";
    shade->setWindowLevel(Window::kWindowLevelStatusBar);
    driver.runPending();
    EXPECT_NEAR(driver.pixelAt({ 100, 300 })[0], 128, 1);
    // This is the test's only reference to the shade, so the window ends here.
    shade.reset();
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 100, 300 })[0], 255);
}

TEST(WindowLevel, TouchesFallThroughTheShadeToTheViewsUnderIt)
{
    TestDriver driver;
    auto control = std::make_shared<Control>(gfx::Rect(100, 100, 100, 100));
    int taps = 0;
    control->addTarget(ControlEventTouchUpInside, [&](Control&) { ++taps; });
    driver.window().addSubview(control);
    // The shade covers the whole window, control included. The tap gets through because
    // makeShade() turns the shade's user interaction off.
    auto shade = makeShade(driver, 0.6);
    driver.tap({ 150, 150 });
    EXPECT_EQ(taps, 1);
}
