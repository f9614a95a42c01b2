// Real books paginated whole: the loader's notifications, page sizes against chapter lengths, book numbering,
// walking every page both ways, the slider's ends, links to anchors, and positions carried across font sizes.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "PagerTestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "engine/layout/QVFrame.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Text.h"
#include "text/AttributedString.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

// Lists the corpus books except moby-dick.epub. They are sorted because a directory iterator
// promises no order, and failures should come in the same sequence on each run.
std::vector<std::string> corpusBooks()
{
    std::vector<std::string> books;
    for (const auto& entry : fs::directory_iterator(test::corpusDir() + "/epub"))
        if (entry.path().extension() == ".epub" && entry.path().filename() != "moby-dick.epub")
            books.push_back(entry.path().string());
    std::sort(books.begin(), books.end());
    return books;
}

class PagerCorpusTest : public test::PagerTest { };

// What every finished pagination must show, whatever the book and the page mode.
void expectWholeBook(const epubPager& pager, bool doublePage)
{
    // Page numbers start at 1 and run on across chapters: chapters of 3 and 2 pages take 1 to 3
    // and 4 to 5, which leaves next at 6 and the total at 5.
    int next = 1;
    // Past the loader's budget a chapter away from the reader keeps its text and page sizes, not its frames; the
    // chapter shown and the one after it keep theirs.
    const DIZIdaChapterRef current = pager.currentChapter();
    // A failed assertion leaves only this function; the calling test goes on.
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->framesLoaded());
    if (const DIZIdaChapterRef after = current->nextChapter()) {
        EXPECT_TRUE(after->framesLoaded());
    }
    for (const DIZIdaChapterRef& chapter : pager.chapters()) {
        ASSERT_NE(chapter, nullptr);
        SCOPED_TRACE(chapter->chapterTitle());
        ASSERT_NE(chapter->sourceText(), nullptr);
        long sizes = 0;
        for (const DIZIdaPageRef& page : chapter->pages()) {
            EXPECT_EQ(page->pageNumberInBook(), next++);
            sizes += page->sizeInFile();
        }
        // An error chapter covers no characters of its own text.
        if (sizes > 0) {
            // A smaller sum would mean text that is on no page, a larger one text counted twice.
            EXPECT_EQ(sizes, chapter->sourceText()->length());
        }
        if (doublePage) {
            // With even counts a chapter begins on an odd page of the book: after chapters of 4
            // and 2 pages the next starts at 7.
            EXPECT_EQ(chapter->pagesCount() % 2, 0);
        }
    }
    EXPECT_EQ(pager.totalPagesInBook(), next - 1);
}

TEST_F(PagerCorpusTest, EveryBookPaginatesInBothPageModes)
{
    LUMENTRA_REQUIRE_CORPUS();
    for (const std::string& path : corpusBooks()) {
        for (bool doublePage : { false, true }) {
            SCOPED_TRACE(path + (doublePage ? " (double page)" : ""));
            test::OpenedBook book = openBook(path);
            epubPagerRef pager = makePager(book, 280, 395, doublePage);
            // The recorder has to exist before the chapter is set, since that starts the loader
            // and its first notifications could otherwise be missed.
            test::PagerRecorder recorder;
            ASSERT_EQ(pager->setChapterWithDescription(pager->contents().front(), 0, false), 0);
            ASSERT_TRUE(recorder.waitForEnd());
            // The last notification may arrive while the loader is still winding up, so the
            // chapters are examined only once it is idle.
            ASSERT_TRUE(pager->loaderTracker()->waitUntilIdle(std::chrono::seconds(60)));

            const std::vector<test::PagerEvent> events = recorder.events();
            // One progress report and the final event are the least there can be; the loop and
            // back() below rely on it.
            ASSERT_GE(events.size(), 2u);
            double progress = 0;
            // The loop stops before the last event, which is checked on its own. Progress may
            // repeat but not fall, and the variable leaves the loop with the last value reported.
            for (size_t i = 0; i + 1 < events.size(); ++i) {
                ASSERT_EQ(events[i].name, PagerNotification::Loading);
                EXPECT_EQ(events[i].object, pager.get());
                EXPECT_GE(events[i].progress, progress);
                progress = events[i].progress;
            }
            EXPECT_DOUBLE_EQ(progress, 1.0);
            EXPECT_EQ(events.back().name, PagerNotification::Loaded);
            EXPECT_EQ(events.back().object, pager.get());
            expectWholeBook(*pager, doublePage);
            finish(pager);
            // Nothing came after "parserLoaded".
            EXPECT_EQ(recorder.events().size(), events.size());
        }
    }
}

// Where the pager stands, told in four ways that must agree. Chapter and page are compared as
// references, so two equal places share the same objects and not merely similar ones.
struct Place {
    DIZIdaChapterRef chapter;
    long offset;
    DIZIdaPageRef page;
    int number;
    bool operator==(const Place&) const = default;
};

// The offset starts at -1, which is no position in a text, so a call that set nothing would not
// pass for the start of a chapter.
Place placeOf(epubPager& pager)
{
    std::shared_ptr<epubContentsElement> entry;
    long offset = -1;
    pager.getCurrentChapterDescription(entry, offset);
    return { pager.currentChapter(), offset, pager.getCurrentPage(), pager.currentPageInBook() };
}

TEST_F(PagerCorpusTest, NovelsWalkToTheEndAndBackThroughTheSamePositions)
{
    LUMENTRA_REQUIRE_CORPUS();
    for (const char* name : { "moby-dick-epub2.epub", "war-and-peace-1.epub" }) {
        SCOPED_TRACE(name);
        test::OpenedBook book = openBook(test::corpusDir() + "/epub/" + name);
        epubPagerRef pager = makePager(book);
        ASSERT_TRUE(paginate(pager));
        // A novel is past the loader's budget: chapters away from the reader gave up their frames.
        const std::vector<DIZIdaChapterRef> chapters = pager->chapters();
        EXPECT_TRUE(std::any_of(chapters.begin(), chapters.end(),
            [](const DIZIdaChapterRef& chapter) { return !chapter->framesLoaded(); }));
        ASSERT_EQ(pager->setProgress(0, true), 0);
        EXPECT_EQ(pager->currentPageInBook(), 1);

        // The first page is put in before the walk, so the look back at the previous place has one
        // to find from the first step on, and the list's size equals the page count.
        std::vector<Place> forward { placeOf(*pager) };
        int status;
        while ((status = pager->nextPage()) == 0) {
            forward.push_back(placeOf(*pager));
            ASSERT_EQ(forward.back().number, forward[forward.size() - 2].number + 1);
            const Place& p = forward.back();
            // Offsets count from the start of the chapter, so a page's offset is the number of
            // characters on the chapter's earlier pages.
            ASSERT_EQ(p.offset, test::charactersBefore(*p.chapter, p.page->pageNumberInChapter()));
            // The page shown has its frames, laid out again where its chapter gave them up, over the same
            // characters as when the book was paginated.
            const DIZIdaPage::FramesRef frames = p.page->frames();
            ASSERT_NE(frames, nullptr);
            // Pages with images are passed over, and front and back need at least one frame. For
            // the rest, a page at 1200 with 800 characters must have frames running from 1200 to
            // 2000.
            if (p.page->images().empty() && !frames->empty()) {
                EXPECT_EQ(QVFrameGetStringRange(frames->front()).location, p.offset);
                EXPECT_EQ(QVFrameGetStringRange(frames->back()).end(), p.offset + p.page->sizeInFile());
            }
        }
        // Any status but 0 ends the loop, so this tells the end of the book, 4, from some other
        // failure. The walk back ends with 3 at the first page.
        EXPECT_EQ(status, 4);
        EXPECT_EQ(int(forward.size()), pager->totalPagesInBook());
        // A step refused at the end must leave the pager where it was.
        EXPECT_EQ(placeOf(*pager), forward.back());
        EXPECT_EQ(pager->getNextPage(), nullptr);

        std::vector<Place> backward { placeOf(*pager) };
        while ((status = pager->previousPage()) == 0) backward.push_back(placeOf(*pager));
        EXPECT_EQ(status, 3);
        EXPECT_EQ(placeOf(*pager), forward.front());
        std::reverse(backward.begin(), backward.end());
        // Compared inside EXPECT_TRUE, a mismatch is reported in a line and not as a dump of two
        // lists as long as the novel.
        EXPECT_TRUE(backward == forward);

        ASSERT_EQ(pager->setProgress(1, true), 0);
        EXPECT_EQ(pager->currentPageInBook(), pager->totalPagesInBook());
        EXPECT_EQ(placeOf(*pager), forward.back());
        ASSERT_EQ(pager->setProgress(0.5, true), 0);
        // Progress spans the steps between pages, not the pages: with 101 pages, half of 100 steps
        // is 50, which is page 51. With 100 pages, 49.5 rounds up to 50 and gives page 51 too.
        EXPECT_EQ(pager->currentPageInBook(), int(std::lround((pager->totalPagesInBook() - 1) * 0.5)) + 1);
    }
}

TEST_F(PagerCorpusTest, LinksShowEachAnchorOfTheBook)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::OpenedBook book = openBook(test::corpusDir() + "/epub/internallinks.epub");
    epubPagerRef pager = makePager(book);
    ASSERT_TRUE(paginate(pager));
    size_t anchors = 0;
    for (const DIZIdaChapterRef& chapter : pager->chapters()) {
        ASSERT_NE(chapter, nullptr);
        // Links are looked up by the last path component, so the folder part of the entry's name
        // is dropped.
        const std::string file = fnd::lastPathComponent(*chapter->info()->fileName());
        for (const auto& [id, position] : chapter->anchors()) {
            SCOPED_TRACE(file + "#" + id);
            ++anchors;
            ASSERT_EQ(pager->setFile(file, id), 0);
            Place place = placeOf(*pager);
            ASSERT_NE(place.page, nullptr);
            // The page must start at or before the anchor and end after it: a page at 1000 with
            // 500 characters holds positions 1000 to 1499.
            EXPECT_LE(place.offset, long(position));
            // An anchor at the very end of a chapter stands on its last page.
            EXPECT_TRUE(long(position) < place.offset + place.page->sizeInFile()
                || place.page == place.chapter->pages().back());
        }
    }
    // Without this, a book that yielded no anchors would pass with nothing checked.
    EXPECT_GT(anchors, 0u);
    Place before = placeOf(*pager);
    // A known file without the anchor and an unknown file both give 6, and neither may move the
    // reader.
    EXPECT_EQ(pager->setFile(fnd::lastPathComponent(*pager->contents().front()->fileName()), "no-such-anchor"), 6);
    EXPECT_EQ(pager->setFile("no-such-file.xhtml", "x"), 6);
    EXPECT_EQ(placeOf(*pager), before);
}

// A position read from a pager at one size and given to a new pager at another shows a page holding its
// character, at every step.
TEST_F(PagerCorpusTest, PositionsSurviveChangesOfFontSize)
{
    LUMENTRA_REQUIRE_CORPUS();
    for (const char* name : { "moby-dick-epub2.epub", "war-and-peace-1.epub" }) {
        SCOPED_TRACE(name);
        test::OpenedBook book = openBook(test::corpusDir() + "/epub/" + name);
        const epubPager::ContentsList& contents = book.cache->contents();
        // About five entries are sampled, leaving out the first: 42 entries give a step of 8 and
        // the indexes 1, 9, 17, 25, 33 and 41. The lower bound of 1 keeps a list of fewer than
        // five from looping for ever on a step of 0.
        for (size_t i = 1; i < contents.size(); i += std::max<size_t>(1, contents.size() / 5)) {
            std::shared_ptr<epubContentsElement> entry = contents[i];
            // Start offsets vary with the index: entry 4 starts at 0, entry 5 at 1500 and entry 6
            // at 3000. The variable lives outside the size loop because each size hands its result
            // to the next.
            long offset = 1500 * long(i % 4);
            for (double size : { 16.0, 22.0, 16.0 }) {
                SCOPED_TRACE(fnd::format("entry %zu at %ld, %g pt", i, offset, size));
                // The size is set before the pager is made, so the text is laid out with it from
                // the start.
                SettingsManager::manager().setFontSize(size);
                epubPagerRef pager = makePager(book);
                ASSERT_EQ(pager->setChapterWithDescription(entry, offset, false), 0);
                // Nothing waits for the whole book here: the chapter shown must be ready as soon
                // as setting it returns.
                const long length = pager->currentChapter()->sourceText()->length();
                Place place = placeOf(*pager);
                // An offset past the end stands for the last character: 4500 in a chapter of 2000
                // characters is checked as 1999.
                const long character = std::min(offset, length - 1);
                EXPECT_LE(place.offset, character);
                EXPECT_LT(character, place.offset + place.page->sizeInFile());
                std::shared_ptr<epubContentsElement> read;
                // This overwrites offset with the position the pager reports, and the next font
                // size starts from it, so an error would carry through the steps from 16 to 22 and
                // back.
                ASSERT_TRUE(pager->getCurrentChapterDescription(read, offset));
                EXPECT_EQ(read, entry);
                finish(pager);
            }
        }
    }
}

} // namespace
} // namespace lumentra
