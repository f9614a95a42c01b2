// Chapters of different books styled on four threads at once, while another thread empties the shared style-sheet
// and font cache, read exactly as when they are styled one at a time.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "StyleTestSupport.h"
#include "engine/css/epubCSSManager.h"

namespace lumentra {
namespace {

constexpr const char* kBooks[]
    = { "israelsailing.epub", "childrens-literature.epub", "wasteland.epub", "moby-dick-epub2.epub" };
// Enough chapters per book to overlap the threads many times, few enough for the ThreadSanitizer build.
constexpr size_t kChaptersPerBook = 6;
constexpr int kRounds = 2;

class StyleThreadsTest : public test::StyleTest { };

TEST_F(StyleThreadsTest, ChaptersStyledAtOnceWhileTheCacheIsCleanedReadAsAlone)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::TempDir dir;
    std::vector<std::vector<std::string>> chapters;
    for (const char* book : kBooks) {
        const std::string folder = test::unzipBook(test::corpusDir() + "/epub/" + book, dir);
        std::vector<std::string> files = test::chapterFiles(folder);
        files.resize(std::min(files.size(), kChaptersPerBook));
        for (std::string& file : files) file = folder + "/" + file;
        chapters.push_back(std::move(files));
    }
    const gfx::Size page = test::kPhone.page;
    std::vector<std::vector<std::string>> expected(chapters.size());
    for (size_t b = 0; b < chapters.size(); ++b) {
        for (const std::string& path : chapters[b]) {
            epubCSSManager::sharedManager().clean();
            expected[b].push_back(test::styleDump(*test::styledChapter(path, page)));
        }
    }

    std::atomic<int> running { static_cast<int>(chapters.size()) };
    std::atomic<int> wrong { 0 };
    std::atomic<int> cleans { 0 };
    std::vector<std::thread> threads;
    for (size_t b = 0; b < chapters.size(); ++b) {
        threads.emplace_back([&, b] {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t c = 0; c < chapters[b].size(); ++c) {
                    if (test::styleDump(*test::styledChapter(chapters[b][c], page)) != expected[b][c]) ++wrong;
                }
            }
            --running;
        });
    }
    threads.emplace_back([&] {
        while (running.load() > 0) {
            epubCSSManager::sharedManager().clean();
            ++cleans;
            std::this_thread::yield();
        }
    });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(cleans.load(), 0);
}

} // namespace
} // namespace lumentra
