// Sorting by drag through scripted gestures: the lift, swap and push styles, the empty slot after the last
// item, auto-scroll at the edges, the drop, and the scroll view's own pan while a cell is lifted.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridFixture.h"
#include "library/grid/GVGridViewAdditions.h"
#include "library/grid/GVGridViewLayoutStrategy.h"
#include "library/grid/GVGridViewLayoutStrategyFactory.h"
#include "ui/core/Layer.h"

using namespace lumentra;
using namespace lumentra::library;
using namespace lumentra::library::testing;

namespace {

using Log = std::vector<std::string>;

// A vertical grid (3 × 100-point items a row on the phone) keeps the positions easy to reach.
void useVertical(GridStage& s)
{
    s.grid->setLayoutStrategy(GVGridViewLayoutStrategyFactory::strategyFromType(0));
    s.grid->reloadData();
    s.driver.runPending();
}

// Presses on `from` for 0.3 s, starts the drag within its slot, then moves through `to`, one position each
// (0.1 s apart), and keeps the finger down.
void lift(GridStage& s, int from, const std::vector<int>& to)
{
    const gfx::Point start = s.middleOf(from);
    s.driver.touchDown(start);
    s.driver.advance(0.3);
    s.driver.touchMove({ start.x + 12, start.y });
    for (int p : to) {
        s.driver.advance(0.1);
        s.driver.touchMove(s.middleOf(p));
    }
}

void drop(GridStage& s)
{
    s.driver.touchUp();
    s.driver.advance(0.4);
}

} // namespace

TEST(GridSorting, APressLiftsTheCellIntoTheMainSuperviewShaking)
{
    GridStage s(ui::DeviceProfile::phone(), 20);
    auto holder = std::make_shared<ui::View>(s.driver.window().bounds());
    s.driver.window().addSubview(holder);
    holder->setUserInteractionEnabled(false);
    s.grid->setMainSuperView(holder.get());
    GVGridViewCell* cell = s.grid->cellForItemAtIndex(4);
    const gfx::Rect onScreen = cell->convertRectToView(cell->bounds(), nullptr);
    s.driver.touchDown(s.middleOf(4));
    s.driver.advance(0.15);
    EXPECT_EQ(s.grid->sortMovingItem(), nullptr);
    s.driver.advance(0.1);
    ASSERT_EQ(s.grid->sortMovingItem(), cell);
    EXPECT_EQ(cell->superview(), holder.get());
    EXPECT_EQ(cell->tag(), 0);
    EXPECT_EQ(s.grid->sortFuturePosition(), 4);
    EXPECT_EQ(cell->convertRectToView(cell->bounds(), nullptr), onScreen) << "where it was";
    EXPECT_TRUE(cell->isInShakingMode());
    EXPECT_NE(cell->contentView()->layer().animationForKey("shakeAnimation"), nullptr);
    EXPECT_EQ(s.source.log, Log { "start" });
    drop(s);
    EXPECT_EQ(cell->superview(), s.grid.get());
    EXPECT_EQ(cell->tag(), 54);
    EXPECT_FALSE(cell->isInShakingMode());
    EXPECT_EQ(s.source.log, (Log { "start", "end" }));
    EXPECT_EQ(s.grid->sortMovingItem(), nullptr);
    checkPlacedCells(*s.grid, s.source);
}

TEST(GridSorting, SwapAndPushStyles)
{
    struct Case {
        const char* name;
        int style;
        int from;
        std::vector<int> over;
        Log log;
        std::vector<int> items;
    };
    const Case cases[] = {
        { "swap: 2 over 5", 1, 2, { 5 }, { "start", "exchange 2 5", "end" }, { 0, 1, 5, 3, 4, 2, 6, 7 } },
        { "swap: 2 over 5 then 6", 1, 2, { 5, 6 }, { "start", "exchange 2 5", "exchange 5 6", "end" },
            { 0, 1, 5, 3, 4, 6, 2, 7 } },
        { "push: 2 to 5", 0, 2, { 5 }, { "start", "move 2 5", "end" }, { 0, 1, 3, 4, 5, 2, 6, 7 } },
        { "push: 6 back to 1", 0, 6, { 1 }, { "start", "move 6 1", "end" }, { 0, 6, 1, 2, 3, 4, 5, 7 } },
        { "over the empty slot after the last item", 1, 2, { 8 }, { "start", "end" }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridStage s(ui::DeviceProfile::phone(), 8, { 100, 100 });
        useVertical(s);
        s.grid->setStyle(c.style);
        // The empty slot after the last item: where position 8 would stand.
        lift(s, c.from, c.over);
        drop(s);
        EXPECT_EQ(s.source.log, c.log);
        EXPECT_EQ(s.source.items, c.items);
        EXPECT_EQ(checkPlacedCells(*s.grid, s.source), 8) << "every cell in its slot after the drop";
    }
}

TEST(GridSorting, HeldAtTheRightEdgeTheGridScrollsHalfAnItemAStepUpToTheEnd)
{
    GridStage s(ui::DeviceProfile::phone(), 20);
    s.grid->setLayoutStrategy(GVGridViewLayoutStrategyFactory::strategyFromType(1));
    s.grid->reloadData();
    s.driver.runPending();
    const double maxX = s.grid->contentSize().width - s.grid->bounds().width();
    ASSERT_GT(maxX, 100);
    // Lift item 0 and take it to the right edge, where the drag begins.
    s.driver.touchDown(s.middleOf(0));
    s.driver.advance(0.3);
    s.driver.touchMove(s.inWindow({ 300, 80 }));
    ASSERT_NE(s.grid->sortMovingItem(), nullptr);
    std::vector<double> offsets;
    for (int i = 0; i < 12; ++i) {
        s.driver.advance(0.3);
        offsets.push_back(s.grid->contentOffset().x);
    }
    EXPECT_NEAR(offsets[0], 50, 5) << "half an item width per step";
    EXPECT_NEAR(offsets[1], 100, 5);
    EXPECT_NEAR(offsets[2], 150, 5);
    EXPECT_EQ(offsets.back(), maxX) << "up to the limit";
    for (size_t i = 1; i < offsets.size(); ++i) EXPECT_GE(offsets[i], offsets[i - 1]);
    // At the limit it looks again every half second and stays.
    s.driver.advance(2);
    EXPECT_EQ(s.grid->contentOffset().x, maxX);
    drop(s);
    checkPlacedCells(*s.grid, s.source);
}

TEST(GridSorting, NoSecondDragDuringTheDropAndNoScrollingWhileLifted)
{
    GridStage s(ui::DeviceProfile::phone(), 30, { 100, 100 });
    useVertical(s);
    const gfx::Point offset = s.grid->contentOffset();
    lift(s, 4, { 5 });
    // Further moves of the finger carry the cell, never the content (away from the edges, where the grid
    // would scroll by itself).
    s.driver.touchMove(s.inWindow({ 270, 250 }));
    s.driver.touchMove(s.inWindow({ 280, 280 }));
    EXPECT_EQ(s.grid->contentOffset(), offset);
    EXPECT_FALSE(s.grid->isDragging());
    s.driver.touchUp();
    GVGridViewCell* dropping = s.grid->sortMovingItem();
    ASSERT_NE(dropping, nullptr);
    // A second press during the drop lifts nothing.
    s.driver.touchDown(s.middleOf(4));
    s.driver.advance(0.25);
    EXPECT_EQ(s.grid->sortMovingItem(), dropping);
    s.driver.touchUp();
    s.driver.advance(0.5);
    EXPECT_EQ(s.grid->sortMovingItem(), nullptr);
    EXPECT_EQ(s.source.log, (Log { "start", "exchange 4 5", "end" }));
    checkPlacedCells(*s.grid, s.source);
}

TEST(GridSorting, LongPressEntersEditModeWhenAskedAndNeverLiftsInEditMode)
{
    GridStage s(ui::DeviceProfile::phone(), 10);
    s.grid->setEnableEditOnLongPress(true);
    s.driver.longPress(s.middleOf(3), 0.5);
    EXPECT_TRUE(s.grid->isEditing());
    EXPECT_EQ(s.grid->sortMovingItem(), nullptr);
    s.driver.longPress(s.middleOf(3), 0.5);
    EXPECT_EQ(s.grid->sortMovingItem(), nullptr) << "in edit mode the press does not begin";
    s.grid->setEditing(false);
    s.grid->setEnableEditOnLongPress(false);
    s.driver.longPress(s.inWindow({ 160, 20 }), 0.5);
    EXPECT_EQ(s.grid->sortMovingItem(), nullptr) << "a press on empty space lifts nothing";
}
