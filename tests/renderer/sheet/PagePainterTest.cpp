// A side of a sheet painted into its bitmap: where ink may fall, the spine's shadow, the page number, pictures by
// their float and margins, note highlights and the title band, and the pages that show the background only.
#include <gtest/gtest.h>

#include "SheetTestSupport.h"
#include "engine/book/EMBook.h"
#include "engine/chapter/epubImage.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/pages/DIZIdaChapter.h"
#include "graphics/BitmapContext.h"
#include "renderer/sheet/PagePainter.h"
#include "renderer/textgeometry/FrameRects.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

using test::RGBA;

// Paints single pages into a bitmap in memory and reads the pixels back, with no sheet or surface
// involved. A test first makes a driver, which sets the device, then lays out the sample, then
// calls makePainter(), which reads both. After that paint() can be called repeatedly on the same
// bitmap, and at() and inkIn() see the latest page.
class PagePainterTest : public test::SheetTest {
protected:
    // A painter for a phone page of the profile in force, in the sample book's style.
    void makePainter()
    {
        const PageGeometry g = test::currentGeometry();
        const double s = ui::Device::currentDevice().scale();
        // The view's frame is in points and everything painted is in pixels, so both sides are
        // multiplied by the device's scale.
        page = gfx::Rect(0, 0, g.viewFrame.width() * s, g.viewFrame.height() * s);
        text = pageTextRect(page.size, ui::UserInterfaceIdiom::Phone, s);
        layout = SheetLayout::make(page, text, 0, false, s);
        // The style is read from the book here, so the book has to be open already. A later change
        // to the book needs another makePainter().
        painter.emplace(layout, page.size, text.size, false, PagePainter::styleOfBook(*m_book.book, s));
        bitmap = gfx::BitmapContext::create(int(layout.width), int(layout.height));
    }
    // The page is passed as a plain pointer and may be null. The caller keeps it alive during the
    // call.
    void paint(const DIZIdaPage* shown, bool pageNumberHidden = false)
    {
        PagePainter::Side side;
        side.page = shown;
        side.pageNumberHidden = pageNumberHidden;
        // A test without a pager paints with a total of 0.
        side.totalPagesInBook = m_pager ? m_pager->totalPagesInBook() : 0;
        painter->paintSide(*bitmap, side);
        // Numbered within the test, so each painted page leaves a picture of its own to look at
        // after a failure.
        bitmap->writePNG(test::artifact(std::to_string(++paints)));
    }
    // Fractions are cut off, not rounded, so tests that probe an edge keep a pixel or two away
    // from it.
    RGBA at(double x, double y) const { return bitmap->pixel(int(x), int(y)); }
    // Whether any pixel of the rectangle (bitmap pixels, y up) differs from the background.
    bool inkIn(const gfx::Rect& r) const
    {
        // The upper bounds are left out, so a rectangle from 10 to 20 covers the pixels 10 to 19
        // and an empty one has no ink.
        for (int y = int(r.minY()); y < int(r.maxY()); ++y)
            for (int x = int(r.minX()); x < int(r.maxX()); ++x)
                if (test::isInk(bitmap->pixel(x, y), white)) return true;
        return false;
    }

    static constexpr RGBA white { 255, 255, 255, 255 };
    gfx::Rect page, text;
    SheetLayout layout;
    std::optional<PagePainter> painter;
    std::unique_ptr<gfx::BitmapContext> bitmap;
    int paints = 0;
};

// Walks over every pixel right of the spine's shadow and accepts ink only in the text area or the
// page number's band. Both scales are run because a margin left in points would still look right
// at scale 1.
TEST_F(PagePainterTest, InkFallsInTheTextAreaThePageNumberBandAndTheSpineShadowOnly)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        ui::TestDriver driver(ui::DeviceProfile::phone(scale));
        laidOutSample();
        makePainter();
        const DIZIdaPageRef first = m_pager->getCurrentPage();
        // A page with an unknown number draws none, and the check for ink in the number's band
        // would then fail for the wrong reason.
        ASSERT_GT(first->pageNumberInBook(), 0);
        paint(first.get());
        const double s = scale, band = 20 * s;
        for (int y = 0; y < int(page.height()); ++y)
            for (int x = int(band); x < int(page.width()); ++x)
                if (test::isInk(bitmap->pixel(x, y), white)) {
                    // The text area is grown by a pixel on each side, as the soft edges of glyphs
                    // can reach just over it. The assertion ends the test at the first stray pixel
                    // instead of reporting thousands.
                    ASSERT_TRUE(text.insetBy(-1, -1).contains({ double(x), double(y) })
                        || layout.pageNumberRect.contains({ double(x), double(y) }))
                        << "ink at " << x << ", " << y;
                }
        EXPECT_TRUE(inkIn(text));
        EXPECT_TRUE(inkIn(layout.pageNumberRect));
        // The spine's shadow: black at a quarter's alpha at the spine, nothing past its width.
        EXPECT_NEAR(at(0, 2 * s)[0], 191, 3);
        EXPECT_GT(at(band - 2, 2 * s)[0], 245);
        EXPECT_EQ(at(band + 1, 2 * s), white);
        // The next round makes another driver and pager, so this pager is finished while the
        // driver it was laid out under still exists.
        test::finishPager(m_pager);
    }
}

TEST_F(PagePainterTest, AHiddenOrUnknownPageNumberIsNotDrawn)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    laidOutSample();
    makePainter();
    paint(m_pager->getCurrentPage().get(), true);
    EXPECT_FALSE(inkIn(layout.pageNumberRect));
    // Built from the same frames but never given a number in the book, so its text can be drawn
    // and its number cannot. The text is checked too, since an empty page would pass the first
    // check just as well.
    DIZIdaPage unnumbered(*m_pager->getCurrentPage()->frames(), 10);
    paint(&unnumbered);
    EXPECT_FALSE(inkIn(layout.pageNumberRect));
    EXPECT_TRUE(inkIn(text));
}

TEST_F(PagePainterTest, NoPageOrPurgedFramesShowTheBackgroundOnly)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    laidOutSample();
    makePainter();
    DIZIdaPage purged(*m_pager->getCurrentPage()->frames(), 10);
    purged.purgeFrames();
    for (const DIZIdaPage* shown :
        { static_cast<const DIZIdaPage*>(nullptr), static_cast<const DIZIdaPage*>(&purged) }) {
        paint(shown);
        // The whole page is searched, the spine's columns included, so the shadow has to be
        // missing too.
        EXPECT_FALSE(inkIn(page));
    }
}

// Checks where a picture lands from four pixels: two just inside opposite corners and two just
// outside the left and right edges. The size and the draw position are taken as pixels already,
// while the margins are in points and are doubled at scale 2.
TEST_F(PagePainterTest, PicturesStandByTheirFloatWithTheirMarginsInPixels)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    laidOutSample();
    makePainter();
    test::TempDir pictures;
    auto red = gfx::BitmapContext::create(10, 10);
    red->setFillColor(gfx::Color::redColor());
    red->fillRect({ 0, 0, 10, 10 });
    ASSERT_TRUE(red->writePNG(pictures.file("red.png")));
    test::writeFile(pictures.file("broken.png"), "not a picture");

    const double W = text.width(), H = text.height(), w = 40, h = 20, p = 30;
    struct Case {
        int floating;
        // A float of 1 stands at the left margin, 5 * 2 = 10. A float of 2 ends at the right
        // margin of 7 * 2 = 14, so its left edge is at W - 40 - 14. A float of 0 is centred and
        // ignores both margins.
        double expectedX; // in the text area
    } cases[] = { { 1, 5 * 2 }, { 2, W - w - 7 * 2 }, { 0, (W - w) / 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.floating);
        auto picture = std::make_shared<epubImage>(pictures.file("red.png"), 0);
        picture->setSize({ w, h });
        picture->setFloating(c.floating);
        picture->setMarginLeft(5);
        picture->setMarginRight(7);
        picture->setDrawPosition(float(p));
        // A page with no frames at all is not a purged one: it still paints its pictures.
        DIZIdaPage withPicture({}, 1);
        withPicture.addImage(picture);
        paint(&withPicture);
        // The draw position counts down from the top of the text area and the bitmap counts up, so
        // the lower edge is at H - 30 - 20 above the text's bottom.
        const gfx::Rect expected(text.x() + c.expectedX, text.y() + H - p - h, w, h);
        EXPECT_EQ(at(expected.x() + 1, expected.y() + 1), RGBA({ 255, 0, 0, 255 }));
        EXPECT_EQ(at(expected.maxX() - 2, expected.maxY() - 2), RGBA({ 255, 0, 0, 255 }));
        EXPECT_EQ(at(expected.x() - 2, expected.midY()), white);
        EXPECT_EQ(at(expected.maxX() + 1, expected.midY()), white);
    }
    // A file that cannot be decoded leaves its place blank, and the rest of the page is still
    // painted.
    auto broken = std::make_shared<epubImage>(pictures.file("broken.png"), 0);
    broken->setSize({ w, h });
    broken->setDrawPosition(0);
    DIZIdaPage withBroken({}, 1);
    withBroken.addImage(broken);
    paint(&withBroken);
    EXPECT_FALSE(inkIn(text));
}

// Paints twelve large pictures in turn and checks the decoded bytes after each. The upper bound
// keeps memory from growing with the number of pages; the lower one rules out a painter that keeps
// to its budget by dropping pictures that would still fit.
TEST_F(PagePainterTest, DecodedPicturesStayWithinTheirBudgetOfBytes)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    laidOutSample();
    makePainter();
    test::TempDir pictures;
    // Pages of a picture each, 4 MiB of pixels apiece: twelve of them are past the budget.
    constexpr int kSide = 1024;
    // 1024 * 1024 pixels of four bytes make 4,194,304 bytes. This is the decoded size, which the
    // small PNG file of a single colour says nothing about.
    constexpr size_t kBytes = size_t(kSide) * kSide * 4;
    auto bitmapOfPicture = gfx::BitmapContext::create(kSide, kSide);
    std::vector<std::unique_ptr<DIZIdaPage>> pages;
    for (int i = 0; i < 12; ++i) {
        // The fill is opaque and covers the whole bitmap, so one bitmap can serve for all the
        // files, each in a colour of its own.
        bitmapOfPicture->setFillColor(gfx::Color(i / 12.0, 0, 1, 1));
        bitmapOfPicture->fillRect({ 0, 0, kSide, kSide });
        const std::string file = pictures.file("picture" + std::to_string(i) + ".png");
        ASSERT_TRUE(bitmapOfPicture->writePNG(file));
        auto picture = std::make_shared<epubImage>(file, 0);
        picture->setSize({ 40, 20 });
        pages.push_back(std::make_unique<DIZIdaPage>(DIZIdaPage::Frames(), 1));
        pages.back()->addImage(picture);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        paint(pages[i].get());
        EXPECT_LE(painter->decodedPictureBytes(), PagePainter::kDecodedPicturesBudget);
        // The integer division gives how many whole pictures fit in the budget. After the third
        // page the painter has to hold at least three pictures, or as many as fit if that is
        // fewer.
        EXPECT_GE(
            painter->decodedPictureBytes(), std::min(i + 1, PagePainter::kDecodedPicturesBudget / kBytes) * kBytes)
            << "pictures within the budget stay decoded";
    }
}

TEST_F(PagePainterTest, ANoteTintsItsCharactersInItsColour)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    laidOutSample();
    makePainter();
    const DIZIdaPageRef shown = m_pager->getCurrentPage();
    const txt::Range range { shown->rangeInChapter().location + 40, 25 };
    // Marks are set on the page itself before painting, and the painter takes them from there.
    shown->setMarks({},
        { epubLocalNote::initWithChapter(
            *shown->chapter(), range, fnd::Date::now(), std::string("a note"), gfx::Color(1, 0, 0, 0.5)) });
    paint(shown.get());
    const std::vector<QVFrameRef> frames = shown->framesForRange(range);
    ASSERT_FALSE(frames.empty());
    // These rectangles come from the same frames the painter draws, so the test does not depend on
    // where the font puts the characters.
    CGRectPathRef rects = frameRectsForRange(frames.front(), range.location, range.length);
    ASSERT_TRUE(rects);
    int tinted = 0, elsewhere = 0;
    // Red at half alpha over white is about (255, 128, 128), which passes. The dark strokes of
    // glyphs fail on red and the plain background on green and blue, so only tinted ground is
    // counted.
    auto reddish = [](const RGBA& c) { return c[0] > 200 && c[1] < 180 && c[2] < 180; };
    for (int y = 0; y < int(page.height()); ++y)
        for (int x = 0; x < int(page.width()); ++x) {
            // Frame rectangles count from the corner of the text area and bitmap pixels from that
            // of the page, so the text's origin is taken off first.
            const gfx::Point inText(x - text.x(), y - text.y());
            bool inNote = false;
            // Edge pixels are partly covered.
            for (const gfx::Rect& r : rects->rects()) inNote |= r.insetBy(-1, -1).contains(inText);
            if (reddish(bitmap->pixel(x, y))) ++(inNote ? tinted : elsewhere);
        }
    EXPECT_GT(tinted, 100);
    EXPECT_EQ(elsewhere, 0);
}

// Measures the box around all the title's ink and compares it with the band. The title bitmap can
// be larger than the band, so the limits are taken from titleRect and not from the bitmap's size.
TEST_F(PagePainterTest, TheTitleIsCentredInItsBandAndATabletAddsTheChapterBelow)
{
    for (bool tablet : { false, true }) {
        SCOPED_TRACE(tablet);
        ui::TestDriver driver(tablet ? ui::DeviceProfile::pad(1) : ui::DeviceProfile::phone(1));
        laidOutSample();
        makePainter();
        // Copied before emplace(), which destroys the painter it is read from. The new painter
        // differs only in the tablet flag.
        const PagePainter::Style style = painter->style();
        painter.emplace(layout, page.size, text.size, tablet, style);
        auto title = gfx::BitmapContext::create(int(layout.titleTextureWidth), int(layout.titleTextureHeight));
        painter->paintTitle(*title, "The Book", "The Chapter");
        title->writePNG(test::artifact(tablet ? "tablet-title" : "phone-title"));
        // The minima start far too high and the maxima at -1, so the first ink pixel sets all
        // four, and a maxX still at -1 means nothing was drawn.
        int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
        for (int y = 0; y < title->height(); ++y)
            for (int x = 0; x < title->width(); ++x)
                if (test::isInk(title->pixel(x, y), white)) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        ASSERT_GE(maxX, 0);
        // A pixel covers one whole column, hence the 1: ink in columns 10 to 19 spans 10 to 20 and
        // has its middle at 15.
        EXPECT_NEAR((minX + maxX + 1) / 2.0, layout.titleRect.width() / 2, 2);
        // Both lines stay inside the band that the sprite shows (the bitmap's top rows), but for a pixel of a
        // descender's edge.
        EXPECT_GE(minY, title->height() - layout.titleRect.height() - 1);
        if (tablet) {
            // Rows count upwards, so a second line shows as ink below the middle of the band,
            // where a single title line does not reach.
            EXPECT_LT(minY, title->height() - layout.titleRect.height() / 2) << "no second line";
        }
        // The same bitmap is used again, so this also shows that painting a title wipes the one
        // before it.
        painter->paintTitle(*title, "", "");
        bool blank = true;
        for (int y = 0; y < title->height(); ++y)
            for (int x = 0; x < title->width(); ++x) blank &= !test::isInk(title->pixel(x, y), white);
        EXPECT_TRUE(blank);
        test::finishPager(m_pager);
    }
}

// Each row is painted twice, once with the raw names and once with the names as a reader should
// see them, and the two bitmaps have to agree byte for byte. This avoids any reading of glyphs.
// The no-break space counts as white space here as well.
TEST_F(PagePainterTest, TitlesKeptOnSeveralSourceLinesReadAsOneLineOfSingleSpaces)
{
    // Section titles of FB2 books carry their source's line breaks and indentation.
    struct Case {
        const char* label;
        bool tablet;
        const char* bookName;
        const char* chapterName;
        const char* seenBook;
        // Empty where the chapter's name, once its spaces are joined, equals the book's: "War\n
        // and   Peace" becomes "War and Peace", and the second line is left out.
        const char* seenChapter;
    } cases[] = {
        { "tablet, chapter over lines", true, "Test book", "\n  Epigraph. [18/1]\n                Text. [18]\n   ",
            "Test book", "Epigraph. [18/1] Text. [18]" },
        { "tablet, tabs and no-break spaces", true, "Test book", "Part\t\tOne\u00a0\u00a0 Two", "Test book",
            "Part One Two" },
        { "tablet, chapter over lines reads as the book", true, "War and Peace", "War\n        and   Peace",
            "War and Peace", "" },
        { "phone, book over lines", false, "Moby-Dick;\n     or,  The Whale", "Chapter", "Moby-Dick; or, The Whale",
            "Chapter" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ui::TestDriver driver(c.tablet ? ui::DeviceProfile::pad(1) : ui::DeviceProfile::phone(1));
        laidOutSample();
        makePainter();
        const PagePainter::Style style = painter->style();
        painter.emplace(layout, page.size, text.size, c.tablet, style);
        auto title = gfx::BitmapContext::create(int(layout.titleTextureWidth), int(layout.titleTextureHeight));
        auto expected = gfx::BitmapContext::create(int(layout.titleTextureWidth), int(layout.titleTextureHeight));
        painter->paintTitle(*title, c.bookName, c.chapterName);
        painter->paintTitle(*expected, c.seenBook, c.seenChapter);
        title->writePNG(test::artifact(std::string(c.tablet ? "tablet-" : "phone-") + std::to_string(&c - cases)));
        // Compared inside EXPECT_TRUE so that a failure does not print both bitmaps in full.
        EXPECT_TRUE(title->rgbaBytes() == expected->rgbaBytes());
        test::finishPager(m_pager);
    }
}

// A title too wide is shortened to fit, and here not even the shortest form fits. The bitmap still
// has to come out with its white background, not with clipped glyphs or leftover contents.
TEST_F(PagePainterTest, ATitleThatCannotBeCutToItsBandIsNotDrawn)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    laidOutSample();
    makePainter();
    // A page a few pixels wide leaves the title a band narrower than "...".
    const gfx::Rect narrow(0, 0, 6, 460);
    const SheetLayout tiny = SheetLayout::make(narrow, { 1, 35, 4, 375 }, 0, false, 1);
    // Hides the fixture's painter of the same name, so the style is fetched through this->painter.
    // The fixture's own layout is of no use here, being as wide as a phone's page.
    PagePainter painter(tiny, narrow.size, { 4, 375 }, false, this->painter->style());
    auto title = gfx::BitmapContext::create(int(tiny.titleTextureWidth), int(tiny.titleTextureHeight));
    painter.paintTitle(*title, "A rather long title", "");
    for (int y = 0; y < title->height(); ++y)
        for (int x = 0; x < title->width(); ++x) EXPECT_EQ(title->pixel(x, y), white);
}

} // namespace
} // namespace lumentra
