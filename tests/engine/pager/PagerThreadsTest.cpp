// The pager entered by every thread that enters it in the reader: the loader laying the book out, a
// chapter-switch thread following links, the main thread turning pages and reading frames, a memory warning
// in the middle of loading, then an abort and the release of the pager while a chapter is being laid out.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "PagerTestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/layout/QVFrame.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "graphics/Path.h"
#include "text/Line.h"
#include "support/LoaderGate.h"

namespace lumentra {
namespace {

class PagerThreadsTest : public test::PagerTest { };

TEST_F(PagerThreadsTest, AbortAndReleaseMidLoadWhileEveryThreadWorks)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::OpenedBook book = openBook(test::corpusDir() + "/epub/moby-dick-epub2.epub");
    epubPagerRef pager = makePager(book);
    const epubPager::ContentsList contents = pager->contents();
    ASSERT_GT(contents.size(), 100u);
    test::PagerRecorder recorder;
    // The loader held inside its tenth progress report, so that the rest of the test happens while loading is
    // surely under way.
    test::LoaderGate gate(10);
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

// Without a memory warning the loader gives up the frames of chapters away from the reader once past its
// budget, while the reader jumps between chapters and turns pages: every page shown, and the page after it, has
// its frames whenever the loader decides.
TEST_F(PagerThreadsTest, PagesShownKeepTheirFramesWhileTheLoaderGivesUpOthers)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::OpenedBook book = openBook(test::corpusDir() + "/epub/moby-dick-epub2.epub");
    epubPagerRef pager = makePager(book);
    const epubPager::ContentsList contents = pager->contents();
    test::PagerRecorder recorder;
    ASSERT_EQ(pager->setChapterWithDescription(contents.front(), 0, false), 0);
    for (size_t step = 0, i = 0; step < 300 && !pager->loadingComplete(); ++step) {
        if (step % 4 == 0) {
            i = (i + 13) % contents.size();
            ASSERT_EQ(pager->setChapterWithDescription(contents[i], 0, false), 0);
        } else if (pager->nextPage() != 0) {
            continue;
        }
        const DIZIdaPageRef shown = pager->getCurrentPage();
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(shown->frames(), nullptr);
        if (const DIZIdaPageRef next = pager->getNextPage()) {
            EXPECT_NE(next->frames(), nullptr);
        }
    }
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_TRUE(pager->currentChapter()->framesLoaded());
    const std::vector<DIZIdaChapterRef> chapters = pager->chapters();
    EXPECT_TRUE(std::any_of(chapters.begin(), chapters.end(),
        [](const DIZIdaChapterRef& chapter) { return chapter && !chapter->framesLoaded(); }));
    finish(pager);
}

// An observer of the loader that waits for the main thread (as a screen does that updates itself at once)
// while the main thread aborts the pager: abort must not wait for the observer.
TEST_F(PagerThreadsTest, AbortReturnsWhileAnObserverWaitsForTheMainThread)
{
    test::OpenedBook book = openFiles("observed.epub", test::sampleBookFiles());
    epubPagerRef pager = makePager(book);
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, abortReturned = false;
    std::atomic<bool> ranOnMain { false };
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    fnd::ScopedObserver observer(
        center, center.addObserver(PagerNotification::Loading, pager.get(), [&](const fnd::Notification&) {
            {
                std::unique_lock lock(mutex);
                if (inside) return;
                inside = true;
                changed.notify_all();
                // Longer than the main thread's patience below, so that an abort that waits shows as a failure.
                changed.wait_for(lock, std::chrono::seconds(120), [&] { return abortReturned; });
            }
            fnd::RunLoop::main().performAndWait([&] { ranOnMain = true; });
        }));
    ASSERT_EQ(pager->setChapterWithDescription(pager->contents().front(), 0, false), 0);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return inside; }));
    }
    std::thread aborter([&] {
        pager->abort();
        std::lock_guard lock(mutex);
        abortReturned = true;
        changed.notify_all();
    });
    EXPECT_EQ(fnd::RunLoop::main().runUntil(
                  [&] {
                      std::lock_guard lock(mutex);
                      return abortReturned && ranOnMain;
                  },
                  60),
        fnd::RunLoopResult::Finished);
    aborter.join();
    finish(pager);
}

// A chapter that cannot be read, met while the main thread moves the position: the error reaches observers
// once the position is free again, so an observer may hand work that reads it to another thread and wait.
TEST_F(PagerThreadsTest, ACriticalErrorOfANavigationCallIsPostedWithThePositionFree)
{
    test::BookFiles files = test::sampleBookFiles();
    files["OEBPS/text/ch2.xhtml"] = "<html><body><p>never closed";
    test::OpenedBook book = openFiles("broken-second.epub", files);
    epubPagerRef pager = makePager(book);
    int errors = 0;
    bool positionReadElsewhere = false;
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    fnd::ScopedObserver observer(
        center, center.addObserver(PagerNotification::CriticalError, [&](const fnd::Notification&) {
            ++errors;
            auto read = std::make_shared<std::promise<void>>();
            std::future<void> done = read->get_future();
            fnd::Thread::detachNewThread("position reader", [pager, read] {
                pager->currentChapter();
                read->set_value();
            });
            positionReadElsewhere = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        }));
    pager->setChapterWithDescription(pager->contents()[1], 0, false);
    EXPECT_TRUE(pager->aborted());
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(positionReadElsewhere);
    finish(pager);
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

// A book whose second chapter is long: paragraphs of varied length, with long words to hyphenate and italics.
test::BookFiles bookWithALongChapter()
{
    test::BookFiles files = test::sampleBookFiles();
    const char* words[] = { "the", "incomprehensibility", "of", "a", "notwithstanding", "river", "and",
        "characteristically", "her", "sails", "counterrevolutionary", "in", "morning", "light" };
    std::string body;
    unsigned seed = 7;
    for (int paragraph = 0; paragraph < 90; ++paragraph) {
        body += "<p>";
        const int count = 20 + int(seed % 120);
        for (int w = 0; w < count; ++w) {
            seed = seed * 1103515245u + 12345u;
            const std::string word = words[(seed >> 16) % (sizeof(words) / sizeof(words[0]))];
            body += (w % 17 == 5 ? "<i>" + word + "</i>" : word) + (w + 1 < count ? " " : ".");
        }
        body += "</p>\n";
    }
    files["OEBPS/text/ch2.xhtml"] = test::xhtmlWith(body);
    files["OEBPS/content.opf"] = test::opfWith("<dc:title>A Long Chapter</dc:title>\n",
        "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
        "<item id=\"c1\" href=\"text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
        "<item id=\"c2\" href=\"text/ch2.xhtml\" media-type=\"application/xhtml+xml\"/>\n");
    return files;
}

// What a page shows, to compare two layouts of one chapter.
std::vector<std::string> pageLayout(const DIZIdaPage& page)
{
    std::vector<std::string> out { "size " + std::to_string(page.sizeInFile()) };
    if (DIZIdaPage::FramesRef frames = page.frames()) {
        for (const QVFrameRef& frame : *frames) {
            const txt::Range range = QVFrameGetStringRange(frame);
            const gfx::Rect box = QVFrameGetPath(frame)->boundingBox();
            const std::vector<txt::LineRef>* lines = QVFrameGetLines(frame);
            out.push_back(fnd::format("frame %ld+%ld at %.3f,%.3f %.3fx%.3f, %zu lines", range.location, range.length,
                box.x(), box.y(), box.width(), box.height(), lines ? lines->size() : 0));
            if (!lines) continue;
            for (const txt::LineRef& line : *lines) {
                const txt::Range r = line->stringRange();
                out.push_back(fnd::format("line %ld+%ld, %zu glyphs, %.6f wide", r.location, r.length,
                    line->glyphCount(), line->typographicBounds().width));
            }
        }
    }
    return out;
}

// A long chapter opened at a place in its opening paragraphs shows that page, and the one after it, before the
// whole chapter is laid out; they are the whole layout's pages, and turning past them goes on in the chapter.
TEST_F(PagerThreadsTest, ALongChapterShowsItsOpeningPagesFirstAndThenTheSamePagesWhole)
{
    test::OpenedBook book = openFiles("long-chapter.epub", bookWithALongChapter());
    struct Case {
        long offset;
        bool doublePage;
        bool opening; // shown from its opening pages
    };
    for (const Case c : { Case { 0, false, true }, Case { 6000, false, true }, Case { 11900, false, true },
             Case { 0, true, true }, Case { 7000, true, true }, Case { 20000, false, false } }) {
        SCOPED_TRACE(fnd::format("offset %ld%s", c.offset, c.doublePage ? ", double page" : ""));
        epubPagerRef pager = makePager(book, 280, 395, c.doublePage);
        const std::shared_ptr<epubContentsElement> entry = pager->contents().at(1);
        test::PagerRecorder recorder;
        // The loader held at its first report: loading cannot end (and number the pages) while the test looks.
        test::LoaderGate gate(1);
        ASSERT_EQ(pager->setChapterWithDescription(entry, c.offset, true), 0);
        const DIZIdaChapterRef shown = pager->currentChapter();
        ASSERT_NE(shown, nullptr);
        const DIZIdaPageRef current = pager->getCurrentPage();
        const DIZIdaPageRef next = pager->getNextPage();
        ASSERT_NE(current, nullptr);
        ASSERT_NE(next, nullptr);
        const int page = current->pageNumberInChapter();
        EXPECT_LE(test::charactersBefore(*shown, page), c.offset);
        EXPECT_GT(test::charactersBefore(*shown, page + 1), c.offset);
        std::vector<std::vector<std::string>> opening;
        for (const DIZIdaPageRef& p : shown->pages()) opening.push_back(pageLayout(*p));

        ASSERT_TRUE(gate.waitUntilHeld());
        const DIZIdaChapterRef whole = pager->chapterForEntry(*entry);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(shown != whole, c.opening);
        if (c.opening) {
            EXPECT_LT(shown->pagesCount(), whole->pagesCount() / 2);
        }
        ASSERT_LE(opening.size(), size_t(whole->pagesCount()));
        for (size_t k = 0; k < opening.size(); ++k) {
            EXPECT_EQ(opening[k], pageLayout(*whole->pages()[k])) << "page " << k;
        }

        if (c.opening) {
            // Turning past the opening pages stays in the chapter, on the whole layout's pages.
            for (int k = page; k < int(opening.size()); ++k) ASSERT_EQ(pager->nextPage(), 0);
            EXPECT_EQ(pager->currentChapter(), whole);
            EXPECT_EQ(pager->getCurrentPage(), whole->pages().at(opening.size()));
        }
        gate.open();
        ASSERT_TRUE(recorder.waitForEnd());
        if (c.opening) {
            EXPECT_EQ(pager->currentPageInBook(), whole->pageOffset() + int(opening.size()) + 1);
        }
        finish(pager);
    }
}

// Loading may end while the reader still sees a chapter's opening pages: the chapter shown is then the whole
// one, numbered, at the same page.
TEST_F(PagerThreadsTest, LoadingEndsWithTheWholeChapterShownAtTheSamePage)
{
    test::OpenedBook book = openFiles("long-chapter-end.epub", bookWithALongChapter());
    epubPagerRef pager = makePager(book);
    const std::shared_ptr<epubContentsElement> entry = pager->contents().at(1);
    test::PagerRecorder recorder;
    ASSERT_EQ(pager->setChapterWithDescription(entry, 5000, true), 0);
    const DIZIdaPageRef shown = pager->getCurrentPage();
    ASSERT_NE(shown, nullptr);
    const int page = shown->pageNumberInChapter();
    ASSERT_TRUE(recorder.waitForEnd());
    const DIZIdaChapterRef whole = pager->chapterForEntry(*entry);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(pager->currentChapter(), whole);
    EXPECT_EQ(pager->getCurrentPage(), whole->pages().at(size_t(page)));
    EXPECT_EQ(pager->currentPageInBook(), whole->pageOffset() + page + 1);
    std::shared_ptr<epubContentsElement> at;
    long offset = -1;
    ASSERT_TRUE(pager->getCurrentChapterDescription(at, offset));
    EXPECT_EQ(at, entry);
    EXPECT_EQ(offset, 5000);
    finish(pager);
}

} // namespace
} // namespace lumentra
