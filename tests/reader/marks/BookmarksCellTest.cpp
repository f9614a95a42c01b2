// Bookmark and note rows: measured by the same layout that draws them, drawn once per mark, chapter, width and
// page number, a spinner until the page number is known, and the date on the note's colour.
#include <gtest/gtest.h>

#include "../../engine/marks/MarksTestSupport.h"
#include "engine/marks/epubBookmark.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/pages/DIZIdaPage.h"
#include "graphics/Image.h"
#include "reader/marks/EMBookmarksCell.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

class BookmarksCellTest : public test::MarksTest {
protected:
    void SetUp() override
    {
        test::MarksTest::SetUp();
        entry = test::contentsEntry(0, 1);
        // Three pages of 40 words each.
        chapter = test::chapterWithPages(test::styledChapterText(test::numberedWords(120)),
            { { { 0, 200 } }, { { 200, 200 } }, { { 400, 200 } } }, entry);
    }
    std::shared_ptr<epubContentsElement> entry;
    DIZIdaChapterRef chapter;
};

TEST_F(BookmarksCellTest, TheSameMarkChapterWidthAndPageNumberAreNotLaidOutOrDrawnAgain)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    EMBookmarksCell cell("bookmarkCell");
    EXPECT_EQ(cell.height(), 0) << "no mark";
    auto mark = epubBookmark::initWithChapter(*chapter, 250, fnd::Date { 3e8 });

    struct Step {
        const char* what;
        DIZIdaChapterRef chapter;
        double width;
        int pageOffset; // -1: leave the numbers as they are
        bool laysOut;
        bool spinner;
        const char* label;
    };
    const Step steps[] = {
        { "chapter not laid out", nullptr, 320, -1, true, true, "" },
        { "the same again", nullptr, 320, -1, false, true, "" },
        { "laid out, book not numbered", chapter, 320, -1, true, true, "" },
        { "numbered", chapter, 320, 10, true, false, "Page 12" },
        { "the same again", chapter, 320, -1, false, false, "Page 12" },
        { "a new width", chapter, 480, -1, true, false, "Page 12" },
        { "numbered anew", chapter, 480, 20, true, false, "Page 22" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.pageOffset >= 0) chapter->setPageOffset(step.pageOffset);
        const uint64_t layouts = EMBookmarksCell::layoutCount(), draws = EMBookmarksCell::drawCount();
        cell.setMark(mark, step.chapter, step.width);
        cell.repaint();
        EXPECT_EQ(EMBookmarksCell::layoutCount() - layouts, step.laysOut ? 1u : 0u);
        EXPECT_EQ(EMBookmarksCell::drawCount() - draws, step.laysOut ? 1u : 0u);
        EXPECT_EQ(cell.activityIndicator() != nullptr, step.spinner);
        if (cell.activityIndicator()) {
            EXPECT_TRUE(cell.activityIndicator()->isAnimating());
        }
        EXPECT_EQ(cell.pageLabel(), step.label);
        ASSERT_TRUE(cell.cachedImage());
        EXPECT_EQ(cell.cachedImage()->size().height, cell.height()) << "the row is as high as its image";
        EXPECT_EQ(cell.cachedImage()->size().width, step.width);
        EXPECT_EQ(cell.cachedImage()->scale(), 2);
    }

    // A place past the chapter's last page has no page: no label, and no spinner waiting for one.
    auto beyond = epubBookmark::initWithChapter(*chapter, 590, fnd::Date { 3e8 });
    beyond->setChapter(entry);
    auto shortChapter
        = test::chapterWithPages(test::styledChapterText(test::numberedWords(120)), { { { 0, 200 } } }, entry);
    shortChapter->setPageOffset(4);
    cell.setMark(beyond, shortChapter, 320);
    cell.repaint();
    EXPECT_EQ(cell.pageLabel(), "");
    EXPECT_EQ(cell.activityIndicator(), nullptr);
    EXPECT_TRUE(cell.cachedImage());
}

// A bookmark is made at its page's first character (the page's own number shows on it); the list names that page,
// not the one before, and a place inside a page or at the chapter's very end names the page that opens there.
TEST_F(BookmarksCellTest, ABookmarkIsListedAtThePageItOpens)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    chapter->setPageOffset(10);
    struct Row {
        size_t location;
        const char* label;
    };
    const Row rows[] = { { 0, "Page 11" }, { 199, "Page 11" }, { 200, "Page 12" }, { 201, "Page 12" },
        { 400, "Page 13" }, { 599, "Page 13" }, { 600, "Page 13" }, { 601, "" } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location);
        EMBookmarksCell cell("bookmarkCell");
        auto mark = epubBookmark::initWithChapter(*chapter, row.location, fnd::Date { 3e8 });
        cell.setMark(mark, chapter, 320);
        EXPECT_EQ(cell.pageLabel(), row.label);
    }
    for (const DIZIdaPageRef& page : chapter->pages()) {
        auto mark = epubBookmark::initWithChapter(*chapter, size_t(page->rangeInChapter().location), fnd::Date { 3e8 });
        EMBookmarksCell cell("bookmarkCell");
        cell.setMark(mark, chapter, 320);
        EXPECT_EQ(cell.pageLabel(), "Page " + std::to_string(page->pageNumberInBook()));
    }
}

TEST_F(BookmarksCellTest, ANotesDateSitsOnItsColourInBlackAndABookmarksDateIsGreyWithoutASwatch)
{
    for (const double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        ui::TestDriver driver(ui::DeviceProfile::phone(scale));
        chapter->setPageOffset(0);
        auto note = epubLocalNote::initWithChapter(
            *chapter, { 210, 30 }, fnd::Date { 3e8 }, std::string("Remember this passage."), { 1, 0, 0, 1 });
        auto bookmark = epubBookmark::initWithChapter(*chapter, 210, fnd::Date { 3e8 });
        for (const epubMarkRef& mark : std::vector<epubMarkRef> { note, bookmark }) {
            const bool isNote = mark == note;
            SCOPED_TRACE(isNote ? "note" : "bookmark");
            EMBookmarksCell cell("bookmarkCell");
            cell.setMark(mark, chapter, 320);
            const double measured = cell.pixelHeight();
            cell.repaint();
            const gfx::ImageRef image = cell.cachedImage();
            ASSERT_TRUE(image);
            EXPECT_EQ(image->pixelHeight(), measured) << "measuring and drawing agree";
            EXPECT_EQ(image->pixelWidth(), 320 * scale);
            image->writePNG(test::artifactsDir() + "/mark-row-" + (isNote ? "note" : "bookmark") + "@"
                + std::to_string(int(scale)) + ".png");
            const gfx::Rect date = cell.dateRect();
            ASSERT_GT(date.width(), 0);
            EXPECT_NEAR(date.maxX(), 320 * scale - 15 * scale, 1) << "15 points from the right edge";
            // 5 points above the bottom, the row rounded up to whole points.
            EXPECT_LE(date.maxY(), measured - 5 * scale + 0.01);
            EXPECT_GT(date.maxY(), measured - 5 * scale - scale);
            // The swatch fills the date's rectangle: its top-left corner is the note's red; black letters lie
            // inside. A bookmark's corner is clear, its letters grey.
            const auto corner = image->pixel(int(date.x()) + 1, int(date.y()) + 1);
            int dark = 0, grey = 0;
            for (int y = int(date.y()); y < int(date.maxY()); ++y)
                for (int x = int(date.x()); x < int(date.maxX()); ++x) {
                    const auto p = image->pixel(x, y);
                    if (p[3] > 200 && p[0] < 40 && p[1] < 40) ++dark;
                    if (p[3] > 200 && p[0] > 100 && p[0] < 160 && std::abs(p[0] - p[1]) < 8) ++grey;
                }
            if (isNote) {
                EXPECT_EQ(corner[0], 255);
                EXPECT_EQ(corner[1], 0);
                EXPECT_GT(dark, 10) << "black letters on the swatch";
            } else {
                EXPECT_EQ(corner[3], 0);
                EXPECT_EQ(dark, 0);
                EXPECT_GT(grey, 10) << "grey letters";
            }
        }
    }
}

TEST_F(BookmarksCellTest, AMarkWithoutAChapterTitleStartsItsExcerptFifteenPointsFromTheTop)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    auto untitled = test::contentsEntry(0, 1);
    untitled->setTitle(std::nullopt);
    auto plain
        = test::chapterWithPages(test::styledChapterText(test::numberedWords(120)), { { { 0, 600 } } }, untitled);
    plain->setPageOffset(0);
    auto mark = epubBookmark::initWithChapter(*plain, 100, fnd::Date { 3e8 });
    EMBookmarksCell cell("bookmarkCell");
    cell.setMark(mark, plain, 320);
    cell.repaint();
    const gfx::ImageRef image = cell.cachedImage();
    ASSERT_TRUE(image);
    // The first row with ink below the page label's band (which ends by 5 + a line): the excerpt's.
    int first = -1;
    for (int y = 0; y < image->pixelHeight() && first < 0; ++y)
        for (int x = 0; x < image->pixelWidth() / 2; ++x)
            if (image->pixel(x, y)[3] > 128) {
                first = y;
                break;
            }
    EXPECT_GE(first, 30) << "no title: nothing above the excerpt";
    EXPECT_LE(first, 30 + 16);
}

} // namespace
} // namespace lumentra
