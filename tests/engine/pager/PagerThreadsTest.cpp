// The pager entered by every thread that enters it in the reader: the loader laying the book out, a
// chapter-switch thread following links, the main thread turning pages and reading frames, a memory warning
// in the middle of loading, then an abort and the release of the pager while a chapter is being laid out.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "PagerTestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/layout/QVFrame.h"
#include "foundation/Text.h"

namespace lumentra {
namespace {

class PagerThreadsTest : public test::PagerTest { };

// Holds the loader inside its tenth "parserLoading" until released, so that the rest of the test happens
// while loading is surely under way.
class LoaderGate {
public:
    LoaderGate()
    {
        fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
        m_observer = fnd::ScopedObserver(
            center, center.addObserver(PagerNotification::Loading, [this](const fnd::Notification&) {
                std::unique_lock lock(m_mutex);
                if (++m_seen != kHoldAt) return;
                m_held = true;
                m_changed.notify_all();
                m_changed.wait_for(lock, std::chrono::seconds(600), [&] { return m_open; });
            }));
    }
    bool waitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(600), [&] { return m_held; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    static constexpr int kHoldAt = 10;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_seen = 0;
    bool m_held = false;
    bool m_open = false;
    fnd::ScopedObserver m_observer;
};

TEST_F(PagerThreadsTest, AbortAndReleaseMidLoadWhileEveryThreadWorks)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::OpenedBook book = openBook(test::corpusDir() + "/epub/moby-dick-epub2.epub");
    epubPagerRef pager = makePager(book);
    const epubPager::ContentsList contents = pager->contents();
    ASSERT_GT(contents.size(), 100u);
    test::PagerRecorder recorder;
    LoaderGate gate;
    std::shared_ptr<epubPager::LoaderTracker> tracker = pager->loaderTracker();
    ASSERT_EQ(pager->setChapterWithDescription(contents.front(), 0, false), 0);

    // Links into chapters ahead of the loader and behind it, back and forth.
    std::thread chapterSwitch([pager, contents] {
        for (size_t n = 0, i = contents.size() - 1; n < 20; ++n, i = (i + 7) % contents.size()) {
            const std::string file = fnd::lastPathComponent(contents[i]->fileName().value_or(""));
            EXPECT_EQ(pager->setFile(file, "no-such-anchor"), 6);
            EXPECT_EQ(pager->setChapterWithDescription(contents[i], 100, true), 0);
        }
    });

    ASSERT_TRUE(gate.waitUntilHeld());
    pager->setMemoryWarning(true);
    pager->purgeUnused();
    pager->purgeCachedXmlParsers();
    size_t framesRead = 0;
    for (int turn = 0; turn < 60; ++turn) {
        if (pager->nextPage() != 0) pager->setChapterWithDescription(contents.front(), 0, false);
        for (const DIZIdaPageRef& page : { pager->getCurrentPage(), pager->getNextPage(), pager->getPreviousPage() }) {
            if (!page) continue;
            if (DIZIdaPage::FramesRef frames = page->frames())
                for (const QVFrameRef& frame : *frames) framesRead += QVFrameGetStringRange(frame).length > 0;
        }
        pager->currentPageInBook();
        pager->chapters();
    }
    EXPECT_GT(framesRead, 0u);
    chapterSwitch.join();

    // Let the loader go on to its next chapter and stop it there.
    gate.open();
    pager->abort();
    const size_t atAbort = recorder.events().size();
    EXPECT_FALSE(pager->loadingComplete());
    pager.reset();
    ASSERT_TRUE(tracker->waitUntilIdle(std::chrono::seconds(600)));
    const std::vector<test::PagerEvent> events = recorder.events();
    EXPECT_EQ(events.size(), atAbort);
    for (const test::PagerEvent& e : events) EXPECT_EQ(e.name, PagerNotification::Loading);
}

// A book whose three entries share one file.
test::BookFiles sharedFileBook(const std::string& file)
{
    test::BookFiles files = test::sampleBookFiles();
    files.erase("OEBPS/text/ch2.xhtml");
    files["OEBPS/text/ch1.xhtml"] = file;
    std::string nav;
    for (int i = 1; i <= 3; ++i)
        nav += "<navPoint id=\"n" + std::to_string(i) + "\" playOrder=\"" + std::to_string(i)
            + "\"><navLabel><text>Part</text></navLabel><content src=\"text/ch1.xhtml#p" + std::to_string(i)
            + "\"/></navPoint>\n";
    files["OEBPS/toc.ncx"] = test::ncxWith(nav);
    return files;
}

// Every thread asks for the shared file at once; `check` sees what each one got.
template <typename Check> void askAtOnce(epubPager& pager, Check check)
{
    std::vector<std::shared_ptr<epubXMLParser>> got(6);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] { got[t] = pager.xmlParserForChapter(*pager.contents()[t % 3]); });
    for (std::thread& thread : threads) thread.join();
    check(got);
}

TEST_F(PagerThreadsTest, ThreadsAskingForOneSharedFileShareOneParse)
{
    std::string body;
    for (int i = 1; i <= 3; ++i) body += "<h1 id=\"p" + std::to_string(i) + "\">Part</h1><p>text of the part</p>";
    test::OpenedBook book = openFiles(
        "shared.epub", sharedFileBook("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + body + "</body></html>"));
    epubPagerRef pager = makePager(book);
    ASSERT_TRUE(pager->contents()[0]->sharesFileWithOtherChapters());
    askAtOnce(*pager, [](const std::vector<std::shared_ptr<epubXMLParser>>& got) {
        ASSERT_NE(got[0], nullptr);
        for (const auto& parser : got) EXPECT_EQ(parser, got[0]);
    });
}

TEST_F(PagerThreadsTest, AFailedParseOfASharedFileReleasesEveryWaiterAndReportsOnce)
{
    test::OpenedBook book = openFiles("shared-broken.epub",
        sharedFileBook("<html><body><h1 id=\"p1\">a</h1><h1 id=\"p2\">b</h1><h1 id=\"p3\">c</h1><p>never closed"));
    epubPagerRef pager = makePager(book);
    test::PagerRecorder recorder;
    askAtOnce(*pager, [](const std::vector<std::shared_ptr<epubXMLParser>>& got) {
        for (const auto& parser : got) EXPECT_EQ(parser, nullptr);
    });
    EXPECT_TRUE(pager->aborted());
    const std::vector<test::PagerEvent> events = recorder.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, PagerNotification::CriticalError);
}

} // namespace
} // namespace lumentra
