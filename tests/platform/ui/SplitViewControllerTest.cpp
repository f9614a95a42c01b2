// The split view: both panes on a tablet held sideways, the detail alone upright with the master's button
// handed to the delegate (and the master in a popover from it), the master coming back when the device turns,
// and the appearance calls of the panes.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ControllerRecorder.h"
#include "support/TestSupport.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/SplitViewController.h"
#include "ui/controllers/SplitViewControllerDelegate.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/NavigationItem.h"
#include "ui/presentation/PopoverController.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;
using lumentra::ui::testing::Log;
using lumentra::ui::testing::recorder;
using lumentra::ui::testing::RecordingController;

namespace {

// Puts the master's button at the left of the detail's bar, as a delegate does, and notes each call.
struct ButtonPlacer : SplitViewControllerDelegate {
    // Keeps only a reference, so the navigation item must outlive the placer. In SplitScene the
    // detail controller that owns the item is declared before the placer and is therefore released
    // after it.
    explicit ButtonPlacer(NavigationItem& item)
        : detailItem(item)
    {
    }
    void splitViewControllerWillHideViewController(SplitViewController&, ViewController& master,
        const std::shared_ptr<BarButtonItem>& item, PopoverController&) override
    {
        calls.push_back("hide " + item->title());
        detailItem.setLeftBarButtonItem(item);
    }
    void splitViewControllerWillShowViewController(
        SplitViewController&, ViewController&, const std::shared_ptr<BarButtonItem>& item) override
    {
        calls.push_back("show " + item->title());
        // Clears the place only while it still holds this very button, so another item put there
        // in the meantime would stay.
        if (detailItem.leftBarButtonItem() == item) detailItem.setLeftBarButtonItem(nullptr);
    }
    NavigationItem& detailItem;
    std::vector<std::string> calls;
};

// Builds the whole tree for one device: the split view as the window's root, the master directly
// in it, and the detail inside a navigation controller so that there is a bar for the master's
// button. Both recorders write to one log, each entry beginning with the controller's name.
struct SplitScene {
    explicit SplitScene(const DeviceProfile& profile)
        : driver(profile)
    {
        master = recorder("master", log);
        master->setTitle("Shelves");
        master->allowsLandscape = true;
        detail = recorder("detail", log);
        detail->setTitle("Books");
        detail->allowsLandscape = true;
        detailNavigation = std::make_shared<NavigationController>(detail);
        placer = std::make_shared<ButtonPlacer>(detail->navigationItem());
        split = std::make_shared<SplitViewController>();
        // The delegate is set before the controllers and before the split view enters the window.
        // On an upright device the button is handed over during this construction, and the tests
        // expect that first "hide" in the list.
        split->setDelegate(placer);
        split->setViewControllers({ master, detailNavigation });
        driver.window().setRootViewController(split);
        driver.runPending();
    }
    // Takes the split view out of the window while the controllers, the delegate and the log still
    // exist, since members are destroyed only after this body has run.
    ~SplitScene() { driver.window().setRootViewController(nullptr); }
    bool inSplitView(const ViewController& controller) const
    {
        // Asks first whether the view is loaded, because the later tests would otherwise ask a
        // hidden master for its view. Both the parent controller and the superview must match, so
        // a master shown in the popover does not count. The cast is needed because view() is not
        // const.
        return controller.isViewLoaded() && controller.parentViewController() == split.get()
            && const_cast<ViewController&>(controller).view().superview() == &split->view();
    }
    std::vector<std::string> appearanceOf(const std::string& name) const
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. For "master", the entry "master viewDidAppear" is kept, "master viewDidLoad" is
        // dropped for its "Load", and entries of "detail" do not match.
        for (const std::string& entry : *log)
            if (entry.rfind(name + " view", 0) == 0 && entry.find("Load") == std::string::npos) out.push_back(entry);
        return out;
    }

    TestDriver driver;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<RecordingController> master;
    std::shared_ptr<RecordingController> detail;
    std::shared_ptr<NavigationController> detailNavigation;
    std::shared_ptr<ButtonPlacer> placer;
    std::shared_ptr<SplitViewController> split;
};

TEST(SplitViewController, ATabletHeldSidewaysShowsBothPanes)
{
    SplitScene scene(DeviceProfile::pad(1, InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(scene.split->isMasterShown());
    EXPECT_TRUE(scene.inSplitView(*scene.master));
    // The height is the 768 points of the screen held sideways less the 20 of the status bar.
    EXPECT_EQ(scene.master->view().frame(), gfx::Rect(0, 0, 320, 748));
    // One point is left free between the panes: the master ends at 320 and the detail starts at
    // 321, which leaves it 703 points.
    EXPECT_EQ(scene.detailNavigation->view().frame(), gfx::Rect(321, 0, 1024 - 321, 748));
    EXPECT_EQ(scene.split->barButtonItem(), nullptr);
    EXPECT_TRUE(scene.placer->calls.empty());
    // The comparison is exact, so each pane must appear once only, although it is added to the
    // split view before that is put into the window.
    EXPECT_EQ(
        scene.appearanceOf("master"), (std::vector<std::string> { "master viewWillAppear", "master viewDidAppear" }));
    EXPECT_EQ(
        scene.appearanceOf("detail"), (std::vector<std::string> { "detail viewWillAppear", "detail viewDidAppear" }));
    EXPECT_EQ(scene.master->navigationController(), nullptr);
    EXPECT_EQ(scene.detail->navigationController(), scene.detailNavigation.get());
    scene.driver.snapshot(test::artifactsDir() + "/splitview-landscape.png");
}

TEST(SplitViewController, UprightTheMastersButtonGoesToTheDelegateAndComesBackWhenTheDeviceTurns)
{
    SplitScene scene(DeviceProfile::pad());
    EXPECT_FALSE(scene.split->isMasterShown());
    EXPECT_FALSE(scene.inSplitView(*scene.master));
    EXPECT_EQ(scene.detailNavigation->view().frame(), gfx::Rect(0, 0, 768, 1004));
    EXPECT_EQ(scene.placer->calls, (std::vector<std::string> { "hide Shelves" }));
    ASSERT_NE(scene.split->barButtonItem(), nullptr);
    EXPECT_TRUE(scene.appearanceOf("master").empty()) << "a hidden master does not appear";

    // The button on the detail's bar shows the master in a popover.
    ASSERT_TRUE(scene.driver.pressButton("Shelves"));
    // Lets the popover's opening animation run out before its state is checked.
    scene.driver.advance(0.5);
    EXPECT_TRUE(scene.split->popoverController().isPopoverVisible());
    // The popover holds the same controller object that the split view was given, not a second
    // one.
    EXPECT_EQ(scene.split->popoverController().contentViewController(), scene.master);
    EXPECT_TRUE(scene.master->isAppeared());
    scene.driver.snapshot(test::artifactsDir() + "/splitview-portrait-popover.png");

    // Sideways the master has its pane again, and the delegate takes the button away.
    scene.log->clear();
    // The device turns while the popover is still open. The master must leave it and return to its
    // pane, as its view can have only one superview.
    ASSERT_TRUE(scene.driver.rotate(InterfaceOrientation::LandscapeRight));
    scene.driver.advance(0.5);
    EXPECT_FALSE(scene.split->popoverController().isPopoverVisible());
    EXPECT_EQ(scene.placer->calls, (std::vector<std::string> { "hide Shelves", "show Shelves" }));
    EXPECT_EQ(scene.detail->navigationItem().leftBarButtonItem(), nullptr);
    EXPECT_TRUE(scene.inSplitView(*scene.master));
    EXPECT_TRUE(scene.master->isAppeared());
    EXPECT_EQ(scene.master->view().frame(), gfx::Rect(0, 0, 320, 748));
    EXPECT_EQ(scene.detailNavigation->view().frame(), gfx::Rect(321, 0, 703, 748));

    // Upright again: hidden, the button handed over anew.
    ASSERT_TRUE(scene.driver.rotate(InterfaceOrientation::Portrait));
    scene.driver.runPending();
    EXPECT_FALSE(scene.inSplitView(*scene.master));
    EXPECT_FALSE(scene.master->isAppeared());
    EXPECT_EQ(scene.placer->calls.back(), "hide Shelves");
    // Checks that the split view has handed out its current button and that the delegate has
    // placed that same object on the bar again.
    EXPECT_EQ(scene.detail->navigationItem().leftBarButtonItem(), scene.split->barButtonItem());
    EXPECT_EQ(scene.detailNavigation->view().frame(), gfx::Rect(0, 0, 768, 1004));
}

TEST(SplitViewController, APhoneShowsTheDetailAlone)
{
    // The phone is sideways too, yet the master stays hidden, so orientation alone does not
    // decide. At 2x the screen is still 480 by 320 points, and the status bar leaves 300.
    SplitScene scene(DeviceProfile::phone(2, InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(scene.split->isMasterShown());
    EXPECT_EQ(scene.detailNavigation->view().frame(), gfx::Rect(0, 0, 480, 300));
    EXPECT_EQ(scene.placer->calls, (std::vector<std::string> { "hide Shelves" }));
}

TEST(SplitViewController, RefusesWhatIsNotTwoFreeControllers)
{
    TestDriver driver(DeviceProfile::pad());
    auto log = std::make_shared<Log>();
    auto held = recorder("held", log);
    // Gives "held" a parent, which makes it unfit for the split view.
    NavigationController elsewhere(held);
    SplitViewController split;
    split.setViewControllers({ recorder("one", log) });
    EXPECT_TRUE(split.viewControllers().empty());
    // The count is right this time, but one of the two has a parent. The whole list is refused,
    // the free controller included, and "held" stays with its navigation controller.
    split.setViewControllers({ recorder("free", log), held });
    EXPECT_TRUE(split.viewControllers().empty());
    EXPECT_EQ(held->parentViewController(), &elsewhere);
}

} // namespace
