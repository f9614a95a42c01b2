// View controllers: the root view under the status bar on every profile, the order of the life-cycle calls,
// memory warnings, and rotation asked of the top controller with autoresizing between will and did.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ControllerRecorder.h"
#include "ui/core/InterfaceRotation.h"
#include "ui/controllers/NavigationController.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/View.h"

using namespace lumentra;
using namespace lumentra::ui;
using namespace lumentra::ui::testing;
using Calls = std::vector<std::string>;

// Pairs a TestDriver, which supplies the window and carries out turns and memory warnings, with
// recording controllers that append their calls to one shared log under their own names. Comparing
// the whole log proves the order of the calls and also that no other call came, so a test clears
// it once its set-up is done. Controller calls are checked as soon as the driver returns, whereas
// the window's pixel width is read after runPending().
TEST(RootViewController, TheRootViewTakesTheScreenBelowTheStatusBar)
{
    struct Row {
        const char* name;
        DeviceProfile profile;
        gfx::Rect frame;
    };
    // Frames are in points, so scale 2 does not change them. The bar takes 20 from the height as
    // the device is held: 480 - 20 = 460 upright, 320 - 20 = 300 on its side, and 768 - 20 = 748
    // for the tablet in landscape.
    const Row rows[] = {
        { "phone", DeviceProfile::phone(1), { 0, 20, 320, 460 } },
        { "phone landscape", DeviceProfile::phone(2, InterfaceOrientation::LandscapeRight), { 0, 20, 480, 300 } },
        { "tablet", DeviceProfile::pad(1), { 0, 20, 768, 1004 } },
        { "tablet landscape", DeviceProfile::pad(2, InterfaceOrientation::LandscapeLeft), { 0, 20, 1024, 748 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDriver driver(row.profile);
        auto log = std::make_shared<Log>();
        auto root = recorder("root", log);
        driver.window().setRootViewController(root);
        EXPECT_EQ(root->view().frame(), row.frame);
        EXPECT_EQ(root->view().window(), &driver.window());
        EXPECT_EQ(root->view().viewController(), root.get());
        EXPECT_EQ(root->interfaceOrientation(), row.profile.orientation);
    }
}

TEST(RootViewController, LoadsOnceThenAppearsAndTheReplacedOneDisappears)
{
    TestDriver driver;
    auto log = std::make_shared<Log>();
    auto first = recorder("first", log);
    // Has to come before the controller is given to the window, which loads the view. Making a
    // controller loads nothing.
    EXPECT_FALSE(first->isViewLoaded());
    driver.window().setRootViewController(first);
    // The view is loaded by now, so asking for it again must not add a second loadView to the log.
    first->view();
    EXPECT_EQ(*log, (Calls { "first loadView", "first viewDidLoad", "first viewWillAppear", "first viewDidAppear" }));
    EXPECT_TRUE(first->isAppeared());

    log->clear();
    auto second = recorder("second", log);
    driver.window().setRootViewController(second);
    // The old root has finished disappearing before the new one's view is even loaded. A
    // navigation pop differs: there the two controllers' calls interleave.
    EXPECT_EQ(*log,
        (Calls { "first viewWillDisappear", "first viewDidDisappear", "second loadView", "second viewDidLoad",
            "second viewWillAppear", "second viewDidAppear" }));
    EXPECT_EQ(first->view().superview(), nullptr);
    EXPECT_FALSE(first->isAppeared());
    // Appearing twice in a row is one appearance.
    log->clear();
    second->beginAppearanceTransition(true, false);
    second->endAppearanceTransition();
    EXPECT_TRUE(log->empty());
}

TEST(MemoryWarning, EveryControllerHearsItAndViewsOutOfTheWindowUnload)
{
    TestDriver driver;
    auto log = std::make_shared<Log>();
    auto shown = recorder("shown", log);
    auto hidden = recorder("hidden", log);
    auto unloaded = recorder("unloaded", log);
    driver.window().setRootViewController(shown);
    // Asking for the view loads it without putting it in a window. This gives three cases: shown
    // is loaded and in the window, hidden is loaded but outside it, and unloaded has no view.
    hidden->view();
    log->clear();
    {
        // Destroyed at the end of this block, before the warning, so its name must be missing from
        // the log below.
        auto gone = recorder("gone", log);
    }
    driver.simulateMemoryWarning();
    // The controllers hear the warning in the order they were made, and hidden drops its view
    // before the next one is told. The warning must not make unloaded load a view.
    EXPECT_EQ(*log,
        (Calls { "shown didReceiveMemoryWarning", "hidden didReceiveMemoryWarning", "hidden viewWillUnload",
            "hidden viewDidUnload", "unloaded didReceiveMemoryWarning" }));
    EXPECT_TRUE(shown->isViewLoaded()) << "a view in the window stays";
    EXPECT_FALSE(hidden->isViewLoaded());
    log->clear();
    hidden->view();
    EXPECT_EQ(*log, (Calls { "hidden loadView", "hidden viewDidLoad" })) << "loaded again on its next use";
}

TEST(Rotation, TheTopControllerDecidesThenAllOnScreenHearWillResizeDid)
{
    TestDriver driver(DeviceProfile::phone(1));
    auto log = std::make_shared<Log>();
    auto root = recorder("root", log);
    root->allowsLandscape = true;
    driver.window().setRootViewController(root);
    // A centred box that follows by its flexible margins.
    auto centred = std::make_shared<View>(gfx::Rect(110, 180, 100, 100));
    centred->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin
        | ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
    root->view().addSubview(centred);
    log->clear();

    EXPECT_TRUE(driver.rotate(InterfaceOrientation::LandscapeLeft));
    // The log is complete when rotate() returns, before any pending work runs. The will calls name
    // the new orientation, the did call the one just left.
    EXPECT_EQ(*log,
        (Calls { "root shouldAutorotate left", "root willRotate left 3", "root willAnimateRotation left",
            "root didRotate portrait" }));
    EXPECT_EQ(root->frameAtWillAnimate, gfx::Rect(0, 20, 480, 300)) << "resized before willAnimate";
    // The root view goes from 320 × 460 to 480 × 300. The 160 gained across is split between equal
    // margins of 110, so x is 110 + 80 = 190. The 160 lost down is split between margins of 180,
    // so y is 180 - 80 = 100.
    EXPECT_EQ(centred->frame(), gfx::Rect(190, 100, 100, 100));
    driver.runPending();
    EXPECT_EQ(driver.window().pixelWidth(), 480);
    EXPECT_EQ(root->interfaceOrientation(), InterfaceOrientation::LandscapeLeft);

    log->clear();
    EXPECT_TRUE(driver.rotate(InterfaceOrientation::LandscapeRight));
    // Entry 0 is the question to the controller, entry 1 the willRotate. Going from landscape left
    // to landscape right is the half turn.
    EXPECT_EQ((*log)[1], "root willRotate right 6") << "a half turn takes twice as long";

    // Refused: nothing changes and nobody hears more than the question.
    log->clear();
    EXPECT_FALSE(driver.rotate(InterfaceOrientation::PortraitUpsideDown));
    EXPECT_EQ(*log, (Calls { "root shouldAutorotate upside-down" }));
    EXPECT_EQ(Device::currentDevice().orientation(), InterfaceOrientation::LandscapeRight);
    driver.runPending();
    EXPECT_EQ(driver.window().pixelWidth(), 480);

    log->clear();
    // True here means that the device is in the orientation asked for, not that a turn took place.
    EXPECT_TRUE(driver.rotate(InterfaceOrientation::LandscapeRight));
    EXPECT_TRUE(log->empty()) << "turning to the present orientation asks nothing";
}

TEST(Rotation, ANavigationControllerAsksItsTopControllerAndTellsItToo)
{
    TestDriver driver(DeviceProfile::pad(1));
    auto log = std::make_shared<Log>();
    auto bottom = recorder("bottom", log);
    auto top = recorder("top", log);
    // The two controllers give opposite answers, so the turn succeeds only if the top one decides.
    bottom->allowsLandscape = false;
    top->allowsLandscape = true;
    auto navigation = std::make_shared<NavigationController>(bottom);
    driver.window().setRootViewController(navigation);
    navigation->pushViewController(top, false);
    log->clear();
    EXPECT_TRUE(driver.rotate(InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(*log,
        (Calls { "top shouldAutorotate left", "top willRotate left 3", "top willAnimateRotation left",
            "top didRotate portrait" }));
    // Of the 768 points of height the status bar takes 20 and the navigation controller 44, which
    // leaves 704 for the top controller's view.
    EXPECT_EQ(top->frameAtWillAnimate.size, gfx::Size(1024, 748 - 44));
    EXPECT_EQ(InterfaceRotation::topViewController(driver.window()), top.get());

    // The bottom controller was off screen: it hears of the turn when it comes back, before it appears.
    log->clear();
    navigation->popViewControllerAnimated(false);
    // The missed turn is made up for with a duration of 0, without a question and without
    // willAnimateRotation, since it has already happened.
    EXPECT_EQ(*log,
        (Calls { "top viewWillDisappear", "bottom willRotate left 0", "bottom didRotate portrait",
            "bottom viewWillAppear", "top viewDidDisappear", "bottom viewDidAppear" }));
    // The view was laid out for portrait, so it must have been given the turned size on its way
    // back.
    EXPECT_EQ(bottom->view().frame().size, gfx::Size(1024, 748 - 44));
}

TEST(Rotation, AWindowWithoutControllersSimplyTurns)
{
    TestDriver driver(DeviceProfile::pad(2));
    EXPECT_TRUE(driver.rotate(InterfaceOrientation::LandscapeRight));
    driver.runPending();
    // The width is in pixels, 1024 × 2 at scale 2, while applicationFrame() below stays in points.
    EXPECT_EQ(driver.window().pixelWidth(), 2048);
    EXPECT_EQ(driver.window().applicationFrame(), gfx::Rect(0, 20, 1024, 748));
}
