// The search's threads: the wait for a laid-out pager (woken by its layout, handed over to a new pager,
// ended by closing or by the pager's failure), and searches with continuations racing a memory warning,
// rotations, a font change and new searches, which leave no thread behind and no hit of an older search in the
// list. Also run under ThreadSanitizer.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "SearchTestSupport.h"
#include "engine/book/EMBook.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/pager/epubPager.h"
#include "reader/screen/ReaderScreenSupport.h"
#include "reader/search/SearchSession.h"
#include "text/Font.h"

namespace lumentra {
namespace {

class SearchThreadsTest : public test::ReaderTest {
protected:
    test::TempDir m_folder;
};

// A pager of the book that has not begun its layout (no chapter asked for yet).
epubPagerRef idlePager(const test::OpenBook& book)
{
    return epubPager::initWithBook(
        book.book, book.cache->contents(), txt::Font::create("CharterC", 16), test::currentGeometry().pagerFrame);
}

// Waits on its own thread; `result` is set once the wait ends.
struct Waiter {
    std::atomic<bool> done { false };
    std::shared_ptr<epubPager> result;
    std::thread thread;
    Waiter(std::shared_ptr<SearchSession> session)
        : thread([this, session] {
            result = session->waitForLoadedPager();
            done.store(true);
        })
    {
    }
    ~Waiter() { thread.join(); }
};

TEST_F(SearchThreadsTest, TheWaitEndsWithTheShownPagerOnceLaidOutOrWithNoneWhenTheScreenCloses)
{
    ui::TestDriver driver;
    test::OpenBook book = test::openBook(test::writeCatBook(m_folder.path()));
    ASSERT_TRUE(book.cache);
    {
        // Woken by the layout's end, the wait takes the pager shown then, not the one it began with.
        const std::shared_ptr<SearchSession> session = SearchSession::create();
        epubPagerRef first = idlePager(book);
        session->publishPager(first);
        Waiter waiter(session);
        ASSERT_TRUE(driver.runUntil([&] { return session->waitingSearches() == 1; }));
        first->abort();
        epubPagerRef second = idlePager(book);
        session->publishPager(second);
        ASSERT_EQ(second->setChapterWithDescription(book.cache->contents().front(), 0, false), epubPager::StatusDone);
        ASSERT_TRUE(driver.runUntil([&] { return waiter.done.load(); }, 60));
        EXPECT_EQ(waiter.result, second);
        EXPECT_TRUE(second->loadingComplete());
        test::finishPager(second);
    }
    {
        // Closing ends the wait at once, with nothing.
        const std::shared_ptr<SearchSession> session = SearchSession::create();
        session->publishPager(idlePager(book));
        Waiter waiter(session);
        ASSERT_TRUE(driver.runUntil([&] { return session->waitingSearches() == 1; }));
        session->close();
        ASSERT_TRUE(driver.runUntil([&] { return waiter.done.load(); }, 60));
        EXPECT_FALSE(waiter.result);
    }
    {
        // A newer search ends an older one's wait.
        const std::shared_ptr<SearchSession> session = SearchSession::create();
        session->publishPager(idlePager(book));
        std::atomic<bool> done { false };
        std::thread older([&] {
            EXPECT_FALSE(session->waitForLoadedPager({}, session->generation()));
            done.store(true);
        });
        ASSERT_TRUE(driver.runUntil([&] { return session->waitingSearches() == 1; }));
        session->beginGeneration();
        EXPECT_TRUE(driver.runUntil([&] { return done.load(); }, 60));
        older.join();
    }
}

TEST_F(SearchThreadsTest, AFailedPagerEndsTheWait)
{
    ui::TestDriver driver;
    test::OpenBook book = test::openBook(test::writeCatBook(m_folder.path()));
    ASSERT_TRUE(book.cache);
    const std::shared_ptr<SearchSession> session = SearchSession::create();
    epubPagerRef pager = idlePager(book);
    session->publishPager(pager);
    Waiter waiter(session);
    ASSERT_TRUE(driver.runUntil([&] { return session->waitingSearches() == 1; }));
    // The book's files go from under the pager: its layout fails.
    std::filesystem::remove_all(book.book->bookFolder());
    pager->setChapterWithDescription(book.cache->contents().front(), 0, false);
    ASSERT_TRUE(driver.runUntil([&] { return waiter.done.load(); }, 60));
    EXPECT_FALSE(waiter.result);
    EXPECT_FALSE(pager->criticalError().empty());
    test::finishPager(pager);
}

TEST_F(SearchThreadsTest, SearchesRacingAMemoryWarningRotationsAFontChangeAndNewSearchesLeaveOnlyTheLastSearchsHits)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::writeLongBook(m_folder.path(), 12, 60));
    ASSERT_TRUE(book.cache);
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    const std::shared_ptr<SearchSession> session = reader.searchSession();

    const std::u16string strings[] = { u"кот", u"сидит", u"номер 1", u"окне" };
    std::u16string last;
    for (int i = 0; i < 16; ++i) {
        last = strings[i % 4];
        reader.newSearch();
        reader.searchString(last);
        if (!reader.lastSearchResults()->empty()) {
            const epubSearchResultRef& hit = reader.lastSearchResults()->back();
            reader.searchStringFromSymbol(
                hit->searchString(), size_t(hit->rangeInChapter().end()), hit->chapterDescription());
        }
        switch (i % 4) {
        case 0:
            driver.simulateMemoryWarning();
            break;
        case 1:
            driver.rotate(i % 8 == 1 ? ui::InterfaceOrientation::LandscapeLeft : ui::InterfaceOrientation::Portrait);
            break;
        case 2:
            if (i == 6) reader.fontChangedToFont(txt::Font::create("CharterC", 18), "CharterC");
            break;
        default:
            break;
        }
        for (int turn = 0; turn < i % 3; ++turn) driver.runPending();
    }
    ASSERT_TRUE(test::settle(driver, reader));
    ASSERT_TRUE(driver.runUntil([&] { return session->runningSearches() == 0; }, 300));
    driver.runPending();
    // "окне": one a paragraph, 720 in the book: the first run's 101, whatever the continuation started before.
    ASSERT_EQ(last, u"окне");
    EXPECT_EQ(reader.lastSearchResults()->size(), 101u);
    for (const epubSearchResultRef& hit : *reader.lastSearchResults()) EXPECT_EQ(hit->searchString(), last);
}

} // namespace
} // namespace lumentra
