// Which pages a mark shows on: a bookmark by its location in the page's range, a note by overlap with the
// page's text frames.
#include <gtest/gtest.h>

#include "MarksTestSupport.h"
#include "engine/marks/epubBookmark.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/marks/epubMark.h"

namespace lumentra::test {
namespace {

class MarkPageTest : public MarksTest {
protected:
    void SetUp() override
    {
        MarksTest::SetUp();
        // Page A: [0, 200); page B: two frames, [200, 300) and [300, 400); page C: [400, 600).
        m_chapter = chapterWithPages(styledChapterText(numberedWords(120)),
            { { { 0, 200 } }, { { 200, 100 }, { 300, 100 } }, { { 400, 200 } } }, contents()[0]);
    }
    std::string pagesOf(const epubMark& mark) const
    {
        std::string pages;
        for (int i = 0; i < m_chapter->pagesCount(); ++i)
            if (mark.belongsToPage(*m_chapter->getPageWithNumber(i))) pages += char('A' + i);
        return pages;
    }
    // A mark read from a record, so that any offset and length can be tried.
    std::shared_ptr<epubMark> stored(int32_t type, double location, double length) const
    {
        fnd::Value record = fnd::Value::dictionary();
        record.set("chapter", fnd::Value::integer(1));
        record.set("type", fnd::Value::integer(type));
        record.set("location", fnd::Value::real(location));
        record.set("lenght", fnd::Value::real(length));
        return epubMark::initMarkWithDictionary(record, { { 1, contents()[0] } });
    }

    DIZIdaChapterRef m_chapter;
};

TEST_F(MarkPageTest, ABookmarkShowsOnThePageThatHoldsItsLocation)
{
    struct Row {
        size_t location;
        const char* pages;
    } rows[] = {
        { 0, "A" },
        { 199, "A" },
        { 200, "B" }, // the first character of a page is that page's, not the previous one's
        { 300, "B" },
        { 599, "C" },
        { 600, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location);
        EXPECT_EQ(pagesOf(*epubBookmark::initWithChapter(*m_chapter, row.location, {})), row.pages);
    }
}

TEST_F(MarkPageTest, ANoteShowsOnEveryPageItOverlaps)
{
    struct Row {
        const char* name;
        txt::Range range;
        const char* pages;
    } rows[] = {
        { "inside one frame", { 20, 30 }, "A" },
        { "from the previous page into the next page's first frame", { 150, 60 }, "AB" },
        { "ending just where the next page begins", { 150, 50 }, "A" },
        { "starting in a page's second frame", { 350, 30 }, "B" },
        { "spanning a whole page", { 190, 250 }, "ABC" },
        { "empty, inside a frame", { 250, 0 }, "B" },
        { "past the text", { 600, 20 }, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            pagesOf(*epubLocalNote::initWithChapter(*m_chapter, row.range, {}, std::nullopt, gfx::Color())), row.pages);
    }
}

TEST_F(MarkPageTest, StoredOffsetsOfAnySizeAreSafe)
{
    const double huge = 0x1p62;
    EXPECT_EQ(pagesOf(*stored(epubMark::kNoteType, huge, huge)), "");
    EXPECT_EQ(pagesOf(*stored(epubMark::kNoteType, 10, huge)), "ABC");
    EXPECT_EQ(pagesOf(*stored(epubMark::kBookmarkType, huge, 0)), "");
}

TEST_F(MarkPageTest, APageWithoutFramesHoldsNoNote)
{
    auto note = epubLocalNote::initWithChapter(*m_chapter, { 20, 30 }, {}, std::nullopt, gfx::Color());
    DIZIdaPageRef page = m_chapter->getPageWithNumber(0);
    page->purgeFrames();
    EXPECT_FALSE(note->belongsToPage(*page));
}

} // namespace
} // namespace lumentra::test
