// Searching from the reading screen, on a phone (a modal screen) and a tablet (a popover): the search button
// opens the search screen, the hits arrive a page at a time, "next" starts one continuation, and a hit closes
// the screen and takes the reader to its page, highlighted. A search begun while the book is still being laid
// out waits for it, through a rotation; closing the reader ends the wait.
#include <gtest/gtest.h>

#include "SearchTestSupport.h"
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/pager/epubPager.h"
#include "foundation/Bundle.h"
#include "foundation/DeviceProfile.h"
#include "foundation/Text.h"
#include "reader/screen/ReaderScreenSupport.h"
#include "reader/search/SearchSession.h"
#include "reader/search/epubSearchController.h"
#include "reader/search/epubSearchViewCell.h"
#include "renderer/hud/EMEAGLButton.h"
#include "renderer/sheet/EMEAGLPageView.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "text/Font.h"
#include "ui/controllers/NavigationController.h"
#include "ui/presentation/PopoverController.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/TableView.h"

namespace lumentra {
namespace {

// The tests run the real reading screen under a TestDriver, and its main loop moves only when a
// test turns it. That is why checks on results follow runUntil, runPending or advance.
class ReaderSearchTest : public test::ReaderTest {
protected:
    // The language is fixed because the tests press the button titled "Cancel" and compare
    // localized captions.
    void SetUp() override
    {
        test::ReaderTest::SetUp();
        fnd::Bundle::main().setLanguage("en");
    }
    // The main bundle is shared by the whole process, so the language is reset here or it would
    // carry over into later tests.
    void TearDown() override
    {
        fnd::Bundle::main().setLanguage("");
        test::ReaderTest::TearDown();
    }

    // The answer comes from the current device, so ask only while the TestDriver for the wanted
    // profile is alive.
    static bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

    // Taps the page's search button and answers the search screen shown.
    static epubSearchController* openSearch(ui::TestDriver& driver, EMBookViewController& reader)
    {
        // The button is performed directly on the middle page's view, without a touch, so its
        // place on the sheet does not matter here.
        EMEAGLPageView& sheet = *reader.bookView()->middlePage();
        sheet.searchButton()->perform(sheet);
        driver.advance(1);
        // The two kinds of device present the screen differently, and each branch answers null
        // when its own presentation did not appear. Callers assert the pointer before they use it.
        if (isPad()) {
            if (!reader.searchPopover() || !reader.searchPopover()->isPopoverVisible()) return nullptr;
        } else {
            auto* navigation = dynamic_cast<ui::NavigationController*>(reader.modalViewController().get());
            if (!navigation) return nullptr;
        }
        // The pointer is borrowed from the reader, which owns the controller, so it must not
        // outlive the reader.
        return reader.searchController().get();
    }

    static void tapRow(ui::TestDriver& driver, epubSearchController& screen, int row)
    {
        ui::TableView& table = screen.tableView();
        const gfx::Rect rect = table.rectForRowAtIndexPath({ 0, row });
        // The row's rectangle is in the table's own coordinates, so it stays valid across the
        // scroll. Only its place in the window changes, which is why the conversion comes after
        // the scroll has been carried out.
        table.scrollRectToVisible(rect, false);
        driver.runPending();
        const gfx::Rect inWindow = table.convertRectToView(rect, nullptr);
        driver.tap({ inWindow.midX(), inWindow.midY() });
    }

    test::TempDir m_folder;
};

TEST_F(ReaderSearchTest, HitsArriveAPageAtATimeAndAChosenHitIsShownHighlighted)
{
    const std::string path = test::writeCatBook(m_folder.path());
    // Driver, book and reader are made anew for each device and scale, so no hits or open screens
    // carry over from one round to the next.
    for (const ui::DeviceProfile& profile : { ui::DeviceProfile::phone(1), ui::DeviceProfile::phone(2),
             ui::DeviceProfile::pad(1), ui::DeviceProfile::pad(2) }) {
        const std::string device = profile.idiom == ui::UserInterfaceIdiom::Pad ? "tablet" : "phone";
        SCOPED_TRACE(device + fnd::format(" at scale %g", profile.scale));
        ui::TestDriver driver(profile);
        test::OpenBook book = test::openBook(path);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        // With the layout complete the search has nothing to wait for, and the first row can show
        // its page.
        ASSERT_TRUE(test::waitForLayout(*reader.pager()));

        epubSearchController* screen = openSearch(driver, reader);
        ASSERT_TRUE(screen);
        if (isPad()) {
            EXPECT_EQ(reader.searchPopover()->popoverContentSize(), gfx::Size(480, 98)) << "the bar alone";
        }
        EXPECT_TRUE(screen->searchBar().isEditing()) << "the keyboard shows at once";
        // The line break submits the text. The capitals also show that case is ignored all the way
        // from the search bar.
        ASSERT_TRUE(driver.typeText("КОТ\n"));
        // Unless the hits came back within the turn that followed the key.
        if (reader.lastSearchResults()->empty()) {
            EXPECT_EQ(screen->title(), fnd::localizedString("STRING_SEARCH_IN_PROGRESS"));
        }
        // A page shows 100 hits and the first run asks for 101. The extra one tells the screen
        // that a next page exists, which is why the caption below ends at 100.
        ASSERT_TRUE(driver.runUntil([&] { return reader.lastSearchResults()->size() == 101; }, 60));
        driver.runPending();
        EXPECT_EQ(screen->searchResults(), reader.lastSearchResults()) << "the screen shows the reader's own list";
        EXPECT_EQ(screen->title(), fnd::localizedString("STRING_SEARCH_RESULTS") + " (1 - 100)");
        EXPECT_FALSE(screen->searchBar().isEditing()) << "hits take the keyboard away";
        if (isPad()) {
            // The popover grows from 98 to 578 points, which gives the list 480 points under the
            // bar.
            EXPECT_EQ(reader.searchPopover()->popoverContentSize(), gfx::Size(480, 578));
        }

        // The first row: the chapter, its page and the excerpt.
        auto* first = dynamic_cast<epubSearchViewCell*>(screen->tableView().cellForRowAtIndexPath({ 0, 0 }));
        // The cast gives null if the row has no cell or one of another class, and the checks below
        // dereference it.
        ASSERT_TRUE(first);
        EXPECT_EQ(first->pageLabel(), fnd::localizedString("STRING_PAGE_NUMBER_PREFIX") + " 1");
        ASSERT_TRUE(first->cachedImage());
        EXPECT_EQ(first->cachedImage()->size().width, screen->tableView().bounds().width());
        EXPECT_TRUE(driver.snapshot(test::artifact("search-" + device + fnd::format("-%gx", profile.scale))));

        // Next page: one continuation, however often the reader asks, until it lands (its hits come back through
        // the main loop, which does not turn in between).
        screen->tableView().scrollRectToVisible(screen->tableView().rectForRowAtIndexPath({ 0, 100 }), false);
        // Rows 0 to 99 are hits, so row 100 is the next-page row. The selection is reported
        // straight to the screen instead of being tapped, because a tap could turn the main loop
        // and let the continuation land before the checks that follow.
        screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), { 0, 100 });
        EXPECT_TRUE(reader.continuationRunning());
        EXPECT_EQ(screen->title(), fnd::localizedString("STRING_SEARCH_IN_PROGRESS"));
        const epubSearchResultRef last = reader.lastSearchResults()->back();
        // These are the arguments a continuation from the last known hit needs, so the refusal
        // comes from the one already running and not from a bad request.
        EXPECT_FALSE(reader.searchStringFromSymbol(
            last->searchString(), size_t(last->rangeInChapter().end()), last->chapterDescription()));
        ASSERT_TRUE(driver.runUntil([&] { return !reader.continuationRunning(); }, 60));
        driver.runPending();
        // The 101 hits of the first run and the 100 of the continuation make 201. Again one hit
        // more than the two full pages is known.
        EXPECT_EQ(reader.lastSearchResults()->size(), 201u);
        EXPECT_EQ(screen->title(), fnd::localizedString("STRING_SEARCH_RESULTS") + " (101 - 200)");

        // A hit on the second page: the screen closes, the reader goes to the hit's page and highlights it.
        tapRow(driver, *screen, 50);
        // Row 0 of the second page is the previous-page row, so row 50 shows the hit at 100 + 50 -
        // 1 = 149.
        const epubSearchResultRef chosen = (*reader.lastSearchResults())[149];
        driver.advance(1);
        ASSERT_TRUE(test::settle(driver, reader));
        if (isPad())
            EXPECT_FALSE(reader.searchPopover());
        else
            EXPECT_FALSE(reader.modalViewController());
        // The view must hold the very hit that was tapped, not an equal copy.
        EXPECT_EQ(reader.bookView()->searchResult(), chosen);
        // The highlight alone would not show that the reader moved, so the hit's own character has
        // to be on the page shown.
        EXPECT_TRUE(test::showsCharacter(
            reader, { chosen->chapterDescription()->readOrder(), chosen->rangeInChapter().location }));
        reader.bookView()->repaint();
        driver.runPending();
        EXPECT_TRUE(driver.snapshot(test::artifact("search-hit-" + device + fnd::format("-%gx", profile.scale))));
    }
}

TEST_F(ReaderSearchTest, TheTabletPopoverGoesByATouchOutsideAndThePhoneScreenByCancel)
{
    const std::string path = test::writeCatBook(m_folder.path());
    for (const ui::DeviceProfile& profile : { ui::DeviceProfile::phone(), ui::DeviceProfile::pad() }) {
        ui::TestDriver driver(profile);
        test::OpenBook book = test::openBook(path);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        ASSERT_TRUE(openSearch(driver, reader));
        if (isPad()) {
            const gfx::Rect frame = reader.searchPopover()->popoverFrame();
            // The touch has to miss the popover on whichever side it opened. With its left edge
            // beyond 100 there is room at 20. Otherwise its 480 points of content end at about
            // 580, well short of 740.
            const double x = frame.minX() > 100 ? 20 : 740;
            driver.tap({ x, 1000 });
            driver.advance(1);
            EXPECT_FALSE(reader.searchPopover());
        } else {
            // The phone's screen is modal and has no outside to touch, so its button closes it.
            ASSERT_TRUE(driver.pressButton("Cancel"));
            driver.advance(1);
            EXPECT_FALSE(reader.modalViewController());
        }
        // It opens again, and hides by the screen's own operation.
        ASSERT_TRUE(openSearch(driver, reader));
        reader.hideSearchPopover();
        driver.advance(1);
        // Both ways of presenting are checked on both devices, since one operation has to close
        // either.
        EXPECT_FALSE(reader.searchPopover());
        EXPECT_FALSE(reader.modalViewController());
    }
}

TEST_F(ReaderSearchTest, ASearchBegunDuringTheLayoutWaitsForItThroughARotation)
{
    const std::string path = test::writeLongBook(m_folder.path(), 40, 300);
    ui::TestDriver driver(ui::DeviceProfile::phone());
    test::OpenBook book = test::openBook(path);
    // The layout is held until the device has turned: the search begins during it, and waits through it.
    test::LoaderGate gate;
    // The gate already exists when the reader is pushed, so the layout is held from its start and
    // cannot finish early on a fast machine.
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    // Everything below depends on an unfinished layout. If it had finished, the search would run
    // at once and the test would pass without any waiting.
    ASSERT_FALSE(reader.pager()->loadingComplete()) << "the book should still be laid out";
    epubSearchController* screen = openSearch(driver, reader);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.typeText("кот\n"));
    EXPECT_EQ(screen->title(), fnd::localizedString("STRING_SEARCH_IS_WAITING_FOR_PARSE"));
    const std::shared_ptr<SearchSession> session = reader.searchSession();
    // The caption changes before the search has necessarily begun to wait. Turning the device
    // earlier could let the search meet the new pager first, and the change of pagers would go
    // untested.
    ASSERT_TRUE(driver.runUntil([&] { return session->waitingSearches() == 1; }, 30));

    // The reader leaves the search screen and turns the device: the rotation aborts the pager the search waits
    // for, and it waits for the new one instead.
    reader.hideSearchPopover();
    driver.advance(1);
    // Holding the old pager keeps it alive after the reader drops it, so it can still be asked
    // whether it was aborted, and the new one cannot appear at the same address.
    const std::shared_ptr<epubPager> old = reader.pager();
    ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::LandscapeLeft));
    ASSERT_TRUE(test::settle(driver, reader));
    EXPECT_TRUE(old->aborted());
    ASSERT_NE(reader.pager(), old);
    EXPECT_TRUE(reader.lastSearchResults()->empty()) << "the search waits for the new pager's layout";
    gate.open();
    // The hits reach the reader's list although the search screen was closed before the rotation.
    ASSERT_TRUE(driver.runUntil([&] { return reader.lastSearchResults()->size() == 101; }, 120));
    EXPECT_TRUE(reader.pager()->loadingComplete());
    // The hits can arrive before the session has counted the search out, so its count is waited
    // for rather than read once.
    EXPECT_TRUE(driver.runUntil([&] { return session->runningSearches() == 0; }, 30));
}

TEST_F(ReaderSearchTest, ClosingTheReaderEndsAWaitingSearch)
{
    const std::string path = test::writeLongBook(m_folder.path(), 40, 300);
    ui::TestDriver driver(ui::DeviceProfile::phone());
    test::OpenBook book = test::openBook(path);
    // The layout never ends while the reader is open.
    test::LoaderGate gate;
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    ASSERT_FALSE(reader.pager()->loadingComplete());
    // This call is made on the main thread while the layout is held. If it waited it would never
    // return, so a prompt false is the right answer.
    EXPECT_FALSE(reader.searchStringWithOptions(u"кот", 1, reader.contents().front(), 0, 101))
        << "the main thread does not wait for the layout";
    reader.searchString(u"кот");
    // The test shares ownership of the session, so the counts can still be read after the reader
    // is closed.
    const std::shared_ptr<SearchSession> session = reader.searchSession();
    ASSERT_TRUE(driver.runUntil([&] { return session->waitingSearches() == 1; }, 30));
    // A waiting search counts as running too, so both counts are 1 here and the check after the
    // close can rely on the second one.
    EXPECT_EQ(session->runningSearches(), 1);

    reader.close();
    // The gate is still shut, so the layout cannot have ended the wait; the close did.
    EXPECT_TRUE(driver.runUntil([&] { return session->runningSearches() == 0; }, 30)) << "the wait ended";
    // Anything the ended search had still posted to the main loop is delivered now, so a late
    // result would show in the list below.
    driver.runPending();
    EXPECT_TRUE(reader.lastSearchResults()->empty());
}

TEST_F(ReaderSearchTest, AFontChangeDropsTheHitsAndTheirHighlight)
{
    const std::string path = test::writeCatBook(m_folder.path());
    ui::TestDriver driver(ui::DeviceProfile::phone());
    test::OpenBook book = test::openBook(path);
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    ASSERT_TRUE(test::waitForLayout(*reader.pager()));
    reader.searchString(u"кот");
    ASSERT_TRUE(driver.runUntil([&] { return reader.lastSearchResults()->size() == 101; }, 60));
    reader.switchTo(reader.lastSearchResults()->front());
    ASSERT_TRUE(test::settle(driver, reader));
    // A highlight has to be present before the font changes, or its absence afterwards would prove
    // nothing.
    ASSERT_TRUE(reader.bookView()->searchResult());

    reader.fontChangedToFont(txt::Font::create("Verdana", 18), "Verdana");
    ASSERT_TRUE(test::settle(driver, reader));
    // The reader keeps a list, now empty, while the screen below holds none at all.
    EXPECT_TRUE(reader.lastSearchResults()->empty());
    EXPECT_FALSE(reader.searchController()->searchResults());
    EXPECT_FALSE(reader.bookView()->searchResult());
}

} // namespace
} // namespace lumentra
