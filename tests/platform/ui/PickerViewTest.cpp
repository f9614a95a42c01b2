// The picker view: wheels laid out at the delegate's widths and row heights, the selected rows on the middle
// line, row views from the delegate and reused, and one did-select when a drag settles on another row.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/controls/Label.h"
#include "ui/controls/PickerView.h"
#include "ui/controls/PickerViewDelegate.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

// Plays both data source and delegate for the picker, and keeps count of what the picker asks for
// and reports, so that the tests can check it.
class Wheels : public PickerViewDataSource, public PickerViewDelegate {
public:
    // rows and widths are both indexed by component, and the number of wheels comes from rows
    // alone, so widths needs at least as many entries.
    std::vector<int> rows { 10, 8, 5 };
    std::vector<double> widths { 200, 40, 40 };
    int made = 0;
    int reused = 0;
    std::vector<std::pair<int, int>> selections;

    int numberOfComponentsInPickerView(PickerView&) override { return int(rows.size()); }
    int numberOfRowsInComponent(PickerView&, int component) override { return rows[size_t(component)]; }
    double widthForComponent(PickerView&, int component) override { return widths[size_t(component)]; }
    double rowHeightForComponent(PickerView&, int) override { return 40; }
    // The cast yields null both when nothing is offered for reuse and when the offered view is no
    // label; in either case a new label is made and counted.
    std::shared_ptr<View> viewForRow(PickerView&, int row, int component, std::shared_ptr<View> reusing) override
    {
        auto label = std::dynamic_pointer_cast<Label>(reusing);
        if (label)
            ++reused;
        else {
            ++made;
            label = std::make_shared<Label>();
            // Alignment and background are the same for each row, so they are set once and stay
            // with the label when it is reused.
            label->setTextAlignment(TextAlignment::Center);
            label->setBackgroundColor(std::nullopt);
        }
        // A reused label still carries the text of its former row, so the text is set on both
        // paths. It reads wheel first, then row: row 7 of wheel 1 is "1:7".
        label->setText(std::to_string(component) + ":" + std::to_string(row));
        return label;
    }
    // Pairs are stored row first, the reverse of the order in the label text.
    void didSelectRow(PickerView&, int row, int component) override { selections.push_back({ row, component }); }
};

// Gives an empty string when the row has no view at the moment or its view is not a label, so a
// missing row shows up as a failed comparison and not a crash.
std::string rowText(PickerView& picker, int row, int component)
{
    auto* label = dynamic_cast<Label*>(picker.viewForRow(row, component));
    return label ? label->text() : "";
}

} // namespace

TEST(PickerView, LaysOutTheWheelsAndShowsTheSelectedRowsOnTheMiddleLine)
{
    TestDriver driver;
    Wheels wheels;
    auto picker = std::make_shared<PickerView>(gfx::Rect(0, 244, 320, 216));
    // The data source must be in place before rows are selected, because the picker needs the row
    // counts to tell which rows exist.
    picker->setDataSource(&wheels);
    picker->setDelegate(&wheels);
    picker->setShowsSelectionIndicator(true);
    driver.window().addSubview(picker);
    picker->selectRow(3, 0, false);
    picker->selectRow(7, 1, false);
    // Wheel 1 has rows 0 to 7. Asking for 9 leaves the earlier 7 alone; 7 is chosen first so that
    // a refused call can be told from one falling back to row 0.
    picker->selectRow(9, 1, false);
    driver.runPending();
    EXPECT_EQ(picker->selectedRowInComponent(0), 3);
    EXPECT_EQ(picker->selectedRowInComponent(1), 7) << "a row out of range is ignored";
    EXPECT_EQ(picker->selectedRowInComponent(2), 0);
    // There are wheels 0 to 2 only, and a wheel that does not exist answers -1, which cannot be
    // mistaken for a row.
    EXPECT_EQ(picker->selectedRowInComponent(3), -1);
    EXPECT_EQ(picker->frameOfComponent(0).width(), 200);
    EXPECT_EQ(picker->frameOfComponent(1).minX() - picker->frameOfComponent(0).maxX(), PickerView::kComponentGap);
    // If the left margin is m, centring puts the right end at 320 - m, so the two edges add up to
    // 320 whatever the gaps are.
    EXPECT_NEAR(picker->frameOfComponent(0).minX() + picker->frameOfComponent(2).maxX(), 320, 1) << "centred";
    View* selected = picker->viewForRow(3, 0);
    ASSERT_TRUE(selected);
    // The row's place is taken in the picker's coordinates, where the middle line is 216 / 2 = 108
    // wherever the picker sits in the window.
    const gfx::Rect inPicker = selected->convertRectToView(selected->bounds(), picker.get());
    EXPECT_NEAR(inPicker.midY(), 108, 0.5);
    EXPECT_EQ(inPicker.height(), 40);
    // Row 9 is six rows of 40 below the selected one, 240 points from the middle line, while the
    // picker shows only 108 on either side.
    EXPECT_EQ(picker->viewForRow(9, 0), nullptr) << "rows out of sight have no view";
    // Rows chosen by code are not reported; the delegate hears only of those the user settles on.
    EXPECT_TRUE(wheels.selections.empty());
    driver.snapshot(test::artifactsDir() + "/picker-view.png");
}

TEST(PickerView, ADragSettlesOnTheNearestRowTellsOnceAndReusesRowViews)
{
    TestDriver driver;
    Wheels wheels;
    auto picker = std::make_shared<PickerView>(gfx::Rect(0, 244, 320, 216));
    picker->setDataSource(&wheels);
    picker->setDelegate(&wheels);
    driver.window().addSubview(picker);
    driver.runPending();
    // The first layout has to make its labels, so they are counted apart and only those made
    // during the drags are held against the limit below.
    const int made = wheels.made;

    struct Row {
        int component;
        int rows;
        int expected;
    };
    // The rows build on each other, since the picker is kept: wheel 0 goes 0 to 4, then back 2 to
    // 2. Wheel 1 is dragged far past both ends and stops at 7 and at 0; wheel 2 is not moved at
    // all.
    for (const Row row : { Row { 0, 4, 4 }, Row { 0, -2, 2 }, Row { 1, 20, 7 }, Row { 1, -30, 0 }, Row { 2, 0, 0 } }) {
        SCOPED_TRACE(testing::Message() << "wheel " << row.component << " by " << row.rows);
        wheels.selections.clear();
        const int before = picker->selectedRowInComponent(row.component);
        ASSERT_TRUE(driver.dragPickerWheel(*picker, row.component, row.rows));
        EXPECT_EQ(picker->selectedRowInComponent(row.component), row.expected);
        // A drag that ends on the row it started from is no change, so nothing may be reported;
        // otherwise exactly one report is allowed, without the rows passed on the way.
        if (row.expected == before)
            EXPECT_TRUE(wheels.selections.empty());
        else
            EXPECT_EQ(wheels.selections, (std::vector<std::pair<int, int>> { { row.expected, row.component } }));
        EXPECT_EQ(rowText(*picker, row.expected, row.component),
            std::to_string(row.component) + ":" + std::to_string(row.expected));
    }
    EXPECT_GT(wheels.reused, 0);
    EXPECT_LT(wheels.made - made, 12) << "views that left the wheel came back";
}
