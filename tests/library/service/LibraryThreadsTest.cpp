// Found books are added and pre-opened on the library's thread while the main thread keeps using the library:
// it reads the shelf, saves, reorders, opens one new book as a shelf would, and deletes another while its
// pre-open runs. A call from another thread that waits for the main thread ends when the program stops its
// background work. Run under ThreadSanitizer too.
#include <atomic>
#include <filesystem>
#include <thread>

#include "LibraryTestSupport.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/fb2/fb2BookCache.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

using LibraryThreadsTest = test::LibraryTest;

TEST_F(LibraryThreadsTest, BooksAddedWhileTheMainThreadReadsSavesMovesOpensAndDeletesEndWhole)
{
    LUMENTRA_REQUIRE_CORPUS();
    for (const auto& [format, name] :
        { std::pair { "epub", "childrens-literature.epub" }, std::pair { "epub", "moby-dick-epub2.epub" },
            std::pair { "fb2", "ru-features-test.fb2" }, std::pair { "epub", "wasteland.epub" } })
        copyFile(corpusBook(format, name), caches() + "/" + name);
    auto library = BooksManager::create();
    test::NotificationRecorder recorder;

    std::shared_ptr<EMBook> deleted, opened;
    std::shared_ptr<CommonBookCache> openedCache;
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    fnd::ScopedObserver added(center, center.addObserver(kBookAdded, [&](const fnd::Notification&) {
        // The new book stands first; its pre-open starts as soon as this returns.
        auto book = library->topLevelElements()[0].book();
        const std::string name = test::fileNameOf(book);
        if (name == "moby-dick-epub2.epub") {
            deleted = book;
            fnd::RunLoop::main().perform([&] { library->deleteBook(deleted); });
        } else if (name == "ru-features-test.fb2") {
            opened = book;
            fnd::RunLoop::main().perform([&] {
                auto cache = std::make_shared<fb2BookCache>(opened);
                cache->load();
                openedCache = cache;
            });
        }
    }));

    library->rescanDocumentsFolder();
    ASSERT_TRUE(waitForAlert());
    ASSERT_EQ(visibleAlert()->message(), "Найдено книг: 4. Добавить сейчас?");
    ASSERT_TRUE(press("Добавить"));

    size_t reads = 0;
    for (int turn = 0; recorder.count(kManagerScanningCompite) == 0; ++turn) {
        ASSERT_LT(turn, 20000) << "the adding did not end";
        int ticks = 0;
        fnd::RunLoop::main().runUntil([&] { return ++ticks > 1; }, 60);
        for (const LibraryElement& element : library->topLevelElements()) reads += element.data().count();
        library->saveState();
        const size_t count = library->topLevelElements().size();
        if (count >= 2) library->moveTopLevelElementFrom(count - 1, count - 2);
    }
    EXPECT_TRUE(waitForBackgroundThreads(120)) << "a background thread did not end";
    EXPECT_GT(reads, 0u);

    ASSERT_TRUE(deleted);
    EXPECT_FALSE(exists(caches() + "/moby-dick-epub2.epub"));
    EXPECT_FALSE(exists(deleted->bookFolder()));
    EXPECT_FALSE(library->indexOfTopLevelBook(deleted));
    EXPECT_EQ(recorder.count(kBookAdded), 4u);
    EXPECT_EQ(recorder.count(kSingleBookUpdate), 3u) << "the deleted book is never announced";

    ASSERT_TRUE(openedCache);
    EXPECT_FALSE(openedCache->contents().empty());
    EXPECT_TRUE(openedCache->notes());
    EXPECT_NE(opened->bookName(), "ru-features-test.fb2");
    EXPECT_TRUE(exists(opened->bookFolder() + "/contents.plist"));

    std::vector<std::string> saved;
    auto list = fnd::readPropertyListFile(libraryFile());
    ASSERT_TRUE(list);
    for (const fnd::Value& r : list->asArray()) saved.push_back(r.get("filename").asString());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved,
        (std::vector<std::string> {
            "childrens-literature.epub", "ru-features-test.fb2", "sample-ru.fb2", "sample.epub", "wasteland.epub" }));
    for (const auto& element : library->topLevelElements()) EXPECT_TRUE(element.book()->ready());
}

TEST_F(LibraryThreadsTest, AStopOfTheBackgroundWorkEndsACallWaitingForTheMainThread)
{
    auto library = BooksManager::create();
    ASSERT_TRUE(waitForBackgroundThreads(60));
    fnd::RunLoop& main = fnd::RunLoop::main();
    main.runPending();
    const size_t idle = main.pendingCount();
    const auto before = library->topLevelElements();
    ASSERT_GE(before.size(), 2u);
    std::atomic<bool> returned { false };
    fnd::Thread::detachNewThread("library caller", [library, &returned] {
        library->moveTopLevelElementFrom(0, 1);
        returned = true;
    });
    // The move waits in the main loop's queue, and the main thread does not pump it.
    while (main.pendingCount() == idle) std::this_thread::yield();
    fnd::BackgroundWork::requestStop();
    EXPECT_TRUE(fnd::BackgroundWork::waitUntilIdle(20)) << "the call still waits for the main thread";
    EXPECT_TRUE(returned);
    main.runPending();
    EXPECT_TRUE(returned);
    EXPECT_EQ(library->topLevelElements(), before) << "taken back, the move never ran";
}

} // namespace
} // namespace lumentra
