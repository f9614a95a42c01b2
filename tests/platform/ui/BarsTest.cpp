// Segmented controls, toolbars with spaces and custom views, a navigation bar's title view and custom items,
// a controller's edit button, and the toolkit's own words in the interface's language.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "graphics/BitmapContext.h"
#include "graphics/Image.h"
#include "support/TestSupport.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/testing/TestDriver.h"
#include "ui/controls/Toolbar.h"
#include "ui/controllers/ViewController.h"

using namespace lumentra;
using namespace lumentra::ui;

// The control is 250 points wide from x = 35, so each of its three segments takes about 83 points.
// A tap 125 points in falls in the second (83 to 167), and one 240 points in falls in the third.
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
    // An index past the last segment is not clamped to it but clears the selection.
    control->setSelectedSegmentIndex(7);
    EXPECT_EQ(control->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    control->setSelectedSegmentIndex(2);
    control->setSegmentedControlStyle(SegmentedControlStyle::Bar);
    driver.runPending();
    driver.snapshot(test::artifactsDir() + "/segmented-bar.png");
    // Both points lie 3 points below the control's top edge: 230 points in is the selected third
    // segment, 20 points in the unselected first. The channel sums are compared, a lower sum being
    // darker.
    const auto selected = driver.pixelAt({ 35 + 230, 103 }), normal = driver.pixelAt({ 35 + 20, 103 });
    EXPECT_LT(selected[0] + selected[1] + selected[2], normal[0] + normal[1] + normal[2]) << "the selection is darker";
}

// Each row sets up a fresh control, taps one segment and checks the selection, the number of
// ValueChanged events and the enabled flags. A momentary control reports the tap but keeps no
// selection, so its row expects one change and still no segment.
TEST(SegmentedControl, DisabledSegmentsIgnoreTapsAndMomentaryControlsSelectNothing)
{
    struct Case {
        const char* what;
        int selectedBefore;
        int disabled; // a segment, or kNoSegment
        bool momentary;
        int tapped;
        int selectedAfter;
        int changes;
    };
    constexpr int none = SegmentedControl::kNoSegment;
    const Case cases[] = {
        { "from no selection", none, none, false, 1, 1, 1 },
        { "a disabled segment", 0, 2, false, 2, 0, 0 },
        { "a disabled segment, none selected", none, 1, false, 1, none, 0 },
        { "an enabled one beside a disabled one", 0, 2, false, 1, 1, 1 },
        { "momentary", none, none, true, 2, none, 1 },
        { "momentary, disabled segment", none, 0, true, 0, none, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDriver driver;
        auto control = std::make_shared<SegmentedControl>(
            std::vector<std::string> { "Contents", "Bookmarks", "Notes" }, gfx::Rect(0, 100, 300, 44));
        control->setSelectedSegmentIndex(c.selectedBefore);
        control->setMomentary(c.momentary);
        // Rows that disable nothing pass kNoSegment here, which must leave the three segments
        // enabled; the loop at the end of the case checks that.
        control->setEnabled(false, c.disabled);
        int changes = 0;
        control->addTarget(ControlEventValueChanged, [&](Control&) { ++changes; });
        driver.window().addSubview(control);
        // The segments are 100 points wide from x = 0, so this hits the middle of the tapped one:
        // segment 2 gives x = 250. The y of 122 is halfway down the 44-point control.
        driver.tap({ 50 + 100.0 * c.tapped, 122 });
        EXPECT_EQ(control->selectedSegmentIndex(), c.selectedAfter);
        EXPECT_EQ(changes, c.changes);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(control->isEnabledForSegmentAtIndex(i), i != c.disabled);
    }
}

TEST(SegmentedControl, ShowsPicturesInBarStyleTintedAndFadesADisabledSegment)
{
    TestDriver driver;
    // A 10 × 10 black square.
    auto square = gfx::BitmapContext::create(10, 10);
    square->setFillColor(gfx::Color::blackColor());
    square->fillRect({ 0, 0, 10, 10 });
    const gfx::ImageRef picture = gfx::Image::withContext(*square);
    auto control = std::make_shared<SegmentedControl>(
        std::vector<gfx::ImageRef> { picture, picture, picture }, gfx::Rect(0, 100, 300, 44));
    // A segment made from a picture has an empty title.
    EXPECT_EQ(control->titleForSegmentAtIndex(0), "");
    control->setSegmentedControlStyle(SegmentedControlStyle::Bar);
    control->setTintColor(gfx::Color(120 / 255.0, 120 / 255.0, 120 / 255.0));
    control->setEnabled(false, 2);
    // Segment 1 now holds text, so the pixel checks below look at the pictures in segments 0 and
    // 2.
    control->setTitle("Text", 1);
    EXPECT_EQ(control->imageForSegmentAtIndex(1), nullptr) << "a title replaces the picture";
    EXPECT_EQ(control->imageForSegmentAtIndex(0), picture);
    driver.window().addSubview(control);
    driver.runPending();
    driver.snapshot(test::artifactsDir() + "/segmented-pictures.png");
    // x = 50 and x = 250 are the centres of the first and the last segment. The 10-point picture
    // in the first covers about 45 to 55 across and 117 to 127 down, so the tint read at (20, 110)
    // lies clear of it.
    const auto centre = driver.pixelAt({ 50, 122 }), faded = driver.pixelAt({ 250, 122 });
    const auto tint = driver.pixelAt({ 20, 110 });
    EXPECT_LT(centre[0], 10) << "the picture sits at the segment's centre";
    EXPECT_NEAR(tint[0], 120, 3) << "an unselected bar segment shows the tint";
    // Black is 0 and the tint 120, so a faded picture must land between the two: lighter than a
    // plain one, yet still darker than the bar.
    EXPECT_GT(faded[0], 50) << "a disabled segment's picture is faded toward the tint";
    EXPECT_LT(faded[0], 120);
}

TEST(Toolbar, FlexibleSpacesCentreTheItemBetweenThemAndButtonsRunTheirActions)
{
    TestDriver driver;
    auto toolbar = std::make_shared<Toolbar>(gfx::Rect(0, 435, 320, 45));
    toolbar->setBarStyle(BarStyle::Black);
    auto control = std::make_shared<SegmentedControl>(std::vector<std::string> { "A", "B" }, gfx::Rect(0, 0, 250, 35));
    // Builds a new item on each call, so the toolbar gets two separate spaces. A space does
    // nothing when tapped and needs no action.
    auto flexible = [] { return std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace, nullptr); };
    toolbar->setItems({ flexible(), std::make_shared<BarButtonItem>(control), flexible() });
    driver.window().addSubview(toolbar);
    driver.runPending();
    // The 320-point bar leaves 70 points beside the 250-point control, and the two spaces share
    // them equally, which puts it at x = 35. Vertically, (45 - 35) / 2 gives y = 5.
    EXPECT_EQ(control->frame(), gfx::Rect(35, 5, 250, 35));
    // A space has no view but still counts as an item, so the control is item 1.
    EXPECT_EQ(toolbar->viewForItemAtIndex(0), nullptr);
    driver.snapshot(test::artifactsDir() + "/toolbar-black.png");
    int taps = 0;
    // Replaces the whole list, so the new button is item 0.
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
    // The title view is centred in the 320 by 44 point bar at its own size: (320 - 160) / 2 = 80
    // and (44 - 30) / 2 = 7.
    EXPECT_EQ(control->frame(), gfx::Rect(80, 7, 160, 30));
    EXPECT_TRUE(navigation->navigationBar().titleLabel().isHidden());
    // A custom item on the right keeps its own size and ends 5 points short of the bar's edge,
    // which puts the spinner at x = 271.
    EXPECT_EQ(spinner->frame(), gfx::Rect(320 - 5 - 44, 0, 44, 44));
    root->navigationItem().setRightBarButtonItem(root->editButtonItem());
    // Pressing the button switches the controller's editing state, and the item's title changes
    // with it, so the next press has to look for "Done".
    EXPECT_TRUE(driver.pressButton("Edit"));
    EXPECT_TRUE(root->isEditing());
    EXPECT_EQ(root->editButtonItem()->title(), "Done");
    EXPECT_EQ(root->editButtonItem()->style(), BarButtonItemStyle::Done);
    EXPECT_TRUE(driver.pressButton("Done"));
    EXPECT_FALSE(root->isEditing());
    // Taking the title view away must both remove it from the bar and bring back the title label
    // that was hidden for it.
    root->navigationItem().setTitleView(nullptr);
    driver.runPending();
    EXPECT_EQ(control->superview(), nullptr);
    EXPECT_FALSE(navigation->navigationBar().titleLabel().isHidden());
}

TEST(NavigationBar, TheToolkitsOwnButtonsSpeakTheInterfacesLanguage)
{
    struct Case {
        const char* language;
        const char* edit;
        const char* done;
        const char* cancel;
        const char* back;
    };
    for (const Case& c : { Case { "en", "Edit", "Done", "Cancel", "Back" },
             Case { "ru", "Изменить", "Готово", "Отменить", "Назад" } }) {
        SCOPED_TRACE(c.language);
        // Set before the controllers and their buttons are made, so that these take their words in
        // the chosen language.
        fnd::Bundle::main().setLanguage(c.language);
        TestDriver driver;
        // Left without a title: the back button then has no controller title to show and falls
        // back on the toolkit's own word.
        auto root = std::make_shared<ViewController>();
        auto navigation = std::make_shared<NavigationController>(root);
        driver.window().setRootViewController(navigation);
        auto top = std::make_shared<ViewController>();
        top->setTitle("Notes");
        top->navigationItem().setRightBarButtonItem(top->editButtonItem());
        navigation->pushViewController(top, false);
        driver.runPending();
        // An assertion that stops the test, because the next line reads through the pointer.
        ASSERT_NE(navigation->navigationBar().leftButton(), nullptr);
        EXPECT_EQ(navigation->navigationBar().leftButton()->titleForState(ControlStateNormal), c.back)
            << "an untitled controller's back button";
        EXPECT_TRUE(driver.pressButton(c.edit));
        EXPECT_TRUE(top->isEditing());
        EXPECT_TRUE(driver.pressButton(c.done));
        EXPECT_FALSE(top->isEditing());
        // The item is asked for its title directly, without ever being put in a bar.
        EXPECT_EQ(BarButtonItem(BarButtonSystemItem::Cancel, nullptr).title(), c.cancel);
    }
    // The main bundle outlives this test, so without another call the last row's language would
    // stay in force for the tests that follow.
    fnd::Bundle::main().setLanguage("");
}
