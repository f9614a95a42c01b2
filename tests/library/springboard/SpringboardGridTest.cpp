// The springboard grid: how many tiles fit a page and where they stand, loading three pages at most, reloads
// coalesced per run-loop pass, selection, delete marks with and without a confirmation, and deletions.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SpringboardFixture.h"
#include "foundation/NotificationCenter.h"
#include "library/springboard/epubFolderView.h"
#include "support/TestSupport.h"
#include "ui/presentation/AlertCenter.h"
#include "ui/presentation/AlertView.h"
#include "ui/core/Animation.h"
#include "ui/controls/PageControl.h"
#include "ui/controls/ScrollView.h"

namespace lumentra {
namespace {

using test::GridOnPhone;
using Pages = std::vector<std::vector<int>>;

// The spacing passed in is a minimum. As many tiles as fit are counted with it, and the room left
// over is then shared evenly, edges included. On the 320-wide phone page two columns need 1 + 2 ×
// 141 = 283 and three need 424, so two stand there, with (320 − 280) / 3 beside and between them.
TEST(SpringboardGridLayout, FitsTilesWithTheirSpacingsStrictlyInsideThePage)
{
    struct Row {
        const char* name;
        gfx::Size view;
        gfx::Size tile;
        double spacing;
        int columns, rows;
        double horizontal, vertical;
    };
    // Rows are counted in the height left above the page control: 416 leaves 396, so three rows of
    // 110 share 66 among four gaps of 16.5. On the tablet 1004 leaves 984, and four rows of 200
    // share 184 among five gaps of 36.8. Where nothing fits there is a single gap, the whole room:
    // 100 across and 80 down.
    for (const Row& row : std::vector<Row> {
             { "phone portrait", { 320, 416 }, { 140, 110 }, 1, 2, 3, 40.0 / 3, 16.5 },
             { "phone landscape", { 480, 268 }, { 140, 110 }, 1, 3, 2, 15, 28 / 3.0 },
             // 1 + 2 × 141 = 283 exactly: only one column fits.
             { "a width of exactly two tiles and spacings", { 283, 416 }, { 140, 110 }, 1, 1, 3, 71.5, 16.5 },
             { "one point more", { 284, 416 }, { 140, 110 }, 1, 2, 3, 4.0 / 3, 16.5 },
             { "tablet portrait", { 768, 1004 }, { 220, 200 }, 0, 3, 4, 27, 36.8 },
             { "tiles larger than the page", { 100, 100 }, { 140, 110 }, 1, 0, 0, 100, 80 },
         }) {
        SCOPED_TRACE(row.name);
        ui::TestDriver driver;
        auto grid = std::make_shared<epubSpringboardView>(gfx::Rect(0, 0, row.view.width, row.view.height));
        grid->setElementSize(row.tile);
        grid->setMinHorizontalSpacing(row.spacing);
        grid->setMinVerticalSpacing(row.spacing);
        EXPECT_EQ(grid->containerView().frame().height(), row.view.height - epubSpringboardView::kPageControlHeight);
        EXPECT_EQ(grid->columnsCount(), row.columns);
        EXPECT_EQ(grid->rowsCount(), row.rows);
        // Thirds such as 40 / 3 have no exact binary form, hence the tolerance.
        EXPECT_NEAR(grid->horizontalSpacing(), row.horizontal, 1e-9);
        EXPECT_NEAR(grid->verticalSpacing(), row.vertical, 1e-9);
    }
}

TEST(SpringboardGridLayout, PlacesTilesRowByRowAndPageByPage)
{
    // Places follow from the frame and the tile size alone, so a grid without items can still
    // answer for them.
    GridOnPhone phone(0);
    struct Row {
        int index;
        gfx::Rect rect;
    };
    // The gaps are 40 / 3 and 16.5, and the exact sum is rounded to whole points at the end. Index
    // 1 starts at 2 × 13.33 + 140 = 166.67 and so at 167, where gaps rounded first would give 166.
    // Index 5 stands in the third row at 3 × 16.5 + 220 = 269.5, which gives 270. Index 6 opens
    // the second page, 320 further right.
    for (const Row& row : std::vector<Row> {
             { 0, { 13, 17, 140, 110 } },
             { 1, { 167, 17, 140, 110 } },
             { 2, { 13, 143, 140, 110 } },
             { 5, { 167, 270, 140, 110 } },
             { 6, { 333, 17, 140, 110 } },
         })
        EXPECT_EQ(phone.grid->elementRectForIndex(row.index), row.rect) << row.index;
}

TEST(SpringboardGridLoading, LoadsThePagesAroundTheCurrentOneAndCountsPages)
{
    struct Row {
        const char* name;
        int items;
        int pages;
        Pages loaded;
    };
    // Six tiles fill a page, so 20 items make three full pages and one of two. From page 0 only
    // that page and its right neighbour get tiles; items 12 to 19 have none yet, though the
    // content is already 4 × 320 wide.
    for (const Row& row : std::vector<Row> {
             { "no items", 0, 0, {} },
             { "one page", 4, 1, { { 0, 1, 2, 3 } } },
             { "seven items", 7, 2, { { 0, 1, 2, 3, 4, 5 }, { 6 } } },
             { "four pages: the first two", 20, 4, { { 0, 1, 2, 3, 4, 5 }, { 6, 7, 8, 9, 10, 11 } } },
         }) {
        SCOPED_TRACE(row.name);
        GridOnPhone phone(row.items);
        EXPECT_EQ(phone.grid->pagesCount(), row.pages);
        EXPECT_EQ(phone.grid->pageControl().numberOfPages(), row.pages);
        EXPECT_EQ(phone.loadedItems(), row.loaded);
        EXPECT_EQ(phone.grid->containerView().contentSize().width, 320.0 * row.pages);
    }
}

TEST(SpringboardGridLoading, AGridWhereNoTileFitsLoadsNothingAndHasNoPages)
{
    // The first frame is too small both ways; the second has the height for rows but no width at
    // all. Either way a page holds zero tiles, so an index cannot be divided into pages and the
    // grid has to answer with an empty rectangle.
    for (gfx::Rect frame : { gfx::Rect(0, 20, 100, 100), gfx::Rect(0, 20, 0, 416) }) {
        GridOnPhone phone(5, frame);
        EXPECT_EQ(phone.grid->pagesCount(), 0);
        EXPECT_TRUE(phone.grid->currentVisibleElements().empty());
        EXPECT_EQ(phone.grid->elementRectForIndex(3), gfx::Rect());
        // Page 1 does not exist here; asking for it must neither load a tile nor fail.
        phone.grid->setDisplayedPage(1);
        phone.driver.runPending();
        EXPECT_TRUE(phone.grid->currentVisibleElements().empty());
    }
}

TEST(SpringboardGridLoading, ReloadsOnceForAllRequestsOfOnePassAndNotUntilThen)
{
    GridOnPhone phone(3);
    // The fixture has already loaded the grid once, so the count starts over before the requests
    // under test.
    phone.source.countQuestions = 0;
    phone.grid->reloadData();
    phone.grid->reloadData();
    EXPECT_EQ(phone.source.countQuestions, 0) << "the reload waits for the run loop";
    EXPECT_TRUE(phone.grid->reloadScheduled());
    phone.driver.runPending();
    EXPECT_EQ(phone.source.countQuestions, 1);
    EXPECT_FALSE(phone.grid->reloadScheduled());
    phone.grid->reloadData();
    phone.driver.runPending();
    EXPECT_EQ(phone.source.countQuestions, 2) << "a later pass reloads again";
}

// A reload that finds no data source must still clear its scheduled state. Were it left set, the
// next reloadData would count as part of a pass that never comes, and the tiles would stay away
// even with the source back.
TEST(SpringboardGridLoading, AReloadWithoutADataSourceDoesNotBlockTheNextOne)
{
    GridOnPhone phone(3);
    phone.grid->setDataSource(nullptr);
    phone.grid->reloadData();
    phone.driver.runPending();
    EXPECT_TRUE(phone.grid->currentVisibleElements().empty());
    phone.grid->setDataSource(&phone.source);
    phone.grid->reloadData();
    phone.driver.runPending();
    EXPECT_EQ(phone.loadedItems(), (Pages { { 0, 1, 2 } }));
}

TEST(SpringboardGridLoading, PostsFirstLoadCompleteOncePerProcess)
{
    // Whether the first load was announced is kept for the whole process, so an earlier test may
    // have used it up.
    epubSpringboardView::resetFirstLoadForTesting();
    int posts = 0;
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // The observer has to be in place before the grid is made, since the fixture's constructor
    // already runs the first load.
    fnd::ScopedObserver observer(center,
        center.addObserver(epubSpringboardView::kFirstLoadComplete, [&](const fnd::Notification&) { ++posts; }));
    {
        GridOnPhone phone(3);
        EXPECT_EQ(posts, 1);
        phone.grid->reloadData();
        phone.driver.runPending();
    }
    GridOnPhone another(2);
    EXPECT_EQ(posts, 1) << "neither a later reload nor another grid posts it again";
}

TEST(SpringboardGridPaging, ScrollingAPageOnUnloadsThePageLeftBehindAndLoadsTheNextRecyclingTiles)
{
    // Forty items make seven pages, so pages 3 and 4 both have neighbours on either side and the
    // window of three is full.
    GridOnPhone phone(40);
    phone.showPage(3);
    EXPECT_EQ(phone.grid->currentPage(), 3);
    EXPECT_EQ(phone.loadedPages(), (std::vector<int> { 2, 3, 4 }));
    // Taken with pages 2 to 4 loaded. The next scroll puts page 2's tiles into the store and takes
    // as many out for page 5, so an equal count afterwards means that no tile was made anew.
    const size_t made = phone.grid->reusableCount("folder");
    phone.showPage(4);
    EXPECT_EQ(phone.grid->currentPage(), 4);
    EXPECT_EQ(phone.grid->pageControl().currentPage(), 4);
    EXPECT_EQ(phone.loadedPages(), (std::vector<int> { 3, 4, 5 }));
    EXPECT_EQ(phone.loadedItems()[2], (std::vector<int> { 30, 31, 32, 33, 34, 35 }));
    EXPECT_EQ(phone.grid->reusableCount("folder"), made) << "page 2's six tiles served page 5";
    // Three pages of six tiles are 18, and each tile brings its delete mark as a second subview of
    // the container.
    EXPECT_LE(phone.grid->containerView().subviews().size(), 2 * 18u) << "at most three pages of tiles and marks";

    phone.grid->setDisplayedPage(3);
    phone.driver.runPending();
    EXPECT_EQ(phone.loadedPages(), (std::vector<int> { 2, 3, 4 })) << "back again";
}

TEST(SpringboardGridPaging, AReloadAtARememberedPageMakesItTheCurrentOne)
{
    GridOnPhone phone(40);
    // The page is set before the reload has run, as when a remembered position is restored. The
    // load must then centre on page 3 instead of falling back to page 0, and the page control must
    // agree.
    phone.grid->setDisplayedPage(3);
    phone.grid->reloadData();
    phone.driver.runPending();
    EXPECT_EQ(phone.loadedPages(), (std::vector<int> { 2, 3, 4 }));
    EXPECT_EQ(phone.grid->currentPage(), 3);
    EXPECT_EQ(phone.grid->pageControl().currentPage(), 3);
    phone.showPage(4);
    EXPECT_EQ(phone.loadedPages(), (std::vector<int> { 3, 4, 5 }));
}

TEST(SpringboardGridPaging, ATapOnThePageControlScrollsToThePage)
{
    GridOnPhone phone(13, { 0, 20, 320, 416 }, test::Animations::Instant);
    // The page control fills the strip below the tiles, from 416 to 436 in the window, and x = 300
    // lies right of its middle. Such a tap goes one page on, not to the last of the three pages.
    phone.driver.tap({ 300, 426 });
    EXPECT_EQ(phone.grid->currentPage(), 1);
    EXPECT_EQ(phone.grid->containerView().contentOffset().x, 320);
    EXPECT_EQ(phone.grid->displayedPage(), 1);
}

TEST(SpringboardGridLoading, AFrameChangeThatChangesTheTilesOfAPageLoadsThemAgain)
{
    GridOnPhone phone(20);
    // Portrait holds 2 × 3 tiles and landscape 3 × 2, so each page keeps its items and the loaded
    // tiles need only new frames.
    phone.grid->setFrame({ 0, 20, 480, 268 });
    EXPECT_FALSE(phone.grid->reloadScheduled()) << "six a page in both orientations: the tiles only move";
    EXPECT_EQ(phone.grid->elementForIndexPath(4)->frame(), phone.grid->elementRectForIndex(4));
    phone.grid->setFrame({ 0, 20, 768, 1004 });
    EXPECT_TRUE(phone.grid->reloadScheduled());
    phone.driver.runPending();
    const int perPage = phone.grid->rowsCount() * phone.grid->columnsCount();
    // With spacings of 1, five columns need 706 of 768 and eight rows need 889 of 984; one more of
    // either would not fit.
    ASSERT_EQ(perPage, 5 * 8);
    // Item 19 was on the fourth page before and had no tile, so finding one now shows that the
    // reload used the new page size.
    for (int index : { 0, 7, 19 }) {
        auto tile = phone.grid->elementForIndexPath(index);
        ASSERT_TRUE(tile) << index;
        EXPECT_EQ(tile->tag(), index);
        EXPECT_EQ(tile->frame(), phone.grid->elementRectForIndex(index));
    }
}

TEST(SpringboardGridSelection, ATapSelectsUnlessEditingForbidsIt)
{
    struct Row {
        const char* name;
        bool editing;
        bool duringEditing;
        bool allows;
        std::vector<int> selected;
        bool glow;
    };
    // Editing without permission stops both the glow and the selection, while switching selection
    // off stops only the report to the source: the tile still glows.
    for (const Row& row : std::vector<Row> {
             { "plain", false, false, true, { 3 }, true },
             { "editing", true, false, true, {}, false },
             { "editing, allowed", true, true, true, { 3 }, true },
             { "selection off", false, false, false, {}, true },
         }) {
        SCOPED_TRACE(row.name);
        GridOnPhone phone(7);
        phone.grid->setEditing(row.editing, false);
        phone.grid->setAllowsSelectionDuringEditing(row.duringEditing);
        phone.grid->setAllowsSelection(row.allows);
        phone.driver.tap(phone.centreOf(3));
        auto tile = phone.grid->elementForIndexPath(3);
        EXPECT_EQ(!tile->selectionView().isHidden(), row.glow) << "the glow shows at once";
        EXPECT_TRUE(phone.source.selections.empty()) << "the grid hears 0.1 s later";
        // The tap is reported on a delay of 0.1 s, so a test has to advance the clock before it
        // looks at the selections.
        phone.driver.advance(0.1);
        EXPECT_EQ(phone.source.selections, row.selected);
        phone.driver.advance(1);
        EXPECT_TRUE(tile->selectionView().isHidden()) << "the glow hides after a second";
    }
}

TEST(SpringboardGridEditing, DeleteMarksFollowTheEditingModeAndTheStyle)
{
    GridOnPhone phone(3);
    auto tile = phone.grid->elementForIndexPath(1);
    EXPECT_EQ(tile->editingStyle(), 1);
    EXPECT_EQ(tile->deleteMarkContainer().alpha(), 0);
    // The mark is a sibling of its tile, not a child, so the tile's alpha does not reach it by
    // itself; the tile has to set the mark's alpha whenever editing, style or its own alpha
    // changes.
    EXPECT_EQ(tile->deleteMarkContainer().superview(), &phone.grid->containerView());
    phone.grid->setEditing(true, false);
    EXPECT_EQ(tile->deleteMarkContainer().alpha(), 1);
    EXPECT_EQ(tile->deleteMarkContainer().frame(), gfx::Rect(167, -5, 62, 62)) << "over the tile's top-left corner";
    tile->setEditingStyle(0);
    EXPECT_EQ(tile->deleteMarkContainer().alpha(), 0);
    tile->setEditingStyle(1);
    EXPECT_EQ(tile->deleteMarkContainer().alpha(), 1);
    tile->setAlpha(1);
    phone.grid->setEditing(false, false);
    EXPECT_EQ(tile->deleteMarkContainer().alpha(), 0);

    // A tile without a mark keeps it hidden whatever its alpha.
    auto blank = std::make_shared<epubFolderView>("folder");
    blank->setEditing(true, false);
    blank->setAlpha(1);
    EXPECT_EQ(blank->deleteMarkContainer().alpha(), 0);
}

TEST(SpringboardGridEditing, ADeleteMarkCommitsAtOnceWithoutAConfirmation)
{
    GridOnPhone phone(3);
    phone.grid->setEditing(true, false);
    auto tile = phone.grid->elementForIndexPath(2);
    // Taps are given in window coordinates, which is what converting to a null view yields.
    const gfx::Rect mark = tile->deleteMark().convertRectToView(tile->deleteMark().bounds(), nullptr);
    phone.driver.tap({ mark.midX(), mark.midY() });
    EXPECT_EQ(phone.source.commits, (std::vector<std::pair<int, int>> { { 1, 2 } }));
}

TEST(SpringboardGridEditing, AConfirmedDeletionCommitsTheTilesPresentPlaceAndAStaleOneNothing)
{
    struct Row {
        const char* name;
        const char* button;
        bool reloadMeanwhile;
        std::vector<std::pair<int, int>> commits;
    };
    for (const Row& row : std::vector<Row> {
             { "confirmed", "Delete", false, { { 1, 4 } } },
             { "cancelled", "Cancel", false, {} },
             { "the grid loaded again meanwhile", "Delete", true, {} },
         }) {
        SCOPED_TRACE(row.name);
        GridOnPhone phone(7);
        phone.source.confirms = true;
        phone.grid->setEditing(true, false);
        // With a confirmation the tap only raises the alert; the commit waits for its button, and
        // the grid may change in between.
        phone.grid->deleteMarkTapped(*phone.grid->elementForIndexPath(4));
        auto alert = phone.driver.visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Delete 4");
        if (row.reloadMeanwhile) {
            // With the first item gone, index 4 holds what was item 5. A commit of the remembered
            // index would delete the wrong item, so after a reload the pending deletion is
            // dropped.
            phone.source.items.erase(phone.source.items.begin());
            phone.grid->reloadData();
            phone.driver.runPending();
        }
        ASSERT_TRUE(phone.driver.pressAlertButton(row.button));
        EXPECT_EQ(phone.source.commits, row.commits);
    }
}

TEST(SpringboardGridEditing, DeletingMovesTheFollowingTilesUpAndFadesTheDeletedOneOut)
{
    GridOnPhone phone(9, { 0, 20, 320, 416 }, test::Animations::Instant);
    // Held by the test so that the tile can still be examined after the grid has let go of it.
    auto doomed = phone.grid->elementForIndexPath(1);
    // The source loses the item first and the grid is told second, so both count eight when tiles
    // are fetched. Item 6 then moves from the second page into the last place of the first.
    phone.source.items.erase(phone.source.items.begin() + 1);
    phone.grid->deleteElementsAtIndexPaths({ 1 }, epubSpringboardView::DeleteAnimationFade);
    EXPECT_EQ(phone.loadedItems(), (Pages { { 0, 2, 3, 4, 5, 6 }, { 7, 8 } }));
    for (int index = 0; index < 8; ++index)
        EXPECT_EQ(phone.grid->elementForIndexPath(index)->frame(), phone.grid->elementRectForIndex(index)) << index;
    EXPECT_EQ(doomed->alpha(), 0);
    EXPECT_EQ(doomed->superview(), nullptr) << "gone once the fade ended";
    EXPECT_EQ(phone.grid->elementsCount(), 8);
}

TEST(SpringboardGridEditing, DeletingTheOnlyTileOfTheLastPageTurnsBackAPage)
{
    GridOnPhone phone(7, { 0, 20, 320, 416 }, test::Animations::Instant);
    phone.showPage(1);
    ASSERT_EQ(phone.grid->currentPage(), 1);
    // Item 6 stood alone on page 1. Once it goes that page no longer exists, so the current page,
    // the page control and the scroll offset must all step back together, or the user would face
    // an empty page.
    phone.source.items.pop_back();
    phone.grid->deleteElementsAtIndexPaths({ 6 }, epubSpringboardView::DeleteAnimationFade);
    EXPECT_EQ(phone.grid->pagesCount(), 1);
    EXPECT_EQ(phone.grid->currentPage(), 0);
    EXPECT_EQ(phone.grid->pageControl().currentPage(), 0);
    EXPECT_EQ(phone.grid->pageControl().numberOfPages(), 1);
    EXPECT_EQ(phone.grid->containerView().contentOffset().x, 0);
    EXPECT_EQ(phone.loadedItems(), (Pages { { 0, 1, 2, 3, 4, 5 } }));
}

} // namespace
} // namespace lumentra
