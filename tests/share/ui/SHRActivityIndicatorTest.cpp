// The sharing's heads-up display on the virtual clock: one spinner, the check mark that goes by itself, the turn
// that keeps the square upright in the middle of the window.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "foundation/Text.h"
#include "share/ui/SHRActivityIndicator.h"
#include "support/AppHomeTest.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

// Counts by recursion: the view itself gives 1 if it is a spinner, and the subviews at every depth
// are added. A spinner left behind inside some inner view is therefore found as well as one
// directly under the square.
size_t spinnersIn(const ui::View& view)
{
    size_t count = dynamic_cast<const ui::ActivityIndicatorView*>(&view) ? 1 : 0;
    for (const auto& subview : view.subviews()) count += spinnersIn(*subview);
    return count;
}

class SHRActivityDisplay : public test::AppHomeTest { };

} // namespace

TEST_F(SHRActivityDisplay, KeepsOneSpinnerAndHidesTheCheckMarkBySelf)
{
    ui::TestDriver driver;
    SHRActivityIndicator& hud = SHRActivityIndicator::currentIndicator();
    hud.displayActivity("Logging In...");
    driver.advance(0.1);
    // The second message comes 0.1 s after the first with no hide between them. The count of one
    // below shows that the calls do not stack a spinner each.
    hud.displayActivity("Loading...");
    driver.advance(0.3);
    EXPECT_EQ(hud.window(), &driver.window());
    EXPECT_EQ(spinnersIn(hud), 1u);
    EXPECT_EQ(hud.subMessageLabel()->text(), "Loading...");
    EXPECT_DOUBLE_EQ(hud.alpha(), 1);

    hud.displayCompleted("Saved!");
    // Already 0.1 s after completing, the spinner must be out of the view tree and the check mark
    // in it.
    driver.advance(0.1);
    EXPECT_EQ(spinnersIn(hud), 0u);
    ASSERT_NE(hud.centerMessageLabel(), nullptr);
    EXPECT_EQ(hud.centerMessageLabel()->superview(), &hud);
    EXPECT_EQ(hud.centerMessageLabel()->text(), "✓");
    // 0.1 + 0.5 puts the clock at 0.6 s after completing, when the square must still be on the
    // window.
    driver.advance(0.5);
    EXPECT_EQ(hud.window(), &driver.window()) << "still up before the delay and the fade have passed";
    // 0.6 + 0.45 = 1.05 s, just past the 1.0 s after which the square has to be gone.
    driver.advance(0.45);
    EXPECT_EQ(hud.window(), nullptr) << "gone 1.0 s after completing";

    // A new activity during the delay keeps the square up.
    hud.displayCompleted("Copied!");
    driver.advance(0.3);
    hud.displayActivity("Loading...");
    // Two seconds is well past the moment at which the completed message would have taken the
    // square away, so a hide still pending from it would show here.
    driver.advance(2);
    EXPECT_EQ(hud.window(), &driver.window());
    // The label can still be reached through its accessor, but it must hang in no view.
    EXPECT_EQ(hud.centerMessageLabel()->superview(), nullptr) << "an activity shows no centre text";
    // An activity stays up until it is told to go, and the window is checked only 0.5 s later
    // because the square may take time to leave.
    hud.hide();
    driver.advance(0.5);
    EXPECT_EQ(hud.window(), nullptr);
}

TEST_F(SHRActivityDisplay, TurnsWithTheDeviceAndStaysCentred)
{
    ui::TestDriver driver;
    SHRActivityIndicator& hud = SHRActivityIndicator::currentIndicator();
    hud.displayActivity("Loading...");
    driver.advance(0.3);
    struct Turn {
        ui::InterfaceOrientation orientation;
        double angle;
    };
    // Angles are in radians. Each turn starts where the one before ended, so the second goes
    // straight from one landscape to the other, and the last must come back to exactly 0.
    const Turn turns[] = {
        { ui::InterfaceOrientation::LandscapeLeft, std::numbers::pi / 2 },
        { ui::InterfaceOrientation::LandscapeRight, -std::numbers::pi / 2 },
        { ui::InterfaceOrientation::PortraitUpsideDown, std::numbers::pi },
        { ui::InterfaceOrientation::Portrait, 0 },
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(static_cast<int>(turn.orientation));
        // A refused turn ends the test, since the checks below would then describe the old
        // orientation.
        ASSERT_TRUE(driver.rotate(turn.orientation));
        driver.advance(0.3);
        EXPECT_DOUBLE_EQ(hud.rotationAngle(), turn.angle);
        // Read anew after each turn, because width and height change places between portrait and
        // landscape.
        const gfx::Rect screen = driver.window().bounds();
        // The centre is expected on whole coordinates: a middle of 187.5 would have to become 188.
        EXPECT_DOUBLE_EQ(hud.center().x, std::round(screen.midX()));
        EXPECT_DOUBLE_EQ(hud.center().y, std::round(screen.midY()));
        EXPECT_TRUE(hud.transform().isIdentity()) << "the window turns; the square is drawn upright";
    }
    hud.hide();
    driver.advance(0.5);
}

TEST_F(SHRActivityDisplay, DrawsTheCheckMarkUprightInTheMiddle)
{
    struct Screen {
        const char* name;
        fnd::DeviceProfile profile;
    };
    const Screen screens[] = {
        { "phone", fnd::DeviceProfile::phone(1) },
        { "phone@2x-landscape", fnd::DeviceProfile::phone(2, ui::InterfaceOrientation::LandscapeLeft) },
        { "pad", fnd::DeviceProfile::pad(1) },
        { "pad@2x-landscape", fnd::DeviceProfile::pad(2, ui::InterfaceOrientation::LandscapeRight) },
        { "phone@2x", fnd::DeviceProfile::phone(2) },
        { "pad-landscape", fnd::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft) },
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        // Each screen has its own driver and window, while the square comes from the same accessor
        // every time. It must have left one window before the next round begins.
        ui::TestDriver driver(screen.profile);
        // A white page under the square, as a sharer's screen would be.
        auto page = std::make_shared<ui::View>(driver.window().bounds());
        page->setBackgroundColor(gfx::Color::whiteColor());
        page->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        // Added before the square is shown, so that it lies beneath it and the translucent black
        // has white to mix with.
        driver.window().addSubview(page);
        SHRActivityIndicator& hud = SHRActivityIndicator::currentIndicator();
        hud.displayCompleted("Saved!");
        // Late enough for the square to have come in fully, and well before it begins to leave;
        // the brightness checks need it at full strength.
        driver.advance(0.35);
        const gfx::Rect b = driver.window().bounds();
        EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/share-hud-" + screen.name + ".png"));
        const gfx::Point centre { b.midX(), b.midY() };
        // Dark translucent square about the centre; white check mark strokes above the middle, message text below.
        auto corner = driver.pixelAt({ centre.x - 75, centre.y - 75 });
        // The square's edge lies between these two samples: 75 out from the centre on both axes is
        // still inside it, 90 is outside.
        auto outside = driver.pixelAt({ centre.x - 90, centre.y - 90 });
        EXPECT_EQ(outside[0], 255);
        // Half of 255 is 127.5, so 126 to 130 is accepted to allow for rounding.
        EXPECT_NEAR(corner[0], 128, 2) << "half-black over white";
        // Only the first colour channel is compared. The square's background is near 128 and stays
        // below the limit of 230, so what gets counted is the white of the strokes and letters.
        int whiteInMark = 0, whiteInMessage = 0;
        // Samples 50 rows of 136 points, one unit apart, and keeps within 68 of the centre so that
        // the white page beside the square is never counted.
        for (double y = centre.y - 25; y < centre.y + 25; ++y)
            for (double x = centre.x - 68; x < centre.x + 68; ++x) whiteInMark += driver.pixelAt({ x, y })[0] > 230;
        // This band starts 10 below the end of the first, so the check mark cannot make up for a
        // missing message.
        for (double y = centre.y + 35; y < centre.y + 65; ++y)
            for (double x = centre.x - 68; x < centre.x + 68; ++x) whiteInMessage += driver.pixelAt({ x, y })[0] > 230;
        EXPECT_GT(whiteInMark, 20) << "the check mark is drawn";
        EXPECT_GT(whiteInMessage, 20) << "the message is drawn under it";
        // 0.35 + 1.1 = 1.45 s after completing, past the time at which the square goes by itself.
        driver.advance(1.1);
        EXPECT_EQ(hud.window(), nullptr);
        page->removeFromSuperview();
    }
}
