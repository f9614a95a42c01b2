// Marks made on laid-out pages and saved come back, through a new book cache and a new pager, on the same pages.
#include <gtest/gtest.h>

#include "PagerTestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "engine/marks/epubBookmark.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/marks/epubNotesManager.h"
#include "foundation/Date.h"
#include "graphics/Color.h"

namespace lumentra {
namespace {

// Adds bookmarks and notes through a book's cache, has a pager lay the chapters out, and compares
// the marks its pages show with those added. marksShown flattens chapters, pages and marks into
// sorted tuples, so both sides compare as plain vectors. In the first test the marks pass through
// saveMarks and a second cache before a second pager shows them. In the second the cache stays the
// same while the pager's book is taken away and given back.
class PagerMarksTest : public test::PagerTest { };
using EntryRef = epubPager::EntryRef;

// Chapter number, page index, type and location of every mark shown on a page of the book.
using Shown = std::vector<std::tuple<int, int, int, size_t>>;

Shown marksShown(const epubPager& pager)
{
    Shown shown;
    for (const DIZIdaChapterRef& chapter : pager.chapters())
        for (const DIZIdaPageRef& page : chapter->pages())
            for (const auto& marks : { page->bookmarks(), page->notes() })
                for (const auto& mark : marks)
                    shown.emplace_back(
                        chapter->chapterNumber(), page->pageNumberInChapter(), mark->type(), mark->location());
    // The walk takes a page's bookmarks before its notes, so both sides are sorted to make the
    // order irrelevant. Duplicates stay in, so a mark shown on two pages fails the comparison.
    std::sort(shown.begin(), shown.end());
    return shown;
}

TEST_F(PagerMarksTest, ANewCacheShowsTheSavedMarksOnTheSamePages)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::OpenedBook book = openBook(test::corpusDir() + "/epub/moby-dick-epub2.epub");
    epubPagerRef pager = makePager(book);
    ASSERT_TRUE(paginate(pager));
    std::vector<DIZIdaChapterRef> chapters = pager->chapters();
    ASSERT_GT(chapters.size(), 20u);

    Shown expected;
    for (size_t i : { size_t(5), size_t(12), size_t(20) }) {
        const DIZIdaChapter& chapter = *chapters[i];
        // With two pages or more, the halved count is at least 1, so the marks fall beyond the
        // first page and a wrong page offset would show.
        ASSERT_GE(chapter.pagesCount(), 2);
        const int page = chapter.pagesCount() / 2;
        // In a four-page chapter whose first pages hold 900 and 850 characters, page is 2 and
        // start is 1750. The bookmark then sits at 1752 and the five-character note begins at
        // 1760. The page must hold more than ten characters for both to land on it.
        const size_t start = size_t(test::charactersBefore(chapter, page));
        book.cache->notes()->addMark(epubBookmark::initWithChapter(chapter, start + 2, fnd::Date::now()));
        book.cache->notes()->addMark(epubLocalNote::initWithChapter(
            chapter, { long(start) + 10, 5 }, fnd::Date::now(), std::string("a note"), gfx::Color::blackColor()));
        expected.emplace_back(chapter.chapterNumber(), page, 1, start + 2);
        expected.emplace_back(chapter.chapterNumber(), page, 2, start + 10);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_TRUE(book.cache->notes()->saveMarks());
    // The first pager and its loader have to be gone before the cache is replaced below.
    finish(pager);

    book.book->setBookCache(nullptr);
    book.cache = std::make_shared<epubBookCache>(book.book);
    book.cache->load();
    book.book->setBookCache(book.cache);
    epubPagerRef reopened = makePager(book);
    ASSERT_TRUE(paginate(reopened));
    EXPECT_EQ(marksShown(*reopened), expected);
}

TEST_F(PagerMarksTest, ChaptersTakeTheirMarksFromTheBookThePagerHasNow)
{
    test::OpenedBook book = openFiles("marked.epub", test::sampleBookFiles());
    epubPagerRef pager = makePager(book);
    const EntryRef entry = pager->contents().front();
    DIZIdaChapterRef chapter = pager->parseChapter(entry);
    ASSERT_TRUE(chapter);
    book.cache->notes()->addMark(epubBookmark::initWithChapter(*chapter, 1, fnd::Date::now()));
    // Counts on a chapter parsed at each call, not on `chapter`, which was made before the
    // bookmark was added. The entry must still parse when the pager has no book, since the result
    // is used unchecked.
    auto bookmarksShown = [&] {
        size_t count = 0;
        const DIZIdaChapterRef fresh = pager->parseChapter(entry);
        for (const DIZIdaPageRef& page : fresh->pages()) count += page->bookmarks().size();
        return count;
    };
    EXPECT_EQ(bookmarksShown(), 1u);
    pager->setBook(nullptr);
    EXPECT_EQ(pager->book(), nullptr);
    EXPECT_EQ(bookmarksShown(), 0u);
    pager->setBook(book.book);
    EXPECT_EQ(pager->book(), book.book);
    EXPECT_EQ(bookmarksShown(), 1u);

    // The pager never keeps its book alive.
    auto passing = EMBook::initWithFilePath("passing.epub");
    pager->setBook(passing);
    passing.reset();
    EXPECT_EQ(pager->book(), nullptr);
}

} // namespace
} // namespace lumentra
