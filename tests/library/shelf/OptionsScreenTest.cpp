// The grid options screen pushed over a grid shelf: its sections and rows, the controls changing the grid at
// once (the spacing cut to whole points, push sorting), no picker left in a reused row, and how it looks.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/PropertyList.h"
#include "library/grid/GVGridView.h"
#include "library/grid/GVGridViewCell.h"
#include "library/grid/GVGridViewLayoutStrategy.h"
#include "library/service/LibraryTestSupport.h"
#include "library/shelf/GridController.h"
#include "library/shelf/OptionsViewController.h"
#include "library/shelf/SingleGridView.h"
#include "ui/controls/Button.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/PickerView.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/Slider.h"
#include "ui/controls/Switch.h"
#include "ui/controls/TableView.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

// Drives the options screen against a real grid shelf lying under it in one navigation stack.
// Setup seeds five books on disk, builds the shelf on them and hands its grid to the options
// screen. A test then finds a control by section and row, changes it, sends the control event
// itself and reads the result from the grid. The push test goes on to drag a book on the shelf and
// reads the order from the saved library file.
class OptionsScreenTest : public test::LibraryTest {
protected:
    void SetUp() override
    {
        test::LibraryTest::SetUp();
        fnd::Value records = fnd::Value::array();
        for (int i = 0; i < 5; ++i) {
            // For i = 0 the record is id "b0", name "Book 0" and file "book0.epub"; the sample is
            // copied under that same file name, so each record has a book file behind it.
            const std::string file = "book" + std::to_string(i) + ".epub";
            fnd::Value record = fnd::Value::dictionary();
            record.set("id", "b" + std::to_string(i));
            record.set("name", "Book " + std::to_string(i));
            record.set("filename", file);
            record.set("format", "epub");
            record.set("author", "Author");
            records.append(record);
            test::LibraryTest::copyFile(test::sourceDir() + "/resources/books/sample.epub", caches() + "/" + file);
        }
        // The file has to be there before BooksManager::create() below. A fatal failure here makes
        // gtest skip the test body.
        ASSERT_TRUE(fnd::writePropertyListFile(libraryFile(), records, fnd::PropertyListFormat::XML));
        markBundleMerged();
        driver = std::make_unique<ui::TestDriver>(ui::DeviceProfile::phone());
        library = BooksManager::create();
        shelf = std::make_shared<GridController>(*library);
        navigation = std::make_shared<ui::NavigationController>(shelf);
        driver->window().setRootViewController(navigation);
        driver->advance(0.5);
        options = std::make_shared<OptionsViewController>();
        // Handed over before the push, so the screen has its grid by the time it appears; the
        // tests read the same grid through the shelf.
        options->setGridView(shelf->gridViewRef());
        navigation->pushViewController(options, false);
        driver->advance(0.5);
    }
    void TearDown() override
    {
        // The screens are let go while the driver still exists, so it is reset last. The library
        // is not reset here: the shelf was built on a reference to it, and the member outlives the
        // shelf.
        driver->window().setRootViewController(nullptr);
        options.reset();
        navigation.reset();
        shelf.reset();
        driver.reset();
        test::LibraryTest::TearDown();
    }
    // Scrolls the row into view first, because a table has cells only for rows on show, then runs
    // the pending work. The pointer belongs to the table: after a later call that scrolls, the
    // same cell may stand for another row.
    ui::TableViewCell* cell(int section, int row)
    {
        ui::TableView& table = options->tableView();
        table.scrollRectToVisible(table.rectForRowAtIndexPath({ section, row }), false);
        driver->runPending();
        return table.cellForRowAtIndexPath({ section, row });
    }
    // Null both when the row has no cell and when its accessory is another kind of control, so a
    // wrong type shows up as a missing one.
    template <typename T> T* accessory(int section, int row)
    {
        ui::TableViewCell* c = cell(section, row);
        return c ? dynamic_cast<T*>(c->accessoryView().get()) : nullptr;
    }
    // Looks only at direct subviews of the content view; each match adds 1 and every other view 0.
    static int pickersIn(ui::TableViewCell& cell)
    {
        int n = 0;
        for (const auto& view : cell.contentView().subviews())
            n += std::dynamic_pointer_cast<ui::PickerView>(view) != nullptr;
        return n;
    }
    // Gives Python's printed list, quotes and closing line break included, so expected strings
    // must end in "\n".
    std::string savedNames() const
    {
        return test::plistPython("print([r['name'] for r in plistlib.load(open(path, 'rb'))])", libraryFile());
    }

    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<BooksManager> library;
    std::shared_ptr<GridController> shelf;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<OptionsViewController> options;
};

TEST_F(OptionsScreenTest, SectionsRowsAndTheirControls)
{
    EXPECT_EQ(options->title(), "Options");
    ui::TableView& table = options->tableView();
    EXPECT_EQ(table.style(), ui::TableViewStyle::Grouped);
    const char* headers[] = { "General", "Layout", "Sorting", "Gestures", "Debug" };
    const int rows[] = { 1, 4, 1, 2, 2 };
    ASSERT_EQ(table.numberOfSections(), 5);
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(options->tableViewTitleForHeaderInSection(table, s), headers[s]);
        EXPECT_EQ(table.numberOfRowsInSection(s), rows[s]);
        EXPECT_EQ(table.rectForHeaderInSection(s).height(), 35);
    }
    // The sections run from 0 to 4; an index past them gets a fallback title.
    EXPECT_EQ(options->tableViewTitleForHeaderInSection(table, 7), "Unknown");
    // The first Layout row is taller than its neighbour because it holds the strategy picker.
    EXPECT_EQ(table.rectForRowAtIndexPath({ 1, 0 }).height(), 160);
    EXPECT_EQ(table.rectForRowAtIndexPath({ 1, 1 }).height(), 45);
    ASSERT_TRUE(driver->snapshot(test::artifactsDir() + "/grid-options-phone.png"));

    // The initial values are the grid's.
    GVGridView& grid = *shelf->gridView();
    // Compared with the grid's own getters and not with constants, so new defaults in the grid do
    // not break the test.
    EXPECT_EQ(accessory<ui::Switch>(0, 0)->isOn(), grid.isEditing());
    EXPECT_EQ(accessory<ui::Slider>(1, 1)->value(), grid.itemSpacing());
    EXPECT_EQ(accessory<ui::Switch>(1, 2)->isOn(), grid.centerGrid());
    EXPECT_EQ(accessory<ui::Slider>(1, 3)->value(), grid.minEdgeInsets().top);
    EXPECT_EQ(accessory<ui::SegmentedControl>(2, 0)->selectedSegmentIndex(), 0) << "the shelf swaps";
    EXPECT_EQ(cell(1, 1)->detailTextLabel()->text(), "Spacing");
    // The last row of the last section: fetching it scrolls the table down, which is why the
    // second snapshot shows the other end of the screen.
    auto* reload = accessory<ui::Button>(4, 1);
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->currentTitle(), "Reload");
    EXPECT_GE(reload->frame().height(), 37) << "sized to fit";
    ASSERT_TRUE(driver->snapshot(test::artifactsDir() + "/grid-options-phone-debug.png"));
}

TEST_F(OptionsScreenTest, SpacingIsCutToWholePoints)
{
    auto* slider = accessory<ui::Slider>(1, 1);
    ASSERT_NE(slider, nullptr);
    // 7.8 has to give 7; rounding would give 8. Setting a value in code sends no event, so the
    // next line sends the one a finger would.
    slider->setValue(7.8);
    slider->sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_EQ(shelf->gridView()->itemSpacing(), 7);
    auto* insets = accessory<ui::Slider>(1, 3);
    insets->setValue(20);
    insets->sendActionsForControlEvents(ui::ControlEventValueChanged);
    // The first test compares this slider with the top inset; reading the left one here shows that
    // it reaches another edge too.
    EXPECT_EQ(shelf->gridView()->minEdgeInsets().left, 20);
}

TEST_F(OptionsScreenTest, PushStyleMakesTheDragPushTheOthersAlong)
{
    auto* style = accessory<ui::SegmentedControl>(2, 0);
    ASSERT_NE(style, nullptr);
    style->setSelectedSegmentIndex(1);
    style->sendActionsForControlEvents(ui::ControlEventValueChanged);
    // Segment and style numbers differ: segment 1, push, is style value 0.
    EXPECT_EQ(int(shelf->gridView()->style()), 0);

    navigation->popViewControllerAnimated(false);
    driver->advance(0.5);
    // Aims at the middle of the cover, not of the cell. Converting to a null view gives window
    // points, which the touches need.
    auto centre = [&](int index) {
        auto* content
            = dynamic_cast<SingleGridView*>(shelf->gridView()->cellForItemAtIndex(index)->contentView().get());
        const gfx::Rect cover = content->bookCover().frame();
        return content->convertPointToView({ cover.midX(), cover.midY() }, nullptr);
    };
    // Both points are taken before the touch, since the cells move during the drag.
    const gfx::Point from = centre(0), over = centre(2);
    driver->touchDown(from);
    driver->advance(0.3);
    // Ten even steps over half a second; at i = 5 the finger is halfway between the two covers.
    for (int i = 1; i <= 10; ++i) {
        driver->touchMove({ from.x + (over.x - from.x) * i / 10.0, from.y + (over.y - from.y) * i / 10.0 });
        driver->advance(0.05);
    }
    driver->touchUp();
    driver->advance(1);
    // Book 0 lands at index 2 and the two books it passed move up by one. A swap would have given
    // 2, 1, 0, 3, 4.
    EXPECT_EQ(savedNames(), "['Book 1', 'Book 2', 'Book 0', 'Book 3', 'Book 4']\n");
}

TEST_F(OptionsScreenTest, AReusedRowKeepsNoPicker)
{
    ui::TableViewCell* strategies = cell(1, 0);
    ASSERT_NE(strategies, nullptr);
    EXPECT_EQ(pickersIn(*strategies), 1);
    // The picker row scrolls away and its cell comes back for another row.
    ui::TableView& table = options->tableView();
    // At 120 points the table is lower than the 160-point picker row, so going to later sections
    // pushes that row out and frees its cell.
    table.setFrame({ 0, 0, 320, 120 });
    driver->runPending();
    for (int s = 2; s < 5; ++s)
        for (int r = 0; r < table.numberOfRowsInSection(s); ++r) {
            ui::TableViewCell* c = cell(s, r);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(pickersIn(*c), 0) << s << "," << r;
        }
    ui::TableViewCell* again = cell(1, 0);
    ASSERT_NE(again, nullptr);
    // Exactly one: the returning row has neither lost its picker nor gained a second.
    EXPECT_EQ(pickersIn(*again), 1);

    // Picking a strategy hands the grid a new one of that type.
    auto picker = std::dynamic_pointer_cast<ui::PickerView>(again->contentView().subviews().back());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->selectedRowInComponent(0), 2) << "the shelf's paged strategy";
    // Called directly in the picker's place, with row 0 of component 0; the grid's strategy type
    // must change from the selected 2 to 0.
    options->didSelectRow(*picker, 0, 0);
    EXPECT_EQ(shelf->gridView()->layoutStrategy().type(), 0);
    EXPECT_EQ(OptionsViewController::titleForRow(9), "Unknown");
}

} // namespace
} // namespace lumentra
