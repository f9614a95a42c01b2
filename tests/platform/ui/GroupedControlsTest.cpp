// The settings-screen pieces: the on/off switch (tap, drag, value set in code), the rounded-rect button that
// sizes to its title, and the grouped table with section headers and accessory views.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/controls/Switch.h"
#include "ui/controls/TableView.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

// Puts a switch on a white panel and records each value it sends. The action captures `this`, so a
// fixture has to stay where it was built and must not be copied or moved.
struct SwitchFixture {
    TestDriver driver;
    // Asks for 100 by 30, but the switch takes its own kSize; only the origin is kept.
    std::shared_ptr<Switch> control = std::make_shared<Switch>(gfx::Rect(100, 100, 100, 30));
    std::vector<bool> sent;

    SwitchFixture()
    {
        auto panel = std::make_shared<View>(gfx::Rect(0, 20, 320, 460));
        panel->setBackgroundColor(gfx::Color::whiteColor());
        driver.window().addSubview(panel);
        driver.window().addSubview(control);
        control->addTarget(
            ControlEventValueChanged, [this](Control& c) { sent.push_back(static_cast<Switch&>(c).isOn()); });
        driver.runPending();
    }
    // Turns a distance from the switch's left edge into a window point at half its height: at(20)
    // has x = 120.
    gfx::Point at(double x) const { return { 100 + x, 100 + Switch::kSize.height / 2 }; }
};

} // namespace

TEST(Switch, TapTurnsItAndTellsTheTargets)
{
    SwitchFixture f;
    EXPECT_EQ(f.control->frame().size, Switch::kSize) << "made at its own size";
    f.driver.tap(f.at(20));
    // Lets the knob finish its slide, so its position and the track's pixels are read at rest.
    f.driver.advance(1);
    EXPECT_TRUE(f.control->isOn());
    EXPECT_EQ(f.control->knobRect().maxX(), Switch::kSize.width);
    f.driver.snapshot(test::artifactsDir() + "/switch-on.png");
    // With the knob at the right end, the point 15 from the left shows bare track.
    const auto onPixel = f.driver.pixelAt(f.at(15));
    EXPECT_GT(onPixel[2], 200) << "blue track when on";
    EXPECT_LT(onPixel[0], 100);
    // The same point as before, now on the side away from the knob: a tap toggles wherever it
    // lands.
    f.driver.tap(f.at(20));
    f.driver.advance(1);
    EXPECT_FALSE(f.control->isOn());
    EXPECT_EQ(f.sent, (std::vector<bool> { true, false }));
}

TEST(Switch, DragLeavesItOnTheSideTheFingerEnds)
{
    struct Row {
        double from, to;
        bool on;
        size_t sends;
    };
    // The switch starts off in each row. From 10 to 85 drags it on. From 10 to 20 is too short for
    // a drag and toggles it as a tap. From 85 to 30 ends on the off side, where it already was, so
    // nothing is sent.
    for (const Row row : { Row { 10, 85, true, 1 }, Row { 10, 20, true, 1 }, Row { 85, 30, false, 0 } }) {
        SCOPED_TRACE(row.to);
        // A new fixture per row, so neither the value nor the list of sends carries over.
        SwitchFixture f;
        f.driver.drag(f.at(row.from), f.at(row.to));
        f.driver.advance(1);
        // A short move is a tap; a drag ends where the finger ends.
        EXPECT_EQ(f.control->isOn(), row.on);
        EXPECT_EQ(f.sent.size(), row.sends);
    }
    SwitchFixture f;
    f.control->setOn(true);
    EXPECT_TRUE(f.control->isOn());
    EXPECT_TRUE(f.sent.empty()) << "a value set in code sends nothing";
}

TEST(RoundedRectButton, SizesToFitItsTitle)
{
    TestDriver driver;
    // Starts far too small, so the checks show that sizeToFit() replaces the size and leaves the
    // origin alone.
    auto button = std::make_shared<Button>(ButtonType::RoundedRect, gfx::Rect(30, 40, 5, 5));
    button->setTitle("Reload");
    button->sizeToFit();
    const gfx::Rect frame = button->frame();
    EXPECT_EQ(frame.origin, (gfx::Point { 30, 40 }));
    EXPECT_GE(frame.height(), 37);
    EXPECT_GT(frame.width(), 24 + 30) << "the title and its padding";
    auto longer = std::make_shared<Button>(ButtonType::RoundedRect);
    longer->setTitle("Reload from the data source");
    longer->sizeToFit();
    EXPECT_GT(longer->frame().width(), frame.width());
    auto custom = std::make_shared<Button>(ButtonType::Custom);
    custom->setTitle("Reload");
    custom->sizeToFit();
    // Both buttons have the same title, so the difference in width is exactly the rounded button's
    // padding, 24 points in total.
    EXPECT_EQ(custom->frame().width(), frame.width() - 24) << "a custom button has no padding";
}

namespace {

// Serves as data source and delegate in one; the fields are public so that a test can change them
// and reload.
class Sections : public TableViewDataSource, public TableViewDelegate {
public:
    // The length of `titles` sets the number of sections and both lists are read by section
    // number, so `rows` needs an entry for each title.
    std::vector<std::string> titles { "General", "", "Debug" };
    std::vector<int> rows { 1, 2, 2 };
    // A negative height leaves the choice to the table, which then uses its own 45 or 10 points.
    double headerHeight = -1;
    int made = 0;

    int numberOfSectionsInTableView(TableView&) override { return int(titles.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int section) override { return rows[size_t(section)]; }
    std::string tableViewTitleForHeaderInSection(TableView&, int section) override { return titles[size_t(section)]; }
    double tableViewHeightForHeaderInSection(TableView&, int) override { return headerHeight; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("cell");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "cell");
            ++made;
        }
        cell->textLabel().setText("Row " + std::to_string(path.row));
        // Made anew each time a row is filled, so a reused cell does not show the switch state of
        // the row it held before.
        auto toggle = std::make_shared<Switch>(gfx::Rect(0, 0, 100, 30));
        toggle->setOn(path.row == 0);
        cell->setAccessoryView(toggle);
        return cell;
    }
};

} // namespace

TEST(GroupedTable, SectionsShowTheirHeadersAndInsetGroups)
{
    TestDriver driver;
    Sections sections;
    auto table = std::make_shared<TableView>(gfx::Rect(0, 20, 320, 460), TableViewStyle::Grouped);
    table->setDataSource(&sections);
    table->setDelegate(&sections);
    driver.window().addSubview(table);
    driver.runPending();

    // Titled sections get a 45-point band, an untitled one 10; each group is followed by a 10-point gap.
    EXPECT_EQ(table->rectForHeaderInSection(0), (gfx::Rect { 0, 0, 320, 45 }));
    // Inset by 10 on both sides: 320 - 2 * 10 = 300 wide.
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 0 }), (gfx::Rect { 10, 45, 300, 44 }));
    // Section 0 ends at 45 + 44 = 89, and the gap of 10 puts the next band at 99.
    EXPECT_EQ(table->rectForHeaderInSection(1), (gfx::Rect { 0, 99, 320, 10 }));
    // The band ends at 109 and one row of 44 comes before this one: 109 + 44 = 153.
    EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 1 }), (gfx::Rect { 10, 153, 300, 44 }));
    EXPECT_EQ(table->rectForHeaderInSection(2).y(), 207);
    // The last section adds its band, two rows of 44 and the closing gap to 207, which makes 350.
    EXPECT_EQ(table->contentSize().height, 207 + 45 + 88 + 10);
    auto* header = dynamic_cast<Label*>(table->headerViewForSection(2));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "Debug");
    // An untitled section keeps its 10-point band but gets no view for it.
    EXPECT_EQ(table->headerViewForSection(1), nullptr);
    EXPECT_EQ(table->indexPathForRowAtPoint({ 100, 30 }), std::nullopt) << "a header is no row";

    // The accessory view sits at the row's right, centred, and the content stops before it.
    TableViewCell* cell = table->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_NE(cell, nullptr);
    const gfx::Rect accessory = cell->accessoryView()->frame();
    // In the cell's own coordinates: the row is 300 wide with a margin of 10 at the right, and 22
    // below is half its height of 44.
    EXPECT_EQ(accessory.maxX(), 300 - 10);
    EXPECT_NEAR(accessory.midY(), 22, 0.5);
    EXPECT_LE(cell->contentView().frame().maxX(), accessory.x());
    driver.snapshot(test::artifactsDir() + "/table-grouped.png");
    // The ground between groups, the group's white, the header's slate text colour somewhere in its band.
    const auto ground = driver.pixelAt({ 4, 20 + 100 });
    EXPECT_LT(ground[0], ground[2]) << "grey-blue ground";
    // The table starts 20 points down the window and the row 45 further, so this is 40 points into
    // the first row's 44.
    const auto inside = driver.pixelAt({ 40, 20 + 45 + 40 });
    EXPECT_EQ(inside[0], 255);

    // The delegate's height wins; a reload gives new headers.
    sections.headerHeight = 35;
    sections.titles[2] = "Gestures";
    table->reloadData();
    driver.runPending();
    // Moved up from 45 to 35, because the band above the row now has the delegate's height.
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 0 }).y(), 35);
    EXPECT_EQ(dynamic_cast<Label*>(table->headerViewForSection(2))->text(), "Gestures");
}

TEST(GroupedTable, EditModeHidesTheAccessoryView)
{
    TestDriver driver;
    Sections sections;
    auto table = std::make_shared<TableView>(gfx::Rect(0, 20, 320, 460), TableViewStyle::Grouped);
    table->setDataSource(&sections);
    table->setDelegate(&sections);
    driver.window().addSubview(table);
    driver.runPending();
    table->setEditing(true, false);
    driver.runPending();
    TableViewCell* cell = table->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_NE(cell, nullptr);
    // Hidden but still attached: accessoryView() goes on returning the view, so leaving edit mode
    // only has to show it again.
    EXPECT_TRUE(cell->accessoryView()->isHidden());
    table->setEditing(false, false);
    driver.runPending();
    // Uses the cell fetched during editing, so the table has to keep that cell for the row when
    // the mode changes.
    EXPECT_FALSE(cell->accessoryView()->isHidden());
}
