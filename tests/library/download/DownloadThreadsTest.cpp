// Downloads and deletions race: every queue thread asks the main thread for its connection while the main thread
// deletes books, and the downloads still waiting are aborted between rounds. Run under ThreadSanitizer too.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "DownloadTestSupport.h"
#include "foundation/BackgroundWork.h"

namespace lumentra {
namespace {

// The rounds save the library file some hundreds of times; where the machine has a memory file system, the home
// lives there, so that those saves cost no disk syncs.
class DownloadThreadsTest : public test::DownloadTest {
protected:
    void SetUp() override
    {
        test::DownloadTest::SetUp();
        char home[] = "/dev/shm/lumentra-test-XXXXXX";
        if (access("/dev/shm", W_OK) != 0 || !mkdtemp(home)) return;
        m_memoryHome = home;
        fnd::AppHome::setRoot(m_memoryHome);
        startLibrary();
    }
    void TearDown() override
    {
        test::DownloadTest::TearDown();
        if (m_memoryHome.empty()) return;
        fnd::AppHome::setRoot(m_home.path());
        std::error_code ignored;
        std::filesystem::remove_all(m_memoryHome, ignored);
    }
    std::string m_memoryHome;
};

TEST_F(DownloadThreadsTest, RoundsOfElevenWithDeletionsAsThreadsAskForConnectionsLeaveAWholeLibrary)
{
    constexpr int kRounds = 30;
    constexpr int kPerRound = 11;
    test::TempDir served;
    // A small book: only a book is shelved.
    const std::string small
        = "<FictionBook><body><section><p>" + std::string(2048, 'x') + "</p></section></body></FictionBook>";
    test::writeFile(served.file("small"), small);
    auto library = BooksManager::create();
    test::DownloadRecorder recorder;

    fnd::RunLoop& main = fnd::RunLoop::main();
    {
        // Asked for from another thread, a book is still made, and announced, on the main thread.
        std::atomic<bool> addedOnMain { false }, made { false };
        fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
        fnd::ScopedObserver added(center, center.addObserver(kBookAdded, [&](const fnd::Notification&) {
            addedOnMain = fnd::RunLoop::isMainThread();
        }));
        std::thread maker([&] {
            library->createBookWithURL(peer("/book/t/thread.txt?" + fileQuery(served.file("small"))), "t0");
            made = true;
        });
        EXPECT_TRUE(pumpUntil([&] { return made.load(); }));
        maker.join();
        EXPECT_TRUE(addedOnMain);
        ASSERT_TRUE(waitForDownloads());
        EXPECT_TRUE(library->bookWithId("t0")->ready());
        library->deleteBook(library->bookWithId("t0"));
    }
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::shared_ptr<EMBook>> books;
        for (int i = 0; i < kPerRound; ++i)
            books.push_back(library->createBookWithURL(
                peer(fnd::format("/book/r%d/b%d.txt?", round, i) + fileQuery(served.file("small"))),
                fnd::format("r%d-%d", round, i)));
        // Every other round, the downloads that have not begun are dropped at once.
        if (round % 2) downloads().abortAll();

        // Each time work reaches the main thread (a queue thread asking for its connection, a transfer
        // reporting), every other book still downloading is deleted first.
        size_t next = 0;
        while (!downloads().activeDownloads().empty()) {
            ASSERT_NE(
                main.runUntil([&] { return main.pendingCount() > 0 || downloads().activeDownloads().empty(); }, 60),
                fnd::RunLoopResult::TimedOut);
            while (next < books.size() && !(library->indexOfTopLevelBook(books[next]) && !books[next]->ready()))
                next += 2;
            if (next < books.size()) {
                library->deleteBook(books[next]);
                next += 2;
            }
            int pieces = 0;
            main.runUntil([&] { return ++pieces > 1; }, 60);
        }
        downloads().abortAll();
        // The books of a round leave before the next, so that every save writes a short library; the last
        // round's stay for the checks below.
        if (round + 1 < kRounds)
            while (!library->topLevelElements().empty())
                library->deleteBook(library->topLevelElements().front().book());
    }
    ASSERT_TRUE(waitForDownloads());
    EXPECT_TRUE(waitForBackgroundThreads(60));
    EXPECT_TRUE(fnd::BackgroundWork::waitUntilIdle(60)) << "a queue or transfer thread did not end";
    EXPECT_EQ(NetworkIndicator::count(), 0);
    EXPECT_GE(recorder.lowestIndicatorCount(), 0);
    EXPECT_FALSE(visibleAlert()) << "no download failed";

    // The library file lists exactly the shelf, every book on it ready and its file whole.
    std::vector<std::string> shelfRecords;
    for (const LibraryElement& element : library->topLevelElements()) {
        const auto& book = element.book();
        ASSERT_TRUE(book);
        EXPECT_TRUE(book->ready());
        EXPECT_EQ(test::readFile(book->filePath()), small);
        shelfRecords.push_back(book->bookId() + " " + test::fileNameOf(book));
    }
    EXPECT_EQ(savedRecords(), shelfRecords);
    EXPECT_GT(shelfRecords.size(), 0u);
    EXPECT_LT(shelfRecords.size(), size_t(kPerRound)) << "no book was deleted";
    std::vector<std::string> leftovers = cachesContents();
    EXPECT_EQ(leftovers.size(), 2 * shelfRecords.size()) << "a file and a folder per book, nothing more";
}

} // namespace
} // namespace lumentra
