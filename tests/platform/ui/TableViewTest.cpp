// The plain table: cells for the rows on screen only and reused, rows under the header view, selection by a
// tap, batch updates with the platform's row-count check and their animations, and edit mode with deletion
// confirmed by the red button and rows moved by their handles.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Exception.h"
#include "support/TestSupport.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/controls/TableView.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

// Serves as data source and delegate at once, with the names as the model. Tests change the names
// directly and then tell the table, so they can also make the two disagree on purpose.
struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<std::string> names;
    // Goes up only when no cell could be reused, which is how the scrolling test measures reuse.
    int cellsMade = 0;
    bool movable = false;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> committed;
    std::vector<std::pair<int, int>> moves;

    explicit Rows(int count)
    {
        for (int i = 0; i < count; ++i) names.push_back("Row " + std::to_string(i));
    }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return int(names.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        // Nothing to reuse, so a cell is made with the same identifier that was asked for; with a
        // different one it would never be found again. What is the same for all rows is set here
        // once.
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Cell");
            cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
            ++cellsMade;
        }
        // Set for new and reused cells alike, because a reused one still shows the text of its
        // former row.
        cell->textLabel().setText(names[size_t(path.row)]);
        cell->detailTextLabel()->setText("detail");
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath path) override { selected.push_back(path); }
    void tableViewCommitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath path) override
    {
        // Only notes the request and leaves the names as they are, so the row stays in the table
        // and its cell can still be examined after the deletion is confirmed.
        committed.push_back(path);
    }
    bool implementsMoveRow() const override { return movable; }
    void tableViewMoveRowAtIndexPath(TableView&, IndexPath from, IndexPath to) override
    {
        moves.emplace_back(from.row, to.row);
        auto name = names[size_t(from.row)];
        // The target row counts positions after the moved name has been taken out, so erasing
        // comes before inserting. Moving 1 to 4 among six rows gives 0, 2, 3, 4, 1, 5. The name is
        // copied first, since erasing destroys the original.
        names.erase(names.begin() + from.row);
        names.insert(names.begin() + to.row, name);
    }
};

struct Fixture {
    TestDriver driver;
    Rows rows;
    std::shared_ptr<TableView> table = std::make_shared<TableView>(gfx::Rect(0, 20, 320, 460));

    explicit Fixture(int count)
        : rows(count)
    {
        // The table is given the address of a member, so a fixture must not be copied or moved
        // once it is built.
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        driver.window().addSubview(table);
        driver.runPending();
    }
    std::string textAt(int row) const
    {
        // There is no cell for a row that is off the screen, and the placeholder text then makes a
        // comparison fail readably instead of following a null pointer.
        auto* cell = table->cellForRowAtIndexPath({ 0, row });
        return cell ? cell->textLabel().text() : "(none)";
    }
    gfx::Point windowPoint(const View& view) const
    {
        // The centre is taken from the origin of the bounds, which need not be zero: a scrolled
        // view shifts it. Converting to a null view gives window coordinates, as the driver
        // expects.
        return view.convertPointToView(
            view.bounds().origin + gfx::Point(view.bounds().width() / 2, view.bounds().height() / 2), nullptr);
    }
};

} // namespace

TEST(TableView, MakesCellsForTheRowsOnScreenAndReusesThemWhileScrolling)
{
    Fixture f(100);
    auto header = std::make_shared<View>(gfx::Rect(0, 0, 320, 50));
    header->setBackgroundColor(gfx::Color::withWhite(0.97));
    f.table->setTableHeaderView(header);
    f.table->reloadData();
    f.driver.runPending();
    EXPECT_EQ(f.table->rectForRowAtIndexPath({ 0, 0 }), gfx::Rect(0, 50, 320, 44));
    EXPECT_EQ(f.table->rectForRowAtIndexPath({ 0, 99 }), gfx::Rect(0, 50 + 99 * 44, 320, 44));
    // Row 100 is one past the last of the hundred rows and gives an empty rectangle.
    EXPECT_EQ(f.table->rectForRowAtIndexPath({ 0, 100 }), gfx::Rect());
    EXPECT_EQ(f.table->contentSize().height, 50 + 100 * 44);
    const int onScreen = int(f.table->indexPathsForVisibleRows().size());
    EXPECT_EQ(onScreen, 10) << "rows 0 to 9 meet the 460 points under the 50-point header";
    const int made = f.rows.cellsMade;
    EXPECT_LE(made, onScreen + 1);
    f.driver.snapshot(test::artifactsDir() + "/table-plain.png");
    // Each drag moves the finger up by 390 points, so eight of them scroll 3120. That is less than
    // the 3990 at which the 4450 points of content end in a 460-point table, so no drag is cut
    // short and the offset can be compared exactly.
    for (int i = 0; i < 8; ++i) f.driver.drag({ 160, 450 }, { 160, 60 });
    EXPECT_EQ(f.table->contentOffset().y, 8 * 390);
    EXPECT_LE(f.rows.cellsMade, made + 2) << "cells leaving the screen are reused";
    const auto visible = f.table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    // At offset 3120 the first visible row is 69, as (3120 - 50) / 44 is a little under 70. Its
    // cell has served other rows, so the right text shows that it was filled again.
    EXPECT_EQ(f.textAt(visible.front().row), "Row " + std::to_string(visible.front().row));
    // The point is in the content's coordinates and not the screen's: 3131 is one point below the
    // top of row 70.
    EXPECT_EQ(f.table->indexPathForRowAtPoint({ 10, 50 + 44 * 70 + 1 }), (IndexPath { 0, 70 }));
}

TEST(TableView, ATapSelectsTheRowAndADragDoesNot)
{
    Fixture f(20);
    // The table starts at 20 and two rows of 44 lie above, so this is 20 points into row 2.
    f.driver.tap({ 100, 20 + 44 * 2 + 20 });
    ASSERT_EQ(f.rows.selected.size(), 1u);
    EXPECT_EQ(f.rows.selected[0], (IndexPath { 0, 2 }));
    EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath { 0, 2 }));
    EXPECT_TRUE(f.table->cellForRowAtIndexPath({ 0, 2 })->isSelected());
    f.driver.snapshot(test::artifactsDir() + "/table-selected.png");
    f.table->deselectRowAtIndexPath({ 0, 2 }, true);
    EXPECT_FALSE(f.table->cellForRowAtIndexPath({ 0, 2 })->isSelected());
    // Twenty rows are 880 points high in a table of 460, so there is room to scroll, and the
    // finger's movement must not count as a tap on the row it started on.
    f.driver.drag({ 100, 300 }, { 100, 200 });
    EXPECT_EQ(f.rows.selected.size(), 1u);
}

TEST(TableView, BatchUpdatesCheckTheRowCountsAsThePlatformDoes)
{
    Fixture f(5);
    // The model now has four names. The table knows five rows and is told of one more, so it
    // expects six and throws. Its own count stays at five, which the batch below relies on.
    f.rows.names.erase(f.rows.names.begin() + 1);
    EXPECT_THROW(f.table->insertRowsAtIndexPaths({ { 0, 0 } }, TableViewRowAnimation::Right), fnd::Exception);
    f.rows.names.insert(f.rows.names.begin(), "New");
    f.table->beginUpdates();
    // Deletions use the row numbers from before the batch and insertions those from after it. Old
    // row 1 is "Row 1", new row 0 is "New", and five less one plus one matches the five names. The
    // counts are compared when the batch ends, not at each call.
    f.table->deleteRowsAtIndexPaths({ { 0, 1 } }, TableViewRowAnimation::Fade);
    f.table->insertRowsAtIndexPaths({ { 0, 0 } }, TableViewRowAnimation::Right);
    EXPECT_NO_THROW(f.table->endUpdates());
    f.driver.runPending();
    auto* arriving = f.table->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_NE(arriving, nullptr);
    EXPECT_EQ(arriving->textLabel().text(), "New");
    // Looks at the animation at its start, then on the way after 0.15 seconds, and after 0.35
    // seconds in all expects the cell at rest in its place.
    EXPECT_GT(arriving->frame().x(), 200) << "row 0 slides in from the right";
    f.driver.advance(0.15);
    EXPECT_GT(arriving->frame().x(), 0);
    f.driver.advance(0.2);
    EXPECT_EQ(arriving->frame(), gfx::Rect(0, 0, 320, 44));
    EXPECT_EQ(f.textAt(1), "Row 0");
    EXPECT_EQ(f.textAt(2), "Row 2") << "Row 1 went";
    EXPECT_EQ(f.table->indexPathsForVisibleRows().size(), 5u);
    try {
        // Two names more make seven, while the table told of a single insertion expects six. The
        // message has to contain the model's count, "(7)".
        f.rows.names.push_back("two");
        f.rows.names.push_back("more");
        f.table->insertRowsAtIndexPaths({ { 0, 5 } }, TableViewRowAnimation::Fade);
        FAIL() << "two rows more with one inserted";
    } catch (const fnd::Exception& e) {
        EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
        EXPECT_NE(std::string(e.reason()).find("(7)"), std::string::npos) << e.reason();
    }
    f.table->reloadSections({ 0 }, TableViewRowAnimation::Automatic);
    f.driver.advance(0.4);
    EXPECT_EQ(f.textAt(6), "more") << "a reloaded section takes any count";
}

TEST(TableView, EditModeDeletesThroughTheConfirmingButton)
{
    Fixture f(6);
    f.table->setEditing(true, true);
    f.driver.advance(0.4);
    auto* cell = f.table->cellForRowAtIndexPath({ 0, 3 });
    ASSERT_NE(cell->editingControl(), nullptr);
    EXPECT_EQ(cell->contentView().frame().x(), TableViewCell::kEditControlWidth);
    EXPECT_EQ(cell->reorderControl(), nullptr) << "no handles when the data source cannot move rows";
    f.driver.tap(f.windowPoint(*cell->editingControl()));
    ASSERT_NE(cell->deleteConfirmationButton(), nullptr);
    EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), "Delete");
    f.driver.snapshot(test::artifactsDir() + "/table-edit-confirm.png");
    // This tap lands on row 0, away from the row with the button. It only puts the button away and
    // is neither a selection nor a deletion.
    f.driver.tap({ 100, 30 });
    EXPECT_EQ(cell->deleteConfirmationButton(), nullptr) << "a tap elsewhere takes the button away";
    EXPECT_TRUE(f.rows.selected.empty()) << "rows are not selected in edit mode";
    // The button is gone, so the round control has to be tapped anew to bring it back. Only the
    // tap on the button itself commits, and the count of one shows that the earlier taps did not.
    f.driver.tap(f.windowPoint(*cell->editingControl()));
    f.driver.tap(f.windowPoint(*cell->deleteConfirmationButton()));
    ASSERT_EQ(f.rows.committed.size(), 1u);
    EXPECT_EQ(f.rows.committed[0], (IndexPath { 0, 3 }));
    f.table->setEditing(false, false);
    EXPECT_EQ(cell->editingControl(), nullptr);
    EXPECT_EQ(cell->contentView().frame().x(), 0);
}

TEST(TableView, InEditModeATapSelectsOnlyWhenSelectionDuringEditingIsAllowedAndTheEditingAccessoryShows)
{
    // Gives no row an editing style, so edit mode shows no delete control and does not push the
    // content to the right.
    struct NoStyle : Rows {
        using Rows::Rows;
        TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, IndexPath) override
        {
            return TableViewCellEditingStyle::None;
        }
    };
    TestDriver driver;
    NoStyle rows(6);
    auto table = std::make_shared<TableView>(gfx::Rect(0, 20, 320, 460));
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    driver.window().addSubview(table);
    driver.runPending();
    auto toggle = std::make_shared<View>(gfx::Rect(0, 0, 79, 27));
    auto* cell = table->cellForRowAtIndexPath({ 0, 1 });
    ASSERT_NE(cell, nullptr);
    cell->setEditingAccessoryView(toggle);
    driver.runPending();
    EXPECT_TRUE(toggle->isHidden()) << "outside edit mode";
    // The same table and cell go through both passes. The noted selections are cleared at the
    // start and edit mode is left at the end, so the second pass enters it afresh.
    for (bool allows : { false, true }) {
        SCOPED_TRACE(allows ? "allowed" : "not allowed");
        rows.selected.clear();
        table->setAllowsSelectionDuringEditing(allows);
        table->setEditing(true, false);
        driver.runPending();
        EXPECT_FALSE(toggle->isHidden());
        EXPECT_EQ(toggle->frame().maxX(), 320 - 10);
        EXPECT_EQ(cell->contentView().frame().x(), 0) << "a row without an editing style is not indented";
        // Lands 20 points into row 1, which covers y from 64 to 108 in the window.
        driver.tap({ 100, 20 + 44 + 20 });
        const std::vector<IndexPath> expected = allows ? std::vector<IndexPath> { IndexPath { 0, 1 } } : std::vector<IndexPath> {};
        EXPECT_EQ(rows.selected, expected);
        table->setEditing(false, false);
    }
}

TEST(TableView, AHandleDragsARowToItsNewPlace)
{
    Fixture f(6);
    // Has to be set before edit mode begins, which is when the test expects the cells to get their
    // handles.
    f.rows.movable = true;
    f.table->setEditing(true, false);
    f.driver.runPending();
    auto* cell = f.table->cellForRowAtIndexPath({ 0, 1 });
    ASSERT_NE(cell->reorderControl(), nullptr);
    f.driver.snapshot(test::artifactsDir() + "/table-edit-handles.png");
    const gfx::Point handle = f.windowPoint(*cell->reorderControl());
    // Three row heights are 132 points, which take the row from 1 to 4. The drag is spread over
    // twelve steps, and the pause after it lets the rows settle before their frames are compared.
    f.driver.drag(handle, handle + gfx::Point(0, 44 * 3), 0.5, 12);
    f.driver.advance(0.3);
    ASSERT_EQ(f.rows.moves.size(), 1u);
    EXPECT_EQ(f.rows.moves[0], std::make_pair(1, 4));
    EXPECT_EQ(f.table->contentOffset().y, 0) << "the handle's drag does not scroll";
    // The data source has reordered its names by now, so equal texts in every row show that table
    // and model agree after the move.
    for (int row = 0; row < 6; ++row) EXPECT_EQ(f.textAt(row), f.rows.names[size_t(row)]) << row;
    EXPECT_EQ(f.table->cellForRowAtIndexPath({ 0, 4 })->frame(), gfx::Rect(0, 4 * 44, 320, 44));
}

namespace {

// Two sections of two rows, with a footer view under the first only.
struct FootedRows : Rows {
    // The size differs from the band on purpose: the table must stretch the view from 50 by 5 to
    // the full width of 320 and the height given for the footer.
    std::shared_ptr<View> footer = std::make_shared<View>(gfx::Rect(0, 0, 50, 5));
    double footerHeight = 70;

    FootedRows()
        : Rows(2)
    {
    }
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    double tableViewHeightForFooterInSection(TableView&, int section) override { return section == 0 ? footerHeight : -1; }
    std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, int section) override
    {
        return section == 0 ? footer : nullptr;
    }
};

} // namespace

TEST(TableView, ASectionsFooterViewFillsItsBandUnderTheRows)
{
    for (const TableViewStyle style : { TableViewStyle::Plain, TableViewStyle::Grouped }) {
        SCOPED_TRACE(style == TableViewStyle::Plain ? "plain" : "grouped");
        TestDriver driver;
        FootedRows rows;
        auto table = std::make_shared<TableView>(gfx::Rect(0, 20, 320, 460), style);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        driver.window().addSubview(table);
        driver.runPending();

        // The rows' end is asked of the table and not written as a number, so one check serves
        // both styles, wherever their rows start.
        const gfx::Rect lastRow = table->rectForRowAtIndexPath({ 0, 1 });
        EXPECT_EQ(rows.footer->superview(), table.get());
        EXPECT_EQ(rows.footer->frame(), gfx::Rect(0, lastRow.maxY(), 320, rows.footerHeight));
        // The next section starts under the band.
        EXPECT_GE(table->rectForHeaderInSection(1).y(), lastRow.maxY() + rows.footerHeight);

        // A reload asks again and leaves one footer view.
        rows.footerHeight = 40;
        table->reloadData();
        driver.runPending();
        EXPECT_EQ(rows.footer->frame().height(), 40);
        size_t footers = 0;
        // The data source returns the same view at each load, so it is counted by identity; each
        // match adds one. A reload that added it again without taking it out would give two.
        for (const auto& sub : table->subviews()) footers += sub == rows.footer;
        EXPECT_EQ(footers, 1u);
    }
}
