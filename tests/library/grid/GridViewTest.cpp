// The grid view over a recording data source on the virtual clock: loading by pages, recycling, the item
// operations and their animations, edit mode, taps, and the edge cases of offsets and rotation.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "GridFixture.h"
#include "library/grid/GVGridViewLayoutStrategy.h"
#include "library/grid/GVGridViewLayoutStrategyFactory.h"
#include "ui/controls/Button.h"
#include "ui/core/Layer.h"

using namespace lumentra;
using namespace lumentra::library;
using namespace lumentra::library::testing;

namespace {

// A device and the number of items one page of the default layout holds on it, from which the
// tests work out the expected ranges.
struct Profile {
    const char* name;
    ui::DeviceProfile device;
    int perPage;
};

const Profile kProfiles[] = {
    { "phone", ui::DeviceProfile::phone(), 6 },
    { "tablet", ui::DeviceProfile::pad(), 42 },
};

// Drags the grid one page on (or back) and lets it settle.
void page(GridStage& s, int direction)
{
    // The finger crosses 60% of the width, on a 320-point grid from 256 to 64, which is enough to
    // turn the page. It moves against the direction of the page turn. The x values come from the
    // width alone, so the grid must start at the window's left edge.
    const double w = s.grid->bounds().width(), y = s.grid->frame().y() + s.grid->bounds().height() / 2;
    const double from = direction > 0 ? w * 0.8 : w * 0.2, to = direction > 0 ? w * 0.2 : w * 0.8;
    s.driver.drag({ from, y }, { to, y }, 0.5, 10);
    s.driver.advance(0.5);
}

int currentPage(GridStage& s)
{
    // Adding a half before the cut rounds to the nearest page: an offset of 300 on a 320-point
    // page gives 1.44 and so page 1. The offset must not be negative and the grid must have a
    // width.
    return int(s.grid->contentOffset().x / s.grid->bounds().width() + 0.5);
}

} // namespace

TEST(GridView, PagingKeepsCellsForThePreviousCurrentAndNextPagesOnly)
{
    for (const Profile& profile : kProfiles) {
        SCOPED_TRACE(profile.name);
        GridStage s(profile.device, 500);
        // Rounded up, so a partly filled last page counts: 500 items make 84 pages of 6 or 12
        // pages of 42.
        const int pages = (500 + profile.perPage - 1) / profile.perPage;
        EXPECT_EQ(s.grid->contentSize().width, pages * s.grid->bounds().width());
        for (int step = 0; step < 5; ++step) {
            const int at = currentPage(s);
            EXPECT_EQ(at, step);
            // Page 0 has no previous page, yet three pages are still loaded. With 6 a page, pages
            // 0 and 1 both load positions 0 to 17 and page 2 loads 6 to 23.
            const int first = std::max(0, (at - 1) * profile.perPage);
            const int end = std::min(500, first + 3 * profile.perPage);
            EXPECT_EQ(checkPlacedCells(*s.grid, s.source), end - first);
            for (const auto& cell : s.grid->itemSubviews()) {
                const int p = s.grid->positionForItemSubview(*cell);
                EXPECT_GE(p, first);
                EXPECT_LT(p, end);
                // A placed cell's tag is its position plus 50, so a recycled cell must be given a
                // new tag for its new slot.
                EXPECT_EQ(cell->tag(), p + 50);
            }
            page(s, 1);
        }
        // Cells went round: no more were made than three pages hold.
        EXPECT_LE(s.source.cellsMade, 3 * profile.perPage);
        // The loop turned the page five times and ended on page 5; going back must load page 3
        // again and let go of page 6.
        page(s, -1);
        EXPECT_EQ(currentPage(s), 4);
        EXPECT_EQ(checkPlacedCells(*s.grid, s.source), 3 * profile.perPage);
    }
}

TEST(GridView, AnInsertAtZeroWhileShowingALaterPageKeepsEveryCellOnItsOwnItem)
{
    for (const Profile& profile : kProfiles) {
        SCOPED_TRACE(profile.name);
        GridStage s(profile.device, 200);
        for (int i = 0; i < 3; ++i) page(s, 1);
        ASSERT_EQ(currentPage(s), 3);
        // Makes sure that position 0 lies before the loaded range, otherwise the insert below
        // would be an ordinary visible one.
        ASSERT_GT(s.grid->firstPositionLoaded(), 0);
        // The source changes first and the grid is told afterwards, since the grid asks the source
        // for cells by the new indexes. 1000 is no existing item's number, so a cell showing the
        // wrong item can be told apart.
        s.source.items.insert(s.source.items.begin(), 1000);
        s.grid->insertObjectAtIndex(0, 0);
        s.driver.advance(1);
        EXPECT_EQ(s.grid->numberOfItems(), 201);
        // Page 3 loads pages 2 to 4: positions 12 to 29 on the phone, and 84 to 200 on the tablet,
        // where the count of 201 cuts the third page short.
        const int first = 2 * profile.perPage, end = std::min(201, first + 3 * profile.perPage);
        EXPECT_EQ(checkPlacedCells(*s.grid, s.source), end - first) << "and no slot left empty";
        EXPECT_EQ(s.grid->cellForItemAtIndex(0), nullptr) << "no cell far outside the loaded range";
        // Inside the loaded range the new item gets its cell at once.
        const int inside = s.grid->firstPositionLoaded() + 1;
        s.source.items.insert(s.source.items.begin() + inside, 2000);
        s.grid->insertObjectAtIndex(inside, GVGridView::kFade);
        ASSERT_NE(s.grid->cellForItemAtIndex(inside), nullptr);
        EXPECT_EQ(s.grid->cellForItemAtIndex(inside)->alpha(), 0) << "it fades in after 0.3 s";
        // 0.45 s is past the 0.3 s wait and partway into the fade; another 0.3 s makes 0.75 s, by
        // when it must be complete.
        s.driver.advance(0.45);
        EXPECT_GT(s.grid->cellForItemAtIndex(inside)->alpha(), 0);
        s.driver.advance(0.3);
        EXPECT_EQ(s.grid->cellForItemAtIndex(inside)->alpha(), 1);
        checkPlacedCells(*s.grid, s.source);
    }
}

TEST(GridView, RemoveReloadAndSwapEndAfterAThirdOfASecond)
{
    GridStage s(ui::DeviceProfile::phone(), 30);
    // Remove: the cell fades, then goes to the reuse queue.
    GVGridViewCell* removed = s.grid->cellForItemAtIndex(2);
    ASSERT_NE(removed, nullptr);
    // The starting size of the queue, against which the return of exactly one cell is measured
    // below.
    const size_t queued = s.grid->reusableCellCount();
    s.source.items.erase(s.source.items.begin() + 2);
    s.grid->removeObjectAtIndex(2, GVGridView::kFade);
    // The cell gives up its position tag at once, so it can't be mistaken for the item that slides
    // into position 2.
    EXPECT_EQ(removed->tag(), GVGridView::kTagInFlight);
    // A layout pass meanwhile leaves the fading cell where it is.
    const gfx::Rect fading = removed->frame();
    s.grid->setNeedsLayout();
    s.driver.runPending();
    EXPECT_EQ(removed->frame(), fading);
    // Partway through the fade, so the alpha must lie strictly between its two ends; the next step
    // passes a third of a second in total.
    s.driver.advance(0.15);
    EXPECT_GT(removed->alpha(), 0);
    EXPECT_LT(removed->alpha(), 1);
    s.driver.advance(0.2);
    // Queued, and perhaps taken again for the slot that came into view.
    EXPECT_EQ(s.grid->reusableCellCount() + (removed->superview() ? 1 : 0), queued + 1);
    // If the cell has already been taken for another slot, it must carry a position tag again, or
    // the grid could not find it by its position.
    if (removed->superview()) {
        EXPECT_NE(removed->tag(), GVGridView::kTagInFlight);
    }
    // The others slide into their new slots.
    s.driver.advance(0.35);
    checkPlacedCells(*s.grid, s.source);

    // Reload: a new cell fades in over the old, which is dropped.
    auto old = std::static_pointer_cast<GVGridViewCell>(s.grid->cellForItemAtIndex(1)->shared_from_this());
    // The shared pointer above keeps the old cell alive, so it can still be examined after the
    // grid has dropped it.
    s.source.items[1] = 500;
    const size_t before = s.grid->reusableCellCount();
    s.grid->reloadObjectAtIndex(1, GVGridView::kFade);
    // The lookup must answer with the new, still transparent cell as soon as the reload is asked
    // for, not with the old one beneath it.
    EXPECT_EQ(s.grid->cellForItemAtIndex(1)->alpha(), 0);
    s.driver.advance(0.35);
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_EQ(s.grid->cellForItemAtIndex(1)->alpha(), 1);
    // The queue may shrink, because the new cell can come from it, but it must not grow by the
    // replaced one.
    EXPECT_LE(s.grid->reusableCellCount(), before);
    // Takes out every queued cell to compare it with the old one, which leaves the queue empty for
    // the steps that follow.
    while (auto queuedCell = s.grid->dequeueReusableCell())
        EXPECT_NE(queuedCell, old) << "a replaced cell is not queued";
    checkPlacedCells(*s.grid, s.source);

    // Swap.
    std::swap(s.source.items[0], s.source.items[4]);
    s.grid->swapObjectAtIndex(0, 4, GVGridView::kFade);
    s.driver.advance(0.35);
    checkPlacedCells(*s.grid, s.source);

    // Removing the last item.
    s.source.items.pop_back();
    // One of the 30 items is gone already, so the grid still counts 29 and 28 is its last index,
    // although the source is one shorter by now.
    s.grid->removeObjectAtIndex(28, GVGridView::kFade);
    s.driver.advance(0.7);
    EXPECT_EQ(s.grid->numberOfItems(), 28);
    checkPlacedCells(*s.grid, s.source);
}

// A reload while cells still move for an item change (sliding aside for an item put in front, or fading out under
// an item's new cell): every cell the reload places rests in its own slot, whichever moving cell it reuses.
TEST(GridView, AReloadWhileCellsMoveLeavesEveryCellInItsSlot)
{
    struct Case {
        const char* name;
        ui::DeviceProfile device;
        int count;
        // A plain function pointer, so the lambdas in the table must capture nothing; they reach
        // the source and the grid through the stage.
        void (*change)(GridStage&);
    };
    // 100 is not among the first 2 or 8 item numbers, so a cell left showing an old item is
    // noticed.
    const auto putInFront = [](GridStage& s) {
        s.source.items.insert(s.source.items.begin(), 100);
        s.grid->insertObjectAtIndex(0, GVGridView::kFade | GVGridView::kScrollToItem);
    };
    const Case cases[] = {
        { "an item put in front of two on a tablet", ui::DeviceProfile::pad(), 2, putInFront },
        { "an item put in front of a page and more on a phone", ui::DeviceProfile::phone(), 8, putInFront },
        { "an item read again", ui::DeviceProfile::phone(), 8,
            [](GridStage& s) {
                s.source.items[1] = 100;
                s.grid->reloadObjectAtIndex(1, GVGridView::kFade);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridStage s(c.device, c.count);
        c.change(s);
        // Stops while the item change is still being animated, so the reload meets cells that are
        // moving or fading.
        s.driver.advance(0.15);
        s.grid->reloadData();
        // Long enough for whatever the interrupted animations still had to do at their end, which
        // must not move or remove a cell that the reload has placed.
        s.driver.advance(2);
        // The phone's 9 items fit within the three loaded pages of 6, so every item must have a
        // cell.
        EXPECT_EQ(checkPlacedCells(*s.grid, s.source), int(s.source.items.size())) << "no slot left empty";
    }
}

TEST(GridView, IndexesOutsideTheItemsChangeNothing)
{
    GridStage s(ui::DeviceProfile::phone(), 10);
    // The count is taken after the first load: a bad index must be turned away before the source
    // is asked for a cell.
    const int asked = s.source.cellsAsked;
    s.grid->reloadObjectAtIndex(-1, GVGridView::kFade);
    s.grid->reloadObjectAtIndex(10, 0);
    // Insertion is tried with 11 and not 10, because 10 is the position for adding at the end.
    s.grid->insertObjectAtIndex(11, 0);
    s.grid->insertObjectAtIndex(-1, 0);
    s.grid->removeObjectAtIndex(10, GVGridView::kFade);
    s.grid->removeObjectAtIndex(-2, 0);
    // One good index does not save a swap; both must be in range.
    s.grid->swapObjectAtIndex(0, 10, 0);
    s.grid->swapObjectAtIndex(-1, 3, 0);
    s.driver.advance(1);
    EXPECT_EQ(s.source.cellsAsked, asked);
    EXPECT_EQ(s.grid->numberOfItems(), 10);
    EXPECT_EQ(checkPlacedCells(*s.grid, s.source), 10);
}

TEST(GridView, EdgeCasesOfCountsOffsetsAndRotation)
{
    {
        SCOPED_TRACE("no items");
        GridStage s(ui::DeviceProfile::phone(), 0);
        EXPECT_TRUE(s.grid->itemSubviews().empty());
        EXPECT_EQ(s.grid->contentSize().width, 0);
        EXPECT_EQ(s.grid->contentOffset(), gfx::Point(0, 0));
    }
    {
        SCOPED_TRACE("scrolling to items");
        GridStage s(ui::DeviceProfile::phone(), 40);
        // Item 20 with 6 a page is on page 3, so the offset becomes 960 and not the item's own x.
        s.grid->scrollToObjectAtIndex(20, GVGridViewScrollPosition::None, false);
        EXPECT_EQ(s.grid->contentOffset().x, 3 * 320) << "the page that holds the item";
        // An index below the items is taken as 0.
        s.grid->scrollToObjectAtIndex(-5, GVGridViewScrollPosition::None, true);
        s.driver.advance(0.4);
        EXPECT_EQ(s.grid->contentOffset().x, 0);
        // An index above the items is taken as 40, one past the last, and 40 / 6 gives page 6,
        // which is also the last page.
        s.grid->scrollToObjectAtIndex(99, GVGridViewScrollPosition::Top, false);
        EXPECT_EQ(s.grid->contentOffset().x, 6 * 320) << "the slot after the last item";
    }
    {
        SCOPED_TRACE("edit mode without the delete callback");
        GridStage s(ui::DeviceProfile::phone(), 10);
        s.source.deletes = false;
        s.grid->setEditing(true);
        EXPECT_FALSE(s.grid->isEditing());
        // The request is reported to the delegate even though edit mode stays off.
        EXPECT_EQ(s.source.log, std::vector<std::string> { "edit on" });
        s.source.deletes = true;
        s.grid->setEditing(true, true);
        EXPECT_TRUE(s.grid->isEditing());
        for (const auto& cell : s.grid->itemSubviews())
            EXPECT_EQ(cell->isEditing(), itemOf(*cell) % 7 != 3) << "deletable items only";
    }
    {
        SCOPED_TRACE("rotation lands on the next page boundary");
        GridStage s(ui::DeviceProfile::pad(), 200);
        // The grid has to follow the window's size, or its width would not change with the
        // rotation.
        s.grid->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        // Deliberately not on a page boundary, so that the rotation has something to round.
        s.grid->setContentOffset({ 1000, 0 });
        s.driver.runPending();
        ASSERT_TRUE(s.driver.rotate(ui::InterfaceOrientation::LandscapeLeft));
        s.driver.advance(1);
        const double width = s.grid->bounds().width();
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(s.grid->contentOffset().x, 1024) << "ceil(1000 / 1024) pages";
        EXPECT_EQ(s.grid->layer().animationForKey("rotationAnimation"), nullptr) << "the fade is over";
        checkPlacedCells(*s.grid, s.source);
    }
}

TEST(GridView, TapsReachTheActionDelegateAsEditModeAllows)
{
    struct Case {
        const char* name;
        // The starting edit mode, whether a tap on empty space ends it, and where the tap goes. In
        // edit mode a tap reaches the delegate only on empty space with that setting on, and is
        // then logged before the end of editing.
        bool editing, disableOnEmpty, onItem;
        std::vector<std::string> log;
        bool editingAfter;
    };
    const Case cases[] = {
        { "an item", false, false, true, { "tap 3" }, false },
        { "empty space", false, false, false, { "tap empty" }, false },
        { "an item in edit mode", true, false, true, {}, true },
        { "empty space in edit mode", true, false, false, {}, true },
        { "empty space in edit mode, leaving it", true, true, false, { "tap empty", "edit off" }, false },
        { "an item in edit mode, leaving on empty space", true, true, true, {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridStage s(ui::DeviceProfile::phone(), 10);
        s.grid->setDisableEditOnEmptySpaceTap(c.disableOnEmpty);
        if (c.editing) s.grid->setEditing(true);
        // Entering edit mode writes to the same log, so it is cleared to leave just what the tap
        // causes.
        s.source.log.clear();
        // Empty space: between the page's top inset and the first row.
        s.driver.tap(c.onItem ? s.middleOf(3) : s.inWindow({ 160, 20 }));
        s.driver.advance(1);
        EXPECT_EQ(s.source.log, c.log);
        EXPECT_EQ(s.grid->isEditing(), c.editingAfter);
    }
}

TEST(GridView, TheDeleteButtonAsksTheDelegateForDeletableItems)
{
    GridStage s(ui::DeviceProfile::phone(), 10);
    s.grid->setEditing(true);
    s.source.log.clear();
    // Item 1 can be deleted and item 3 cannot, by the source's rule that a remainder of 3 when
    // divided by 7 bars it.
    for (int p : { 1, 3 }) {
        GVGridViewCell* cell = s.grid->cellForItemAtIndex(p);
        const gfx::Rect button = cell->deleteButton().frame();
        // The button's frame is in the cell's coordinates, while the driver taps in window points.
        s.driver.tap(cell->convertPointToView({ button.midX(), button.midY() }, nullptr));
        s.driver.advance(1);
    }
    EXPECT_EQ(s.source.log, std::vector<std::string> { "delete 1" }) << "item 3 cannot be deleted";
}

TEST(GridView, AMemoryWarningEmptiesTheReuseQueueAndDelayedWorkOutlivesNoGrid)
{
    GridStage s(ui::DeviceProfile::phone(), 100);
    page(s, 1);
    // Three items need three cells, so the others loaded around page 1 have to go to the reuse
    // queue.
    s.source.items.resize(3);
    s.grid->reloadData();
    EXPECT_GT(s.grid->reusableCellCount(), 0u);
    s.driver.simulateMemoryWarning();
    EXPECT_EQ(s.grid->reusableCellCount(), 0u);
    // Work still due when the grid goes: a fading removal and an animated scroll.
    s.grid->removeObjectAtIndex(13, GVGridView::kFade);
    s.grid->scrollToObjectAtIndex(0, GVGridViewScrollPosition::None, true);
    s.grid->removeFromSuperview();
    // The superview's reference went with the line above and this drops the test's own, so the
    // grid can be destroyed before the clock moves on.
    s.grid.reset();
    // Runs the clock past the time of the delayed work. There is nothing left to compare; the test
    // passes if that work does not touch the grid that is gone.
    s.driver.advance(1);
}
