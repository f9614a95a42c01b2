// Segmented controls, toolbars with spaces and custom views, a navigation bar's title view and custom items,
// and a controller's edit button.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/SegmentedControl.h"
#include "ui/TestDriver.h"
#include "ui/Toolbar.h"
#include "ui/ViewController.h"

using namespace lumentra;
using namespace lumentra::ui;

TEST(SegmentedControl, ATapOnAnotherSegmentSelectsItAndSendsValueChanged)
{
    TestDriver driver;
    auto control = std::make_shared<SegmentedControl>(
        std::vector<std::string> { "Catalog", "Title", "Author" }, gfx::Rect(35, 100, 250, 35));
    int changes = 0;
    control->addTarget(ControlEventValueChanged, [&](Control&) { ++changes; });
    control->setSelectedSegmentIndex(0);
    EXPECT_EQ(changes, 0) << "code sets the index silently";
    driver.window().addSubview(control);
    driver.tap({ 35 + 125, 117 });
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    EXPECT_EQ(changes, 1);
    driver.tap({ 35 + 125, 117 });
    EXPECT_EQ(changes, 1) << "the selected segment again changes nothing";
    driver.tap({ 35 + 240, 117 });
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    EXPECT_EQ(changes, 2);
    control->setSelectedSegmentIndex(7);
    EXPECT_EQ(control->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    control->setSelectedSegmentIndex(2);
    control->setSegmentedControlStyle(SegmentedControlStyle::Bar);
    driver.runPending();
    driver.snapshot(test::artifactsDir() + "/segmented-bar.png");
    const auto selected = driver.pixelAt({ 35 + 230, 103 }), normal = driver.pixelAt({ 35 + 20, 103 });
    EXPECT_LT(selected[0] + selected[1] + selected[2], normal[0] + normal[1] + normal[2]) << "the selection is darker";
}

TEST(Toolbar, FlexibleSpacesCentreTheItemBetweenThemAndButtonsRunTheirActions)
{
    TestDriver driver;
    auto toolbar = std::make_shared<Toolbar>(gfx::Rect(0, 435, 320, 45));
    toolbar->setBarStyle(BarStyle::Black);
    auto control = std::make_shared<SegmentedControl>(std::vector<std::string> { "A", "B" }, gfx::Rect(0, 0, 250, 35));
    auto flexible = [] { return std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace, nullptr); };
    toolbar->setItems({ flexible(), std::make_shared<BarButtonItem>(control), flexible() });
    driver.window().addSubview(toolbar);
    driver.runPending();
    EXPECT_EQ(control->frame(), gfx::Rect(35, 5, 250, 35));
    EXPECT_EQ(toolbar->viewForItemAtIndex(0), nullptr);
    driver.snapshot(test::artifactsDir() + "/toolbar-black.png");
    int taps = 0;
    toolbar->setItems(
        { std::make_shared<BarButtonItem>("Go", BarButtonItemStyle::Bordered, [&](BarButtonItem&) { ++taps; }) });
    EXPECT_TRUE(driver.pressButton("Go"));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(toolbar->viewForItemAtIndex(0)->frame().x(), 6);
}

TEST(NavigationBar, ShowsTheTitleViewAndCustomViewItemsAndTheEditButtonFollowsEditing)
{
    TestDriver driver;
    auto root = std::make_shared<ViewController>();
    root->setTitle("Shelf");
    auto navigation = std::make_shared<NavigationController>(root);
    driver.window().setRootViewController(navigation);
    auto control
        = std::make_shared<SegmentedControl>(std::vector<std::string> { "Grid", "Table" }, gfx::Rect(0, 0, 160, 30));
    root->navigationItem().setTitleView(control);
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
    spinner->setFrame({ 0, 0, 44, 44 });
    root->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(spinner));
    driver.runPending();
    EXPECT_EQ(control->superview(), &navigation->navigationBar());
    EXPECT_EQ(control->frame(), gfx::Rect(80, 7, 160, 30));
    EXPECT_TRUE(navigation->navigationBar().titleLabel().isHidden());
    EXPECT_EQ(spinner->frame(), gfx::Rect(320 - 5 - 44, 0, 44, 44));
    root->navigationItem().setRightBarButtonItem(root->editButtonItem());
    EXPECT_TRUE(driver.pressButton("Edit"));
    EXPECT_TRUE(root->isEditing());
    EXPECT_EQ(root->editButtonItem()->title(), "Done");
    EXPECT_EQ(root->editButtonItem()->style(), BarButtonItemStyle::Done);
    EXPECT_TRUE(driver.pressButton("Done"));
    EXPECT_FALSE(root->isEditing());
    root->navigationItem().setTitleView(nullptr);
    driver.runPending();
    EXPECT_EQ(control->superview(), nullptr);
    EXPECT_FALSE(navigation->navigationBar().titleLabel().isHidden());
}
