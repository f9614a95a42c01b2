// The two-finger transform of a grid cell with a test delegate: nothing begins without a delegate, across two
// items or in edit mode; released at twice its size a cell goes back into its slot, above that it opens full
// size; the finish runs once, 0.1 s after the last recognizer ends.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridFixture.h"
#include "library/grid/GVGridViewTransformationDelegate.h"
#include "support/TestSupport.h"
#include "ui/gestures/PinchGestureRecognizer.h"

using namespace lumentra;
using namespace lumentra::library;
using namespace lumentra::library::testing;

namespace {

// Answers with a fixed size and a plain coloured view and writes each callback to one log, so the
// tests can check which calls came and in what order.
class RecordingTransformDelegate : public GVGridViewTransformationDelegate {
public:
    gfx::Size sizeInFullSizeForCell(GVGridView&, GVGridViewCell&, int index, ui::InterfaceOrientation) override
    {
        log.push_back("size " + std::to_string(index));
        return { 240, 300 };
    }
    std::shared_ptr<ui::View> fullSizeViewForCell(GVGridView&, GVGridViewCell&, int index) override
    {
        log.push_back("view " + std::to_string(index));
        auto view = std::make_shared<ui::View>();
        view->setBackgroundColor(gfx::Color::fromBytes(240, 200, 60));
        return view;
    }
    void didStartTransformingCell(GVGridView&, GVGridViewCell&) override { log.push_back("start"); }
    void didEnterFullSizeForCell(GVGridView&, GVGridViewCell&) override { log.push_back("full size"); }
    void didEndTransformingCell(GVGridView&, GVGridViewCell&) override { log.push_back("end"); }
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// The middle of item `index`'s slot in window points.
gfx::Point middleOf(GridStage& s, int index)
{
    // The point comes from the layout and not from the cell's frame, so it stays right while a
    // cell is lifted, scaled or turned.
    const GridPoint o = s.grid->layoutStrategy().originForItemAtPosition(index);
    return s.inWindow({ o.x + s.source.size.width / 2, o.y + s.source.size.height / 2 });
}

} // namespace

TEST(GridTransform, NothingBeginsWithoutADelegateAcrossTwoItemsOrInEditMode)
{
    GridStage s(ui::DeviceProfile::phone(), 6);
    s.driver.pinch(middleOf(s, 0), 20, 60);
    s.driver.advance(1);
    EXPECT_FALSE(s.grid->isInTransformingState()) << "no delegate";

    // From here on a delegate is set, so the refusals below can't be put down to a missing one.
    RecordingTransformDelegate delegate;
    s.grid->setTransformDelegate(&delegate);
    const gfx::Point a = middleOf(s, 0), b = middleOf(s, 1);
    const gfx::Point between { (a.x + b.x) / 2, (a.y + b.y) / 2 };
    // The pinch is centred halfway between the two items and starts as wide as their middles are
    // apart, which puts one finger on each.
    s.driver.pinch(between, b.x - a.x, b.x - a.x + 40);
    s.driver.advance(1);
    EXPECT_FALSE(s.grid->isInTransformingState()) << "two items";

    s.grid->setEditing(true, false);
    // Without edit mode really being on, the refusal below would prove nothing about it.
    ASSERT_TRUE(s.grid->isEditing());
    s.driver.pinch(middleOf(s, 0), 20, 60);
    s.driver.advance(1);
    EXPECT_FALSE(s.grid->isInTransformingState()) << "edit mode";
    // A refused pinch must not even ask for the full size or the view.
    EXPECT_TRUE(delegate.log.empty());
}

TEST(GridTransform, ReleasedAtTwiceItsSizeACellGoesBackAboveItOpensFullSize)
{
    struct Row {
        double to;
        bool fullSize;
    };
    // 2.0 is the limit itself and still goes back; full size needs more than that. The spread
    // grows from 30 to 60 points in the first row and to 78 in the second.
    for (const Row row : { Row { 2.0, false }, Row { 2.6, true } }) {
        SCOPED_TRACE(row.to);
        GridStage s(ui::DeviceProfile::phone(), 6);
        RecordingTransformDelegate delegate;
        s.grid->setTransformDelegate(&delegate);
        // Read before the pinch, since the transform changes the cell's frame and the slot is what
        // it must return to.
        const gfx::Rect slot = s.grid->cellForItemAtIndex(1)->frame();
        s.driver.pinch(middleOf(s, 1), 30, 30 * row.to, 0.5, 10);
        EXPECT_TRUE(s.grid->isInTransformingState());
        ASSERT_NE(s.grid->transformingItem(), nullptr);
        GVGridViewCell& cell = *s.grid->transformingItem();
        EXPECT_EQ(itemOf(cell), 1);
        // Both questions to the delegate come before the start is reported, and nothing more is
        // logged while the fingers are down.
        EXPECT_EQ(delegate.log, (Log { "size 1", "view 1", "start" }));
        // Covers the 0.1 s wait before the finish and the animation that follows it.
        s.driver.advance(1);
        if (row.fullSize) {
            EXPECT_EQ(delegate.log.back(), "full size");
            EXPECT_TRUE(cell.isInFullSizeMode());
            // Opening full size does not end the transform: the state lasts as long as the cell
            // stays open, which is also why edit mode is refused below.
            EXPECT_TRUE(s.grid->isInTransformingState());
            EXPECT_EQ(cell.fullSizeView()->frame().size, gfx::Size(240, 300));
            ASSERT_TRUE(s.driver.snapshot(test::artifactsDir() + "/grid-transform-full-size.png"));
            // The grid refuses edit mode meanwhile.
            s.grid->setEditing(true, false);
            EXPECT_FALSE(s.grid->isEditing());
        } else {
            EXPECT_EQ(delegate.log.back(), "end");
            EXPECT_FALSE(s.grid->isInTransformingState());
            EXPECT_EQ(cell.superview(), s.grid.get());
            EXPECT_EQ(cell.frame(), slot);
            // The content view must fill the cell again, with no scale or turn left over from the
            // gesture.
            EXPECT_EQ(cell.contentView()->frame(), cell.bounds());
            EXPECT_EQ(checkPlacedCells(*s.grid, s.source), 6);
        }
    }
}

TEST(GridTransform, TheFinishRunsOnce0Point1SecondsAfterTheLastRecognizerEnds)
{
    GridStage s(ui::DeviceProfile::phone(), 6);
    RecordingTransformDelegate delegate;
    s.grid->setTransformDelegate(&delegate);
    // Pinch and turn together: two recognizers end when the fingers lift.
    const gfx::Point centre = middleOf(s, 0);
    s.driver.touchDown({ centre.x - 15, centre.y }, { centre.x + 15, centre.y });
    for (int i = 1; i <= 10; ++i) {
        // The spread goes from 30 to 40 points, a factor of about 1.33 and so below the limit of
        // 2, while the fingers turn by half a radian. The cell therefore goes back to its slot,
        // and the log must finish with an end.
        const double half = 15 + i * 0.5, angle = i * 0.05;
        s.driver.touchMove({ centre.x - half * std::cos(angle), centre.y - half * std::sin(angle) },
            { centre.x + half * std::cos(angle), centre.y + half * std::sin(angle) });
        s.driver.advance(0.03);
    }
    ASSERT_TRUE(s.grid->isInTransformingState());
    s.driver.touchesUp();
    // 0.09 s and then 0.02 s more stand on either side of the 0.1 s wait.
    s.driver.advance(0.09);
    EXPECT_EQ(delegate.log.back(), "start") << "not yet";
    EXPECT_TRUE(s.grid->isInTransformingState());
    s.driver.advance(0.02);
    // The state clears when the finish begins, not when the cell has come to rest.
    EXPECT_FALSE(s.grid->isInTransformingState()) << "the finish began";
    s.driver.advance(1);
    // Two recognizers ended, so a finish started by each of them would show up here as two ends.
    EXPECT_EQ(std::count(delegate.log.begin(), delegate.log.end(), "end"), 1);
    EXPECT_EQ(checkPlacedCells(*s.grid, s.source), 6);
}
