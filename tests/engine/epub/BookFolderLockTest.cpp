// Loads of one book at once (a shelf and the library's pre-open thread) take turns on the book folder: the
// book is unzipped once and every load sees it whole.
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EpubTestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/BookFolderLock.h"
#include "engine/epub/epubBookCache.h"
#include "foundation/Text.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

class BookFolderLockTest : public test::EpubTest { };

TEST_F(BookFolderLockTest, ConcurrentLoadsOfOneBookTakeTurns)
{
    test::BookFiles files = test::sampleBookFiles();
    // Enough entries that an unzip takes a while, so the loads overlap.
    for (int i = 0; i < 200; ++i) files[fnd::format("OEBPS/extra/f%03d.xhtml", i)] = std::string(2000, 'a' + i % 26);
    test::zipBook(caches() + "/shared.epub", files);

    constexpr int kLoads = 6;
    std::atomic<int> opened { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < kLoads; ++i) {
        threads.emplace_back([&] {
            epubBookCache cache(EMBook::initWithFilePath("shared.epub"));
            try {
                cache.load();
                if (cache.contents().size() == 2 && cache.currentBook()->bookName() == "A Small Book") ++opened;
            } catch (const InvalidBookException&) {
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(opened.load(), kLoads);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(EMBook::bookFolderForFilePath("shared.epub")))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "book" }) << "one extraction, nothing left beside it";
}

TEST_F(BookFolderLockTest, HoldsOneFolderAtATime)
{
    const std::string folder = m_home.file("a folder");
    std::atomic<int> inside { 0 };
    std::atomic<int> most { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                BookFolderLock lock(folder);
                int now = ++inside;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) { }
                --inside;
            }
        });
    }
    // Another folder is not held up by this one.
    {
        BookFolderLock other(m_home.file("another folder"));
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_TRUE(fs::is_directory(folder));
}

} // namespace
} // namespace lumentra
