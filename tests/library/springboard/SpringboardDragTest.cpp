// Dragging a springboard tile: a press of a second lifts it, moves make room step by step and turn the page at
// the page edges (once per visit to an edge), and the release settles the tile and tells the data source the
// move. Scripted through the window's touches.
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SpringboardFixture.h"
#include "support/TestSupport.h"
#include "ui/core/Animation.h"
#include "ui/controls/ScrollView.h"

namespace lumentra {
namespace {

using test::GridOnPhone;
using Moves = std::vector<std::pair<int, int>>;
using Pages = std::vector<std::vector<int>>;

// Six tiles a page, animations instant.
struct Phone : GridOnPhone {
    // The frame repeats the base's default just to reach the animation argument. The source
    // refuses moves by default, so without the flag no tile would lift. It is set after the base
    // constructor has already loaded the grid.
    explicit Phone(int count)
        : GridOnPhone(count, { 0, 20, 320, 416 }, test::Animations::Instant)
    {
        source.movable = true;
    }
};

// Holds no state of its own: a test builds its phone, scripts the touches and then reads the moves
// the source recorded and the order of the loaded tiles.
class SpringboardDragTest : public ::testing::Test {
protected:
    // Presses the tile at `index` for a second (it lifts), then moves the finger through `points` (window).
    static void pressAndMove(GridOnPhone& phone, int index, const std::vector<gfx::Point>& points)
    {
        // The tile's page must be showing for centreOf to give a point on the window. The finger
        // stays down afterwards, so the caller decides between release and cancel.
        phone.driver.touchDown(phone.centreOf(index));
        phone.driver.advance(1.0);
        for (gfx::Point p : points) phone.driver.touchMove(p);
    }
    // A window point at `x` within the shown page, on the tiles' second row.
    static gfx::Point atPageX(double x) { return { x, 20 + 198 }; }
};

TEST_F(SpringboardDragTest, APressLiftsTheTileAndAReleaseWithoutAStepReportsItsOwnPlace)
{
    Phone phone(7);
    auto tile = phone.grid->elementForIndexPath(2);
    phone.driver.touchDown(phone.centreOf(2));
    phone.driver.advance(0.9);
    EXPECT_FALSE(phone.grid->dragging()) << "not before a second";
    phone.driver.advance(0.1);
    EXPECT_TRUE(phone.grid->dragging());
    // The resting frame is (13, 143, 140, 110), so 10 points on each side give (3, 133, 160, 130).
    EXPECT_EQ(tile->frame(), gfx::Rect(3, 133, 160, 130)) << "10 points larger on each side";
    EXPECT_FALSE(phone.grid->containerView().isScrollEnabled());
    EXPECT_EQ(phone.grid->containerView().subviews().back().get(), tile.get()) << "in front of the others";
    phone.driver.touchUp();
    EXPECT_FALSE(phone.grid->dragging());
    EXPECT_TRUE(phone.grid->containerView().isScrollEnabled());
    // A release reports a move even when the tile went nowhere, with the same index twice.
    EXPECT_EQ(phone.source.moves, (Moves { { 2, 2 } }));
    EXPECT_EQ(tile->frame(), phone.grid->elementRectForIndex(2));
}

TEST_F(SpringboardDragTest, ATileThatMayNotMoveStaysPut)
{
    // The plain grid leaves the source's movable flag false. The press still lasts the full
    // second, so it is the refusal and not a short press that keeps the tile down.
    GridOnPhone phone(7);
    auto tile = phone.grid->elementForIndexPath(2);
    pressAndMove(phone, 2, { phone.centreOf(0) });
    phone.driver.touchUp();
    EXPECT_FALSE(phone.grid->dragging());
    EXPECT_TRUE(phone.source.moves.empty());
    EXPECT_EQ(tile->frame(), phone.grid->elementRectForIndex(2));
}

TEST_F(SpringboardDragTest, StepsToTheNearestNeighbouringPlaceAndTheOthersMakeRoom)
{
    struct Row {
        const char* name;
        int items;
        int pressed;
        gfx::Point to; // window point
        Moves moves;
        std::vector<int> firstPage;
    };
    // Targets are container points plus 20 for the grid's offset in the window. Column centres lie
    // near x 83 and 237, row centres near y 72, 198 and 325. The point 83 + 76 = 159 is about 76
    // from its own column and 78 from the next, so the tile stays.
    for (const Row& row : std::vector<Row> {
             { "back one", 7, 3, { 83, 20 + 198 }, { { 3, 2 } }, { 0, 1, 3, 2, 4, 5 } },
             { "up a row: index 3 to 1", 7, 3, { 237, 20 + 72 }, { { 3, 1 } }, { 0, 3, 1, 2, 4, 5 } },
             { "on one", 7, 2, { 237, 20 + 198 }, { { 2, 3 } }, { 0, 1, 3, 2, 4, 5 } },
             { "down a row", 7, 1, { 237, 20 + 198 }, { { 1, 3 } }, { 0, 2, 3, 1, 4, 5 } },
             { "a little way: the present place is favoured", 7, 2, { 83 + 76, 20 + 198 }, { { 2, 2 } },
                 { 0, 1, 2, 3, 4, 5 } },
             { "the last tile to the right: nothing there", 5, 4, { 160, 20 + 325 }, { { 4, 4 } }, { 0, 1, 2, 3, 4 } },
             { "the last tile down: nothing there", 5, 4, { 83, 20 + 390 }, { { 4, 4 } }, { 0, 1, 2, 3, 4 } },
         }) {
        SCOPED_TRACE(row.name);
        // A new phone for each row, since a move reorders the source's items.
        Phone phone(row.items);
        pressAndMove(phone, row.pressed, { row.to });
        phone.driver.touchUp();

        EXPECT_EQ(phone.source.moves, row.moves);
        EXPECT_EQ(phone.loadedItems().front(), row.firstPage);
        // Stops at six because a seventh item sits on the next page, and earlier for the rows with
        // five items.
        for (int index = 0; index < std::min(row.items, 6); ++index)
            EXPECT_EQ(phone.grid->elementForIndexPath(index)->frame(), phone.grid->elementRectForIndex(index));
    }
}

TEST_F(SpringboardDragTest, TheLeftEdgeTurnsBackOnePagePerVisitAndNeverBeforePageZero)
{
    Phone phone(20);
    // Index 14 is 2 × 6 + 2, so page 2 has to show before the tile can be pressed.
    phone.showPage(2);
    // Index 14: page 2, row 1, column 0.
    pressAndMove(phone, 14, { atPageX(20) });
    EXPECT_EQ(phone.grid->containerView().contentOffset().x, 320);
    // Page 1 starts at 6, and row 1, column 1 is slot 3 of it: the tile keeps its row and enters
    // at the side next to the page it left.
    EXPECT_EQ(phone.grid->currentDraggingPosition(), 6 + 3) << "the last column of its row, a page back";
    EXPECT_TRUE(phone.grid->recentPageSwitch());
    phone.driver.touchMove(atPageX(10));
    EXPECT_EQ(phone.grid->containerView().contentOffset().x, 320) << "resting at the edge turns only once";
    // Moving to the middle ends the visit to the edge, which clears the flag and lets the next
    // touch there turn again.
    phone.driver.touchMove(atPageX(160));
    EXPECT_FALSE(phone.grid->recentPageSwitch());
    phone.driver.touchMove(atPageX(20));
    EXPECT_EQ(phone.grid->containerView().contentOffset().x, 0) << "back at the edge: another page";
    EXPECT_EQ(phone.grid->currentDraggingPosition(), 3);
    // Leaves the edge and returns, so that the page stays because it is the first and not because
    // this visit has already turned one.
    phone.driver.touchMove(atPageX(160));
    phone.driver.touchMove(atPageX(20));
    EXPECT_EQ(phone.grid->containerView().contentOffset().x, 0) << "page 0 has no page before it";
    phone.driver.touchUp();
    // Two page turns still make one report, from the pressed index to the final one. Taking item
    // 14 out and putting it in at 3 pushes item 5 from the end of page 0 to the start of page 1.
    EXPECT_EQ(phone.source.moves, (Moves { { 14, 3 } }));
    EXPECT_EQ(phone.loadedItems()[0], (std::vector<int> { 0, 1, 2, 14, 3, 4 }));
    EXPECT_EQ(phone.loadedItems()[1], (std::vector<int> { 5, 6, 7, 8, 9, 10 }));
}

TEST_F(SpringboardDragTest, TheRightEdgeTurnsOnExceptOnTheLastPageAndLandsInTheLastRowHoldingATile)
{
    Phone phone(9);
    // Index 4: page 0, row 2, column 0; page 1 holds three tiles (rows 0 and 1).
    pressAndMove(phone, 4, { atPageX(300) });
    EXPECT_EQ(phone.grid->containerView().contentOffset().x, 320);
    // Items 6, 7 and 8 fill slots 0 to 2 of page 1, so its row 2 is empty. The tile from row 2
    // therefore lands in row 1, at index 8, which is still a valid index for nine items.
    EXPECT_EQ(phone.grid->currentDraggingPosition(), 6 + 2) << "row 1, column 0 of the last page";
    phone.driver.touchMove(atPageX(160));
    phone.driver.touchMove(atPageX(300));
    EXPECT_EQ(phone.grid->containerView().contentOffset().x, 320) << "the last page turns no further";
    phone.driver.touchUp();
    EXPECT_EQ(phone.source.moves, (Moves { { 4, 8 } }));
    // With item 4 taken out, items 5 to 8 each move up one place, so item 6 crosses to page 0 and
    // item 4 ends the list.
    EXPECT_EQ(phone.loadedItems(), (Pages { { 0, 1, 2, 3, 5, 6 }, { 7, 8, 4 } }));
    for (int index = 0; index < 9; ++index)
        EXPECT_EQ(phone.grid->elementForIndexPath(index)->frame(), phone.grid->elementRectForIndex(index)) << index;
}

TEST_F(SpringboardDragTest, ACancelledPressEndsTheDragAndScrollingWorksAgain)
{
    Phone phone(20);
    pressAndMove(phone, 2, { phone.centreOf(3) });
    ASSERT_TRUE(phone.grid->dragging());
    phone.driver.touchesCancel();
    EXPECT_FALSE(phone.grid->dragging());
    EXPECT_TRUE(phone.grid->containerView().isScrollEnabled());
    // A cancel keeps the step already made and reports it as a release would, rather than putting
    // the tile back.
    EXPECT_EQ(phone.source.moves, (Moves { { 2, 3 } }));
    // A leftward swipe of 280 points, then two seconds for the scrolling to settle on a page. It
    // would go nowhere if the drag had left scrolling disabled.
    phone.driver.drag({ 300, 200 }, { 20, 200 }, 0.3, 10);
    phone.driver.advance(2);
    EXPECT_EQ(phone.grid->containerView().contentOffset().x, 320) << "a swipe pages on";
    EXPECT_EQ(phone.grid->currentPage(), 1);
}

TEST_F(SpringboardDragTest, ReloadsWaitForTheRelease)
{
    Phone phone(7);
    pressAndMove(phone, 2, { phone.centreOf(3) });
    // Taken once the tile is lifted, so that questions asked while loading don't count.
    const int questions = phone.source.countQuestions;
    phone.grid->reloadData();
    phone.driver.runPending();
    EXPECT_EQ(phone.source.countQuestions, questions) << "no reload under the finger";
    phone.driver.touchUp();
    phone.driver.runPending();
    // The postponed reload asks for the count once. By then the source has made the move, so the
    // reloaded tiles show item 3 before item 2.
    EXPECT_EQ(phone.source.countQuestions, questions + 1);
    EXPECT_EQ(phone.loadedItems().front(), (std::vector<int> { 0, 1, 3, 2, 4, 5 }));
}

} // namespace
} // namespace lumentra
