// The reading surface's bookkeeping: which page lies on which side of which sheet, how the sheets move after a
// turn, the slider's position, the pager's notifications, and what the HUD buttons ask of the reading screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/epub/EpubTestSupport.h"
#include "engine/marks/epubBookmark.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pages/DIZIdaChapter.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PixelPasses.h"
#include "gl/Context.h"
#include "renderer/hud/EMEAGLButtonsCache.h"
#include "renderer/support/RendererTestSupport.h"
#include "support/LeakCheck.h"
#include "text/Font.h"

namespace lumentra {
namespace {

// Checks the reading surface by building one over a freshly opened book in a test driver's window,
// then comparing its sheets, pager, slider and delegate calls with what a turn or tap should give.
// Sheets have two sides: a single page shows side 0 of the middle sheet, a spread shows side 1 of
// the left sheet beside side 0 of the right one. Some tests walk a turn by hand (setDraggingPage,
// prepareForDragging, pageDidEndAnimatingFlip), others let the driver's clock run it. The driver
// is made first because the page geometry comes from its device profile, and a recording delegate
// is declared before the surface so that it outlives it.
class SurfaceBehaviour : public test::RendererTest {
protected:
    // A book of one short chapter: one page on a phone.
    std::string onePageBook()
    {
        test::BookFiles files = test::sampleBookFiles();
        // Replacing the table of contents is enough to shorten the book: its one navPoint names
        // text/ch1.xhtml alone, whatever else the archive still holds. The test that opens this
        // book asserts that it comes to a single page.
        files["OEBPS/toc.ncx"] = test::ncxWith("<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>One</text>"
                                               "</navLabel><content src=\"text/ch1.xhtml\"/></navPoint>\n");
        const std::string path = m_books.file("one-page.epub");
        test::zipBook(path, files);
        return path;
    }
    // A member and not a local of the helpers, so the folder stays until the test body, with the
    // book it opened, is done.
    test::TempDir m_books;
};

// The reading screen's side of marks: the notes manager keeps them and the pages of their chapter learn them.
void keepMarks(test::RecordingDelegate& delegate, const test::OpenBook& book, const epubPager& pager)
{
    // The hook keeps references to all three arguments, so they must live as long as marks can be
    // asked for. It is set once the surface exists, since it needs that surface's pager.
    delegate.afterMarks = [&delegate, &book, &pager] {
        // Relies on the delegate recording a request before it calls the hook, so the newest entry
        // is the one to carry out. A mark request is either an add or a remove, so whatever is not
        // addMark is taken as a removal.
        const test::RecordingDelegate::Call& call = delegate.calls.back();
        if (call.name == "addMark")
            book.cache->notes()->addMark(call.mark);
        else
            book.cache->notes()->removeMark(call.mark);
        // All pages of the chapter are marked anew, as nothing here works out which of them the
        // mark falls on. When the pager has no such chapter the mark is still kept or dropped by
        // the notes manager, and no page is touched.
        if (const DIZIdaChapterRef chapter = pager.chapterForEntry(*call.mark->chapter()))
            for (const DIZIdaPageRef& page : chapter->pages()) book.cache->notes()->markPage(*page);
    };
}

// A page of the pager whose number in its chapter has the parity asked for (and a page after it).
int bookPageWithChapterParity(epubPager& pager, bool odd)
{
    // The parity is that of the number within the chapter, while the result is the number within
    // the book. The strict comparison leaves out the book's last page: with 8 pages, page 8 is
    // never returned, so callers can count on a page n + 1.
    for (const DIZIdaChapterRef& chapter : pager.chapters())
        for (const DIZIdaPageRef& page : chapter->pages())
            if ((page->pageNumberInChapter() % 2 == 1) == odd && page->pageNumberInBook() < pager.totalPagesInBook())
                return page->pageNumberInBook();
    // Book pages count from 1, so 0 can stand for no such page; the caller asserts a result above
    // 0 before using it.
    return 0;
}

TEST_F(SurfaceBehaviour, OnePageModeStartsWithTheNextPageBeneathAndNothingAbove)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::ShownSurface shown(driver, book);
    EMEAGLBookView& view = shown.view();
    // The book opens at its first page, so there is no earlier page for a sheet above to carry.
    EXPECT_EQ(view.topPage(), nullptr);
    EXPECT_EQ(view.middlePage()->page(0), shown.pager().getCurrentPage());
    EXPECT_EQ(view.bottomPage()->page(0), shown.pager().getNextPage());
    EXPECT_EQ(view.currentPage(), view.middlePage());
    // A point far to the right still belongs to the middle sheet, because a single page is not
    // divided into halves as a spread is.
    EXPECT_EQ(view.pageForPoint({ 300, 10 }), view.middlePage());
}

TEST_F(SurfaceBehaviour, ASpreadPutsAnOddChapterPageOnTheRightAndTheSliderOnTheRightPage)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::ShownSurface shown(driver, book);
    EMEAGLBookView& view = shown.view();
    epubPager& pager = shown.pager();
    const int total = pager.totalPagesInBook();
    // Both parities must lead to a proper spread. An odd chapter page n shows n - 1 and n, an even
    // one n and n + 1, so the current page is the right-hand one in the first case and the
    // left-hand one in the second.
    for (bool odd : { true, false }) {
        SCOPED_TRACE(odd);
        const int n = bookPageWithChapterParity(pager, odd);
        ASSERT_GT(n, 0);
        shown.goToPage(n);
        EXPECT_EQ(view.currentPageIsLeft(), !odd);
        const DIZIdaPageRef current = pager.getCurrentPage();
        EXPECT_EQ(view.leftPage()->page(1), odd ? pager.getPreviousPage() : current);
        EXPECT_EQ(view.rightPage()->page(0), odd ? current : pager.getNextPage());
        EXPECT_EQ(view.currentPage(), odd ? view.rightPage() : view.leftPage());
        // A spread is placed by its right-hand page.
        const int shownPage = odd ? n : n + 1;
        // The slider does not move between the two pages of one spread. In a book of 8 pages, even
        // page 3 is shown with 4 and gives (4 - 1) / (8 - 1) = 3/7, and odd page 4, shown with 3,
        // gives the same 3/7.
        EXPECT_FLOAT_EQ(view.slider().progress(), float(shownPage - 1) / float(total - 1));
    }
    // The middle line itself counts as left: on a surface 1024 wide, x = 513 answers the right
    // sheet and x = 512 the left one.
    EXPECT_EQ(view.pageForPoint({ view.scaledFrameWidth() / 2 + 1, 0 }), view.rightPage());
    EXPECT_EQ(view.pageForPoint({ view.scaledFrameWidth() / 2, 0 }), view.leftPage());
}

TEST_F(SurfaceBehaviour, AForwardTurnFromTheLastSpreadDoesNotStartButLeavesThePagerOnItsRightPage)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::ShownSurface shown(driver, book);
    EMEAGLBookView& view = shown.view();
    const int total = shown.pager().totalPagesInBook();
    // An even total makes the last spread a full one, with page total - 1 on the left and page
    // total on the right, so a forward turn has nothing to uncover.
    ASSERT_EQ(total % 2, 0);
    shown.goToPage(total - 1);
    ASSERT_TRUE(view.currentPageIsLeft());
    view.setDraggingPage(view.rightPage());
    // Preparing a forward turn of a spread first steps the pager to the right-hand page and only
    // then finds no page beyond. The turn is refused and the dragged sheet let go, but the step
    // stays: the pager goes from total - 1 to total, which is still the same spread.
    EXPECT_FALSE(view.prepareForDragging());
    EXPECT_EQ(view.draggingPage(), nullptr);
    EXPECT_FALSE(view.currentPageIsLeft());
    EXPECT_EQ(shown.pager().currentPageInBook(), total);
}

// Follows the sheets of a single page by their addresses, since a turn hands the same sheets new
// places and does not make new ones. The three parts build on each other: forward to page 2, a
// turn that falls back there, then back to page 1.
TEST_F(SurfaceBehaviour, ACompletedTurnMovesTheSheetsOnAndACancelledOneOnlyResetsTheirPlaces)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::ShownSurface shown(driver, book);
    EMEAGLBookView& view = shown.view();
    epubPager& pager = shown.pager();
    const double W = view.scaledFrameWidth();

    // Forward: the middle sheet turns over to the left.
    EMEAGLPageView* middle = view.middlePage();
    EMEAGLPageView* bottom = view.bottomPage();
    const DIZIdaPageRef second = pager.getNextPage();
    view.setDraggingPage(middle);
    ASSERT_TRUE(view.prepareForDragging());
    EXPECT_EQ(bottom->page(0), second);
    view.pageWillBeginAnimatingFlip(*middle, 1);
    EXPECT_TRUE(view.draggingInProgress());
    // No animation runs here, so the sheet is put by hand into the place it has once turned over,
    // before the end of the flip is reported.
    middle->initCoordsForActiveSide(1);
    // What the last argument means depends on the sheet. For the middle sheet 0 completes the turn
    // and 1 lets it fall back, as below; for the top sheet coming back, 1 is the value that
    // completes it.
    view.pageDidEndAnimatingFlip(*middle, 0);
    EXPECT_EQ(pager.currentPageInBook(), 2);
    EXPECT_EQ(view.topPage(), middle);
    EXPECT_EQ(view.middlePage(), bottom);
    // A single page has two sheets for its three places. With one turned away above and one in the
    // middle, the place beneath stays empty until a sheet returns to it.
    EXPECT_EQ(view.bottomPage(), nullptr);
    // The turned sheet waits one full width to the left of the view, from where a backward turn
    // fetches it.
    EXPECT_EQ(view.topPage()->pageOrigin(), gfx::Point(-W, 0));
    EXPECT_EQ(view.draggingPage(), nullptr);
    EXPECT_FALSE(view.draggingInProgress());

    // A turn that falls back: nothing moves but the places.
    view.middlePage()->setPageOrigin({ 7, 7 });
    view.setDraggingPage(view.middlePage());
    view.pageDidEndAnimatingFlip(*view.middlePage(), 1);
    EXPECT_EQ(view.middlePage(), bottom);
    // The sheet was moved to (7, 7) beforehand, so finding it at (0, 0) shows that the cancelled
    // turn put it back and did not merely leave it alone.
    EXPECT_EQ(view.middlePage()->pageOrigin(), gfx::Point(0, 0));
    EXPECT_EQ(pager.currentPageInBook(), 2);

    // Backward: the top sheet comes back with the previous page.
    EMEAGLPageView* top = view.topPage();
    view.setDraggingPage(top);
    ASSERT_TRUE(view.prepareForDragging());
    // Preparing a backward turn loads the previous page into the top sheet and brings it from -W
    // to the origin with side 0 active. On a single page the pager itself has not moved yet; it
    // goes from 2 to 1 when the flip ends.
    EXPECT_EQ(top->page(0), pager.getPreviousPage());
    EXPECT_EQ(top->pageOrigin(), gfx::Point(0, 0));
    EXPECT_EQ(top->activeSide(), 0);
    view.pageDidEndAnimatingFlip(*top, 1);
    EXPECT_EQ(pager.currentPageInBook(), 1);
    EXPECT_EQ(view.middlePage(), top);
    EXPECT_EQ(view.bottomPage(), bottom);
    EXPECT_EQ(view.topPage(), nullptr);
}

TEST_F(SurfaceBehaviour, ACompletedForwardTurnOfASpreadRotatesItsThreeSheets)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::ShownSurface shown(driver, book);
    EMEAGLBookView& view = shown.view();
    ASSERT_TRUE(view.currentPageIsLeft());
    EMEAGLPageView *left = view.leftPage(), *right = view.rightPage(), *backup = view.backupPage();
    view.setDraggingPage(right);
    ASSERT_TRUE(view.prepareForDragging());
    // Unlike on a single page, the pager moves during preparation: from left-hand page 1 to
    // right-hand page 2. Next and next-next are then pages 3 and 4, which go on the back of the
    // turning sheet and on the front of the backup sheet.
    EXPECT_EQ(shown.pager().currentPageInBook(), 2);
    EXPECT_EQ(right->page(1), shown.pager().getNextPage());
    EXPECT_EQ(backup->page(0), shown.pager().getNextNextPage());
    right->initCoordsForActiveSide(1);
    view.pageDidEndAnimatingFlip(*right, 0);
    EXPECT_EQ(shown.pager().currentPageInBook(), 3);
    EXPECT_TRUE(view.currentPageIsLeft());
    // The sheets change places in a ring: right becomes left, backup becomes right, and the old
    // left sheet becomes the backup for the following turn.
    EXPECT_EQ(view.leftPage(), right);
    EXPECT_EQ(view.rightPage(), backup);
    EXPECT_EQ(view.backupPage(), left);
    EXPECT_EQ(view.leftPage()->pageOrigin(), gfx::Point(0, 0));
    EXPECT_EQ(view.rightPage()->pageOrigin(), gfx::Point(view.scaledFrameWidth() / 2, 0));
}

// A book whose spine runs from right to left shows the earlier page of a spread on the right; its left-hand sheet
// turns over to the right to go on in the book, its right-hand sheet back. The slider names a spread by its later
// page, as in any book.
TEST_F(SurfaceBehaviour, ARightToLeftBooksSpreadShowsTheEarlierPageOnTheRightAndTurnsOnLeftward)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string path = test::corpusDir() + "/epub/israelsailing.epub";
    for (const double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        ui::TestDriver driver(ui::DeviceProfile::pad(scale, ui::InterfaceOrientation::LandscapeLeft));
        test::OpenBook book = test::openBook(path);
        ASSERT_TRUE(book.book->pagesRightToLeft());
        test::ShownSurface shown(driver, book);
        ASSERT_TRUE(shown.ok());
        EMEAGLBookView& view = shown.view();
        epubPager& pager = shown.pager();
        const int total = pager.totalPagesInBook();
        // Two full spreads are needed, pages 1 and 2 and then 3 and 4, because the test turns
        // between them and compares exact page numbers.
        ASSERT_GE(total, 4);
        ASSERT_TRUE(view.rightToLeft());
        ASSERT_EQ(pager.currentPageInBook(), 1);
        // Gives the book numbers of the visible sides, left one first, with 0 for a side that
        // holds no page. A right-to-left spread therefore reads (2, 1), not (1, 2).
        auto shownNumbers = [&] {
            const DIZIdaPageRef left = view.leftPage()->page(1), right = view.rightPage()->page(0);
            return std::pair { left ? left->pageNumberInBook() : 0, right ? right->pageNumberInBook() : 0 };
        };
        EXPECT_EQ(shownNumbers(), std::pair(2, 1)) << "left and right page";
        EXPECT_FALSE(view.currentPageIsLeft());
        EXPECT_EQ(view.currentPage(), view.rightPage());
        EXPECT_FLOAT_EQ(view.slider().progress(), 1.0f / float(total - 1));
        driver.runPending();
        ASSERT_TRUE(
            driver.snapshot(test::artifactsDir() + "/surface-rtl-spread@" + std::to_string(int(scale)) + ".png"));

        // On in the book: the left-hand sheet turns over to the right, uncovering pages 3 and 4.
        EMEAGLPageView *left = view.leftPage(), *right = view.rightPage(), *backup = view.backupPage();
        view.setDraggingPage(left);
        ASSERT_TRUE(view.prepareForDragging());
        // The pager steps to page 2, the later page of this spread, which here lies on the left.
        // From there the next page, 3, goes on side 0 of the turning sheet, as that side faces the
        // reader once it lies on the right, and page 4 goes on side 1 of the backup.
        EXPECT_EQ(pager.currentPageInBook(), 2);
        EXPECT_EQ(left->page(0)->pageNumberInBook(), 3);
        EXPECT_EQ(backup->page(1)->pageNumberInBook(), 4);
        left->initCoordsForActiveSide(0);
        view.pageDidEndAnimatingFlip(*left, 0);
        EXPECT_EQ(pager.currentPageInBook(), 3);
        // The ring runs the other way round from a left-to-right book: left becomes right, backup
        // becomes left, and the old right sheet becomes the backup.
        EXPECT_EQ(view.rightPage(), left);
        EXPECT_EQ(view.leftPage(), backup);
        EXPECT_EQ(view.backupPage(), right);
        view.repaint();
        EXPECT_EQ(shownNumbers(), std::pair(4, 3));
        EXPECT_FLOAT_EQ(view.slider().progress(), 3.0f / float(total - 1));

        // Back: the right-hand sheet turns over to the left.
        EMEAGLPageView* turning = view.rightPage();
        view.setDraggingPage(turning);
        ASSERT_TRUE(view.prepareForDragging());
        // Going back, the right-hand sheet lands on the left, so it is side 1 that needs the
        // earlier spread's left-hand page, number 2.
        EXPECT_EQ(turning->page(1)->pageNumberInBook(), 2);
        turning->initCoordsForActiveSide(1);
        view.pageDidEndAnimatingFlip(*turning, 0);
        // After a backward turn the pager stands on page 2, although the book opened on page 1.
        // Both name the same spread, so the shown numbers are again (2, 1).
        EXPECT_EQ(pager.currentPageInBook(), 2);
        view.repaint();
        EXPECT_EQ(shownNumbers(), std::pair(2, 1));

        // A tap in the left edge zone, the left arrow, goes on in the book.
        EXPECT_TRUE(view.turnPage(ui::PageSide::Left));
        // The picture is taken 0.2 seconds into the turn, while the sheet is still on its way; the
        // further second lets the turn end before the page numbers are read.
        driver.advance(0.2);
        ASSERT_TRUE(
            driver.snapshot(test::artifactsDir() + "/surface-rtl-turning@" + std::to_string(int(scale)) + ".png"));
        driver.advance(1);
        EXPECT_EQ(shownNumbers(), std::pair(4, 3));
        EXPECT_TRUE(view.turnPage(ui::PageSide::Right));
        driver.advance(1);
        EXPECT_EQ(shownNumbers(), std::pair(2, 1));
    }
}

// The same spread of a left-to-right book is as it always was.
TEST_F(SurfaceBehaviour, ALeftToRightBooksSpreadShowsTheEarlierPageOnTheLeft)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    ASSERT_FALSE(book.book->pagesRightToLeft());
    test::ShownSurface shown(driver, book);
    EMEAGLBookView& view = shown.view();
    EXPECT_FALSE(view.rightToLeft());
    EXPECT_EQ(view.leftPage()->page(1)->pageNumberInBook(), 1);
    EXPECT_EQ(view.rightPage()->page(0)->pageNumberInBook(), 2);
    EXPECT_TRUE(view.turnPage(ui::PageSide::Right));
    driver.advance(1);
    // One turn of a spread moves on by two pages, from 1 and 2 to 3 and 4, so the left-hand page
    // is now 3.
    EXPECT_EQ(view.leftPage()->page(1)->pageNumberInBook(), 3);
}

// The first page of those shown: the current page on a single page, the earlier of a spread's two.
int firstShownPage(EMEAGLBookView& view, epubPager& pager)
{
    if (view.mode() == 0) return pager.currentPageInBook();
    // Starts one past the last page so that any shown page lowers it. Taking the smaller number
    // makes the answer the same for both reading directions and for whichever page of the spread
    // the pager stands on.
    int first = pager.totalPagesInBook() + 1;
    for (const DIZIdaPageRef& page : { view.leftPage()->page(1), view.rightPage()->page(0) })
        if (page) first = std::min(first, page->pageNumberInBook());
    return first;
}

// One rule for the arrow keys whatever the layout, so that turning the tablet keeps them: Right goes on in a
// left-to-right book and Left in a right-to-left one, on a single page as in a spread.
TEST_F(SurfaceBehaviour, TheArrowThatGoesOnFollowsTheBooksDirectionInEveryLayout)
{
    const std::string hebrew = test::writeRunningTextBook(m_books.path(), test::Script::Hebrew);
    const std::string latin = test::writeRunningTextBook(m_books.path(), test::Script::Latin);
    using ui::InterfaceOrientation, ui::PageSide;
    // One book in one layout. The forward arrow also states the book's direction, which is checked
    // against the opened book, and the opposite arrow must go back.
    struct Case {
        std::string path;
        ui::DeviceProfile profile;
        PageSide forward;
    };
    std::vector<Case> cases {
        { hebrew, ui::DeviceProfile::pad(1, InterfaceOrientation::Portrait), PageSide::Left },
        { hebrew, ui::DeviceProfile::pad(1, InterfaceOrientation::LandscapeLeft), PageSide::Left },
        { hebrew, ui::DeviceProfile::phone(2), PageSide::Left },
        { latin, ui::DeviceProfile::pad(1, InterfaceOrientation::Portrait), PageSide::Right },
        { latin, ui::DeviceProfile::pad(1, InterfaceOrientation::LandscapeLeft), PageSide::Right },
    };
    // The corpus is optional here: without it the generated Hebrew and Latin books still cover
    // both directions, and the two cases of a published book are simply not added.
    if (!test::corpusDir().empty()) {
        const std::string sailing = test::corpusDir() + "/epub/israelsailing.epub";
        cases.push_back({ sailing, ui::DeviceProfile::pad(1, InterfaceOrientation::Portrait), PageSide::Left });
        cases.push_back({ sailing, ui::DeviceProfile::pad(1, InterfaceOrientation::LandscapeLeft), PageSide::Left });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (ui::isLandscape(c.profile.orientation) ? " in landscape" : " in portrait"));
        ui::TestDriver driver(c.profile);
        test::OpenBook book = test::openBook(c.path);
        ASSERT_EQ(book.book->pagesRightToLeft(), c.forward == PageSide::Left);
        test::ShownSurface shown(driver, book);
        EMEAGLBookView& view = shown.view();
        const int step = view.mode() == 1 ? 2 : 1;
        // The furthest place reached is 1 + 2 * step, and the bound leaves at least one page after
        // the spread or page shown there. That asks for 4 pages on a single page and 7 in a
        // spread.
        ASSERT_GE(shown.pager().totalPagesInBook(), 1 + 3 * step);
        const PageSide back = c.forward == PageSide::Left ? PageSide::Right : PageSide::Left;
        // Two presses on and one back. A single page goes 1, 2, 3, 2; a spread, counted by its
        // earlier page, goes 1, 3, 5, 3.
        for (const auto& [side, expected] : { std::pair { c.forward, 1 + step }, std::pair { c.forward, 1 + 2 * step },
                 std::pair { back, 1 + step } }) {
            EXPECT_TRUE(driver.window().deliverPageTurn(side));
            // A full second lets the turn finish, so each press here starts from a surface at
            // rest; presses during a turn have their own test below.
            driver.advance(1);
            EXPECT_EQ(firstShownPage(view, shown.pager()), expected) << (side == PageSide::Left ? "Left" : "Right");
        }
    }
}

// Every arrow press turns a page, however fast the presses come: one that comes while the last turn still runs
// ends that turn at once and starts the next. The presses reach the surface through the window as the host hands
// them over, on the test clock.
TEST_F(SurfaceBehaviour, EveryArrowPressTurnsAPageAlsoWhileTheLastTurnRuns)
{
    const std::string path = test::writeRunningTextBook(m_books.path(), test::Script::Latin);
    for (const ui::DeviceProfile& profile :
        { ui::DeviceProfile::phone(1), ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft) })
        for (const double interval : { 0.05, 0.25, 0.6 }) {
            SCOPED_TRACE(std::string(profile.isPad() ? "spread" : "single page") + ", presses "
                + std::to_string(interval) + " s apart");
            ui::TestDriver driver(profile);
            test::OpenBook book = test::openBook(path);
            test::ShownSurface shown(driver, book);
            EMEAGLBookView& view = shown.view();
            const int step = view.mode() == 1 ? 2 : 1;
            constexpr int presses = 10;
            // Ten presses lead from page 1 to 11 on a single page and to 21 in a spread. The book
            // must be longer than that, or a press near the end would be refused and the count
            // would say nothing about lost presses.
            ASSERT_GT(shown.pager().totalPagesInBook(), 1 + presses * step);
            // The order matters: the presses to the left start where those to the right ended, and
            // must lead all the way back to page 1.
            for (const ui::PageSide side : { ui::PageSide::Right, ui::PageSide::Left }) {
                for (int i = 0; i < presses; ++i) {
                    EXPECT_TRUE(driver.window().deliverPageTurn(side));
                    driver.advance(interval);
                }
                // One picture for each layout, taken before the closing second below so that the
                // last turn is still under way. Other intervals would write to the same file name.
                if (interval == 0.25 && side == ui::PageSide::Right) {
                    EXPECT_TRUE(driver.snapshot(
                        test::artifact(std::string(view.mode() == 1 ? "spread" : "page") + "-mid-turn")));
                }
                // Only the last press is left without a successor to cut its turn short, so the
                // clock has to run on until that turn ends by itself.
                driver.advance(1);
                EXPECT_FALSE(view.draggingInProgress());
                EXPECT_EQ(firstShownPage(view, shown.pager()), side == ui::PageSide::Right ? 1 + presses * step : 1);
            }
        }
}

// A press with a word selected drops the selection and turns the page as well.
TEST_F(SurfaceBehaviour, AnArrowPressDropsASelectionAndTurnsThePage)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::writeRunningTextBook(m_books.path(), test::Script::Latin));
    test::ShownSurface shown(driver, book);
    EMEAGLBookView& view = shown.view();
    driver.longPress({ 160, 300 });
    // Asserted and not just expected: if the press had missed a word, the rest would test a plain
    // page turn. The running-text book is used because its lines leave a fingertip little room to
    // miss one.
    ASSERT_TRUE(view.middlePage()->isSelectionActive());
    EXPECT_TRUE(driver.window().deliverPageTurn(ui::PageSide::Right));
    driver.advance(1);
    EXPECT_FALSE(view.middlePage()->isSelectionActive());
    EXPECT_FALSE(driver.visibleMenu());
    EXPECT_EQ(shown.pager().currentPageInBook(), 2);
}

TEST_F(SurfaceBehaviour, OnlyItsOwnPagersLoadingMovesTheSlider)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::ShownSurface shown(driver, book);
    EMEAGLBookView& view = shown.view();
    const float before = view.slider().progress();
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    const fnd::Value progress = fnd::Value::dictionary({ { PagerNotification::ProgressKey, fnd::Value::real(0.25) } });
    // Any address unlike the pager's will do as a foreign sender, because the surface tells
    // reports apart by the object that posted them.
    int other = 0;
    center.post(PagerNotification::Loading, &other, progress);
    // The loop is turned before looking, so that a report delivered late would also have had its
    // chance to move the slider. Without this the check could pass too early.
    driver.runPending();
    EXPECT_FLOAT_EQ(view.slider().progress(), before);
    center.post(PagerNotification::Loading, &shown.pager(), progress);
    driver.runPending();
    EXPECT_FLOAT_EQ(view.slider().progress(), 0.25f);
}

TEST_F(SurfaceBehaviour, TheSliderWaitsForTheBooksPageCount)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    const PageGeometry g = test::currentGeometry();
    // A pager that was never given a position knows no pages.
    epubPagerRef pager
        = epubPager::initWithBook(book.book, book.cache->contents(), txt::Font::create("CharterC", 16), g.pagerFrame);
    std::shared_ptr<EMEAGLBookView> view = EMEAGLBookView::initWithFrame(g.viewFrame, 0, pager);
    ASSERT_TRUE(view);
    driver.window().addSubview(view);
    driver.runPending();
    // An arbitrary value that correctSlider must leave alone: with no page count there is no
    // position to work out, so the loading bar keeps the progress it was last given.
    view->slider().setProgress(0.4f);
    view->correctSlider();
    EXPECT_EQ(view->slider().appearance(), EMEAGLSlider::LoadingBar);
    EXPECT_FLOAT_EQ(view->slider().progress(), 0.4f);
    EXPECT_EQ(view->middlePage()->page(0), nullptr);
    driver.snapshot(test::artifact("no-page"));
    // The middle of the phone's 320 by 480 window. With no page on the sheet the surface must
    // still paint plain white there.
    EXPECT_EQ(driver.pixelAt({ 160, 240 }), test::RGBA({ 255, 255, 255, 255 }));
    // This surface was made without the ShownSurface helper, so its GL objects are released and
    // the view taken out of the window by hand.
    view->cleanGLContext();
    view->removeFromSuperview();
}

TEST_F(SurfaceBehaviour, AOnePageBooksSliderRestsAtTheStart)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(onePageBook());
    test::ShownSurface shown(driver, book);
    // The edge case of the slider's formula (page - 1) / (total - 1): with one page it would
    // divide 0 by 0. The slider has to rest at 0 instead, and its thumb must have a finite place
    // once the HUD is drawn.
    ASSERT_EQ(shown.pager().totalPagesInBook(), 1);
    EXPECT_EQ(shown.view().slider().appearance(), EMEAGLSlider::Slider);
    EXPECT_EQ(shown.view().slider().progress(), 0);
    shown.view().setHUDHidden(false);
    driver.runPending();
    EXPECT_TRUE(std::isfinite(shown.view().slider().thumbRect().x()));
}

TEST_F(SurfaceBehaviour, TheBookmarkButtonTogglesTheBookmarksOfTheShownPage)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::RecordingDelegate delegate;
    test::ShownSurface shown(driver, book, &delegate);
    keepMarks(delegate, book, shown.pager());
    EMEAGLBookView& view = shown.view();
    EMEAGLPageView& sheet = *view.middlePage();
    const DIZIdaPageRef page = sheet.page(0);

    // The action is run directly, without a finger on the screen. With no bookmark on the page it
    // asks for exactly one, placed at the page's first location in its chapter.
    sheet.bookmarkButton()->perform(sheet);
    ASSERT_EQ(delegate.names(), std::vector<std::string> { "addMark" });
    EXPECT_EQ(delegate.calls[0].mark->location(), size_t(page->rangeInChapter().location));
    EXPECT_EQ(delegate.calls[0].mark->type(), epubMark::kBookmarkType);
    EXPECT_TRUE(sheet.bookmarkButton()->toggled());

    // A second bookmark on the page: one tap removes both and adds none.
    delegate.calls.clear();
    // Asking the delegate directly also runs the keepMarks hook, so both the notes manager and the
    // page learn the second bookmark. Its location lies 3 further on, which keeps it apart from
    // the first and on the same page.
    delegate.addMark(
        epubBookmark::initWithChapter(*page->chapter(), size_t(page->rangeInChapter().location) + 3, fnd::Date::now()));
    ASSERT_EQ(page->bookmarks().size(), 2u);
    delegate.calls.clear();
    sheet.bookmarkButton()->perform(sheet);
    EXPECT_EQ(delegate.names(), (std::vector<std::string> { "removeMark", "removeMark" }));
    EXPECT_FALSE(sheet.bookmarkButton()->toggled());
    EXPECT_TRUE(page->bookmarks().empty());
}

TEST_F(SurfaceBehaviour, ASpreadsBookmarkButtonCoversBothPagesAndNewBookmarksGoOnTheLeft)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::RecordingDelegate delegate;
    test::ShownSurface shown(driver, book, &delegate);
    keepMarks(delegate, book, shown.pager());
    EMEAGLBookView& view = shown.view();
    const DIZIdaPageRef left = view.leftPage()->page(1), right = view.rightPage()->page(0);
    ASSERT_TRUE(left && right);
    delegate.addMark(
        epubBookmark::initWithChapter(*right->chapter(), size_t(right->rangeInChapter().location), fnd::Date::now()));
    // The bookmark was added through the delegate and not through the surface, so the surface has
    // to be told to look at its pages' marks again before its button can show it.
    view.updateMarks();
    EXPECT_TRUE(view.rightPage()->bookmarkButton()->toggled());
    delegate.calls.clear();

    // The button lies on the right-hand sheet; a tap on either sheet's button does the same.
    view.bookmarkButton(*view.rightPage()->bookmarkButton(), *view.rightPage());
    // A bookmark on either page counts as one for the whole spread, so the tap removes the
    // right-hand page's bookmark and does not add one for the bare left-hand page.
    EXPECT_EQ(delegate.names(), std::vector<std::string> { "removeMark" });
    EXPECT_FALSE(view.rightPage()->bookmarkButton()->toggled());
    delegate.calls.clear();
    view.bookmarkButton(*view.rightPage()->bookmarkButton(), *view.leftPage());
    ASSERT_EQ(delegate.names(), std::vector<std::string> { "addMark" });
    // With the spread now free of bookmarks the same action adds one, and it goes to the start of
    // the left-hand page whichever sheet the action names.
    EXPECT_EQ(delegate.calls[0].mark->location(), size_t(left->rangeInChapter().location));
    EXPECT_EQ(delegate.calls[0].mark->chapter(), left->chapter()->info());
    EXPECT_TRUE(view.rightPage()->bookmarkButton()->toggled());
}

TEST_F(SurfaceBehaviour, APageWithoutItsChapterMakesNoBookmark)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::RecordingDelegate delegate;
    test::ShownSurface shown(driver, book, &delegate);
    EMEAGLPageView& sheet = *shown.view().middlePage();
    // Built straight from the frames of the shown page and given no chapter. A bookmark needs a
    // chapter to name, so the action must ask for nothing and leave the button as it was.
    auto orphan = std::make_shared<DIZIdaPage>(*shown.pager().getCurrentPage()->frames(), 10);
    sheet.setPage(orphan, 0);
    sheet.bookmarkButton()->perform(sheet);
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_FALSE(sheet.bookmarkButton()->toggled());
}

TEST_F(SurfaceBehaviour, ButtonsAndLinksReachTheReadingScreenInPoints)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::RecordingDelegate delegate;
    test::ShownSurface shown(driver, book, &delegate);
    EMEAGLPageView& sheet = *shown.view().middlePage();
    // Phone portrait: the row lies 40 points under the page's top, 16 points under the surface's.
    struct Case {
        EMEAGLButton* button;
        const char* request;
        gfx::Rect rect;
    } cases[] = {
        { sheet.libraryButton(), "library", { 62.7, 16, 30, 24 } },
        { sheet.contentsButton(), "contents", { 112.4, 16, 17, 24 } },
        { sheet.searchButton(), "search", { 149.1, 16, 30, 24 } },
        { sheet.fontButton(), "font", { 198.8, 16, 22, 24 } },
        { sheet.brightnessButton(), "brightness", { 240.5, 16, 24, 24 } },
    };
    // The buttons are parted by equal gaps, not set at equal steps: library ends at 62.7 + 30 =
    // 92.7 and contents begins 19.7 later, at 112.4. The same 19.7 lies between each neighbouring
    // pair listed, which is where the fractions come from and why the comparison allows 1e-9.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        delegate.calls.clear();
        c.button->perform(sheet);
        ASSERT_EQ(delegate.names(), std::vector<std::string> { c.request });
        const gfx::Rect& r = delegate.calls[0].rect;
        EXPECT_NEAR(r.x(), c.rect.x(), 1e-9);
        EXPECT_NEAR(r.y(), c.rect.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.rect.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.rect.height(), 1e-9);
    }
    delegate.calls.clear();
    // The surface receives the link's rectangle in pixels and passes it on in points. At scale 2
    // every number is halved, so (10, 20, 30, 40) becomes (5, 10, 15, 20), and y is not turned
    // over.
    shown.view().footnoteTappedInPage(sheet, { 10, 20, 30, 40 }, "text/ch1.xhtml#n1");
    ASSERT_EQ(delegate.names(), std::vector<std::string> { "footnote" });
    EXPECT_EQ(delegate.calls[0].rect, gfx::Rect(5, 10, 15, 20));
    EXPECT_EQ(delegate.calls[0].text, "text/ch1.xhtml#n1");
}

TEST_F(SurfaceBehaviour, TwoTapsOnTheLockPostTwiceAndLeaveItAsItWas)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::ShownSurface shown(driver, book);
    EMEAGLBookView& view = shown.view();
    int posts = 0;
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // Listens only to posts made for this surface's own notification object. The observer is
    // declared after the counter it refers to, so it goes first.
    fnd::ScopedObserver observer(center,
        center.addObserver(kNotificationOrientationLockChanged, view.notificationObject(),
            [&](const fnd::Notification&) { ++posts; }));
    EMEAGLPageView& sheet = *view.middlePage();
    sheet.lockButton()->perform(sheet);
    EXPECT_TRUE(view.interfaceOrientationLocked());
    EXPECT_TRUE(sheet.lockButton()->toggled());
    // The sheet beneath must learn the lock too, or a page turn would uncover a button that shows
    // the old state.
    EXPECT_TRUE(view.bottomPage()->lockButton()->toggled());
    sheet.lockButton()->perform(sheet);
    EXPECT_FALSE(view.interfaceOrientationLocked());
    EXPECT_FALSE(sheet.lockButton()->toggled());
    EXPECT_EQ(posts, 2);
}

TEST_F(SurfaceBehaviour, HidingTheFooterHidesTheSliderAndThePageNumbers)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::ShownSurface shown(driver, book);
    EMEAGLBookView& view = shown.view();
    // The HUD is shown first so that the slider is visible; otherwise finding it hidden afterwards
    // would prove nothing about the footer.
    view.setHUDHidden(false);
    EXPECT_FALSE(view.slider().hidden());
    view.setBottomIndicationHidden(true);
    EXPECT_TRUE(view.slider().hidden());
    // The setting must reach every sheet and not just the visible one, since a turn brings another
    // sheet to the front.
    for (const auto& sheet : view.pages()) EXPECT_TRUE(sheet->pageNumberHidden());
    driver.runPending();
    const EMEAGLPageView& middle = *view.middlePage();
    const gfx::Rect& band = middle.layout().pageNumberRect;
    // Looks at one row of pixels through the middle of the page number's band. The layout measures
    // y upwards and the window downwards, hence 480 minus the middle: a band centred at 20 would
    // be read at row 460.
    for (double x = band.minX(); x < band.maxX(); ++x)
        EXPECT_EQ(driver.pixel(int(x), int(480 - band.midY())), test::RGBA({ 255, 255, 255, 255 }));
    view.setBottomIndicationHidden(false);
    EXPECT_FALSE(view.slider().hidden());
}

TEST_F(SurfaceBehaviour, RetargetingShowsTheNewPagerInTheNewModeOnNewSheets)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::ShownSurface shown(driver, book);
    EMEAGLBookView& view = shown.view();
    ASSERT_EQ(view.mode(), 1);
    // The last argument is the single-page setting. It gives one page across the whole landscape
    // tablet, where the surface otherwise shows a spread.
    PageGeometry single = pageGeometry(ui::UserInterfaceIdiom::Pad, ui::InterfaceOrientation::LandscapeLeft, true);
    epubPagerRef pager = test::makePager(book, single);
    // The first pager stays alive through this change because the helper holds a reference of its
    // own, and the way back below needs it.
    view.setFrame(single.viewFrame, 0, pager);
    EXPECT_EQ(view.mode(), 0);
    EXPECT_EQ(view.pager(), pager);
    // A single page works with two sheets where a spread has three, so changing the mode replaces
    // the sheets; pointers taken to the old ones must not be used after it.
    EXPECT_EQ(view.pages().size(), 2u);
    EXPECT_EQ(view.middlePage()->page(0), pager->getCurrentPage());
    EXPECT_EQ(view.middlePage()->pageRect().width(), 1024);
    EXPECT_FALSE(view.isHidden());
    EXPECT_EQ(view.slider().center().x, 512);
    // Its loader's reports now reach the surface, the old pager's no more.
    ASSERT_TRUE(test::pumpUntil(
        [&] { return pager->loadingComplete() && view.slider().appearance() == EMEAGLSlider::Slider; }));
    driver.runPending();
    EXPECT_EQ(view.slider().progress(), 0);
    // And back to the spread, whose three sheets take the blur flag.
    view.setFrame(shown.geometry().viewFrame, 1, shown.pager().shared_from_this());
    view.updatePage(true);
    for (EMEAGLPageView* sheet : { view.leftPage(), view.rightPage(), view.backupPage() })
        EXPECT_TRUE(sheet->blurInProgress());
    // Done only after the surface has gone back to the first pager, so it no longer shows pages of
    // the one being aborted and released.
    test::finishPager(pager);
}

TEST_F(SurfaceBehaviour, DrawingASpreadLeavesEveryTexturesFiltersAsTheyWereMade)
{
    // Pages and titles filter as the antialiasing setting says; the slider's art stays sharp and the buttons'
    // smooth whatever a frame had bound before a sheet drew.
    const bool antialiasing = SettingsManager::manager().blurIsEnable();
    for (bool blur : { false, true }) {
        SCOPED_TRACE(blur);
        // Set before the surface exists, so that its page and title textures are made under the
        // setting being tested.
        SettingsManager::manager().setBlurIsEnable(blur);
        ui::TestDriver driver(ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft));
        test::OpenBook book = test::openBook(test::sampleBookPath());
        test::ShownSurface shown(driver, book);
        EMEAGLBookView& view = shown.view();
        // A frame with the titles, then frames with the buttons and the slider, each frame's first sheet drawn
        // after the last frame's slider.
        driver.runPending();
        view.setHUDHidden(false);
        for (int frame = 0; frame < 2; ++frame) {
            view.setNeedsDisplay();
            driver.runPending();
        }
        // Filters belong to the texture object, so binding it is enough to read them back. The
        // binding itself is changed by this, which is harmless once the frames have been drawn.
        auto filters = [](GLuint texture) {
            GLint min = 0, mag = 0;
            glBindTexture(GL_TEXTURE_2D, texture);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
            return std::pair { min, mag };
        };
        const GLint pageFilter = blur ? GL_LINEAR : GL_NEAREST;
        ASSERT_NE(view.slider().texture(), 0u);
        EXPECT_EQ(filters(view.slider().texture()), std::pair(GL_NEAREST, GL_NEAREST));
        ASSERT_NE(EMEAGLButtonsCache::sharedCache().textureId(), 0u);
        EXPECT_EQ(filters(EMEAGLButtonsCache::sharedCache().textureId()), std::pair(GL_LINEAR, GL_LINEAR));
        for (EMEAGLPageView* sheet : { view.leftPage(), view.rightPage() })
            for (int side = 0; side < 2; ++side) {
                for (GLuint texture : { sheet->texture(side), sheet->titleTexture(side) }) {
                    // A side without a texture reports 0. Binding 0 would select GL's default
                    // texture and compare filters that have nothing to do with the sheet.
                    if (texture == 0) continue;
                    EXPECT_EQ(filters(texture), std::pair(pageFilter, pageFilter));
                }
            }
    }
    // The settings manager is shared by the whole process, so the value found at the start is put
    // back for the tests that follow.
    SettingsManager::manager().setBlurIsEnable(antialiasing);
}

TEST_F(SurfaceBehaviour, FramesAskedForInATurnAreDrawnOnceAtItsEnd)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::ShownSurface shown(driver, book);
    EMEAGLBookView& view = shown.view();
    // Draws whatever setting up the surface had asked for, so that the counts below begin with
    // nothing outstanding.
    driver.runPending();
    // Frames drawn and presented since the last look, in whole frames of the surface.
    const double framePixels = view.scaledFrameWidth() * view.scaledFrameHeight();
    int64_t drawnBefore = fnd::pixelPassTotal(fnd::PixelPass::Draw);
    int64_t readBefore = fnd::pixelPassTotal(fnd::PixelPass::ReadBack);
    // Answers with the frames drawn and read back since its last call, then moves its starting
    // point on, so each call covers only the stretch before it. A phone at scale 2 has 640 * 960 =
    // 614400 pixels; growth by that much counts as 1.
    auto frames = [&] {
        const int64_t drawn = fnd::pixelPassTotal(fnd::PixelPass::Draw);
        const int64_t read = fnd::pixelPassTotal(fnd::PixelPass::ReadBack);
        const std::pair<double, double> n { double(drawn - drawnBefore) / framePixels,
            double(read - readBefore) / framePixels };
        drawnBefore = drawn;
        readBefore = read;
        return n;
    };
    using Frames = std::pair<double, double>;

    // Every road to a new frame in one turn: the HUD, the slider in either look, a step of a turn, the marks.
    view.setHUDHidden(false);
    view.slider().setAppearance(EMEAGLSlider::LoadingBar);
    view.slider().setProgress(0.25f);
    view.pageDidStepFlip(*view.middlePage());
    view.updateMarks();
    view.slider().setAppearance(EMEAGLSlider::Slider);
    view.setNeedsDisplay();
    EXPECT_EQ(frames(), Frames(0, 0)) << "nothing is drawn before the turn ends";
    driver.runPending();
    EXPECT_EQ(frames(), Frames(1, 1)) << "one frame for all of them";
    driver.runPending();
    EXPECT_EQ(frames(), Frames(0, 0)) << "a turn with nothing asked draws nothing";

    // A hidden surface draws nothing; shown again, it draws what was asked meanwhile, once.
    view.setHidden(true);
    // Both requests are made while the surface is hidden. They must not draw now, yet must not be
    // lost either: showing the surface again yields one frame for the two of them.
    view.setHUDHidden(true);
    view.slider().setProgress(0.5f);
    driver.runPending();
    EXPECT_EQ(frames(), Frames(0, 0));
    view.setHidden(false);
    driver.runPending();
    EXPECT_EQ(frames(), Frames(1, 1));
}

TEST_F(SurfaceBehaviour, NoSurfaceWithoutAContextAndNothingLeftBehind)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    const PageGeometry g = test::currentGeometry();
    epubPagerRef pager = test::makePager(book, g);
    // Covers both steps at which a context can fail, being created and being made current. Either
    // way the surface must come back empty and leave no context current.
    for (gles::Refusal refusal : { gles::Refusal::Creation, gles::Refusal::MakeCurrent }) {
        gles::Context::setRefusalForTesting(refusal);
        EXPECT_FALSE(EMEAGLBookView::initWithFrame(g.viewFrame, 0, pager));
        // The refusal is a setting of the context class and not of one surface, so it is lifted at
        // once; left in place it would also stop contexts made later.
        gles::Context::setRefusalForTesting(gles::Refusal::None);
    }
    EXPECT_EQ(gles::Context::currentContext(), nullptr);
    // Waits for the pager's loader before the leak check, so that objects still in use by a
    // running load are not counted.
    test::finishPager(pager);
    EXPECT_TRUE(test::noLeaks());
}

TEST_F(SurfaceBehaviour, ATapOnTheBookmarkButtonSavesABookmarkAndASecondRemovesIt)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::RecordingDelegate delegate;
    test::ShownSurface shown(driver, book, &delegate);
    keepMarks(delegate, book, shown.pager());
    shown.goToPage(3);
    EMEAGLBookView& view = shown.view();
    // The button belongs to the HUD, so the HUD has to be shown, and a frame drawn, before a
    // finger can reach it.
    view.setHUDHidden(false);
    driver.runPending();
    EMEAGLPageView& sheet = *view.middlePage();
    const DIZIdaPageRef page = sheet.page(0);
    // The button's rectangle is in the sheet's bitmap (y up); the finger goes to its middle on the window.
    const gfx::Rect button = sheet.bookmarkButton()->drawRect();
    const gfx::Point onPage(button.midX(), sheet.pageRect().height() - button.midY());
    const gfx::Point inView = view.convertPagePoint(onPage, &sheet);
    const gfx::Point tapAt = view.convertPointToView({ inView.x, inView.y }, nullptr);

    // Writes the marks out and reads the file back with Python's own plist reader, so the check
    // rests on what was saved and not on what the app remembers. Each mark becomes type:location,
    // joined by semicolons.
    const auto savedBookmarks = [&] {
        EXPECT_TRUE(book.cache->notes()->saveMarks());
        return test::plistPython("marks = plistlib.load(open(path, 'rb'))\n"
                                 "print(';'.join('%d:%d' % (m['type'], m['location']) for m in marks))",
            book.cache->notes()->marksPath());
    };
    driver.tap(tapAt);
    // Half a second passes on the test clock before the result is read and before the second tap,
    // so the two count as separate taps.
    driver.advance(0.5);
    ASSERT_EQ(delegate.names(), std::vector<std::string> { "addMark" });
    EXPECT_EQ(savedBookmarks(), "1:" + std::to_string(page->rangeInChapter().location) + "\n");
    driver.tap(tapAt);
    driver.advance(0.5);
    EXPECT_EQ(delegate.names(), (std::vector<std::string> { "addMark", "removeMark" }));
    // With no marks left Python prints an empty line, so the expected text is a lone newline and
    // not an empty string.
    EXPECT_EQ(savedBookmarks(), "\n");
}

} // namespace
} // namespace lumentra
