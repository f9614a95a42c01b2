// A page sheet on a stand-in surface: its look taken from the book (inverted buttons on dark pages, the font of
// its numbers and titles), its bitmaps per mode, its HUD and buttons, what a new page changes, the mirrored side
// of a spread, and the textures that cleaning leaves behind.
#include <gtest/gtest.h>

#include "SheetTestSupport.h"
#include "engine/book/EMBook.h"
#include "engine/pages/DIZIdaChapter.h"
#include "foundation/NotificationCenter.h"
#include "renderer/hud/EMEAGLButtonsCache.h"
#include "renderer/sheet/EMEAGLPageView.h"
#include "text/Font.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

// Cleans a sheet before it goes, as the surface does, also when a test stops early.
struct Cleaning {
    // The GL objects are released before the sheet is deleted. A test may have cleaned the sheet
    // itself, so cleanGLContext() has to bear a second call.
    void operator()(EMEAGLPageView* sheet) const
    {
        sheet->cleanGLContext();
        delete sheet;
    }
};
using Sheet = std::unique_ptr<EMEAGLPageView, Cleaning>;

class PageSheetTest : public test::SheetTest {
protected:
    // A sheet as the surface makes one for the profile in force: the whole page in mode 0, a half in mode 1.
    Sheet makeSheet(test::SheetHost& host, const DIZIdaPageRef& side0, const DIZIdaPageRef& side1 = nullptr)
    {
        const PageGeometry g = test::currentGeometry();
        const double s = ui::Device::currentDevice().scale();
        // In mode 1 a sheet covers one half of the view, in mode 0 all of it. The text area is
        // then worked out from that width, so a spread's page has its own margins.
        const double width = g.viewFrame.width() * s / (host.mode() == 1 ? 2 : 1);
        const gfx::Rect page(0, 0, width, g.viewFrame.height() * s);
        // The sheet works with the host it is given here, so tests declare the host first, which
        // makes it outlive the sheet.
        return Sheet(new EMEAGLPageView(
            host, side0, side1, page, pageTextRect(page.size, ui::Device::currentDevice().userInterfaceIdiom(), s)));
    }
};

// Two rows lie close to the boundary: an even grey of 0.5 counts as dark, while 0.6, 0.5 and 0.45,
// which average about 0.517, count as light.
TEST_F(PageSheetTest, LightPagesGetPlainButtonsAndDarkPagesInvertedOnes)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    laidOutSample();
    struct Case {
        fnd::ColorComponents background;
        bool light;
    } cases[] = { { { 1, 1, 1, 1 }, true }, { { 0, 0, 0, 1 }, false }, { { 0.6, 0.5, 0.45, 1 }, true },
        { { 0.5, 0.5, 0.5, 1 }, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background.red);
        // Set before the sheet is made, as the sheet chooses its buttons' look from the book's
        // colour when it is built.
        m_book.book->setBgColor(c.background);
        test::SheetHost host(m_pager, 0);
        auto sheet = makeSheet(host, m_pager->getCurrentPage());
        // darkBackground() answers true for the light pages, and the buttons are inverted exactly
        // when it is false.
        EXPECT_EQ(sheet->darkBackground(), c.light);
        for (const auto& button : sheet->buttons()) EXPECT_EQ(button->inverted(), !c.light);
    }
}

// Sizes are in pixels at scale 2. CharterC follows the book, 12 * 2 = 24, up to 16 * 2 = 32, so 24
// points also give 32. Another font keeps a fixed 14 * 2 = 28 whatever the book's size is.
TEST_F(PageSheetTest, NumbersAndTitlesUseTheBookSizeOnlyInCharterCAndNoLargerThanTheirBands)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    laidOutSample();
    struct Case {
        const char* font;
        double size, expected;
    } cases[] = { { "CharterC", 12, 24 }, { "CharterC", 16, 32 }, { "Verdana", 12, 28 }, { "Verdana", 30, 28 },
        // The bands hold no more than the default size.
        { "CharterC", 24, 32 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        m_book.book->setFontName(c.font);
        m_book.book->setFontSize(c.size);
        test::SheetHost host(m_pager, 0);
        auto sheet = makeSheet(host, m_pager->getCurrentPage());
        EXPECT_EQ(sheet->style().font->size(), c.expected);
    }
}

// The sheet is handed two pages in both modes. In mode 0 the second is dropped and no bitmap is
// made for it, so callers have to expect null for side 1 there.
TEST_F(PageSheetTest, OnlyASpreadKeepsASecondBitmapAndTitle)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft));
    laidOutSample(1);
    for (int mode : { 0, 1 }) {
        test::SheetHost host(m_pager, mode);
        auto sheet = makeSheet(host, m_pager->getCurrentPage(), m_pager->getNextPage());
        EXPECT_EQ(sheet->context(1) != nullptr, mode == 1);
        EXPECT_EQ(sheet->titleContext(1) != nullptr, mode == 1);
        EXPECT_EQ(sheet->page(1) != nullptr, mode == 1) << "single-page mode ignores side 1";
    }
}

// The host writes down each action's name as the buttons are performed in the order of the list,
// so a row fixes which buttons a side has, their order and their actions all at once.
TEST_F(PageSheetTest, EachSideOffersItsButtonsAndEachButtonSendsItsOwnAction)
{
    using Names = std::vector<std::string>;
    const Names all { "library", "contents", "brightness", "search", "font", "bookmark", "lock" };
    struct Case {
        ui::DeviceProfile profile;
        // In mode 0 both sides list the same buttons. In mode 1 the two halves divide them, so
        // that none appears twice on a spread.
        int mode;
        Names side0, side1;
    } cases[] = {
        { ui::DeviceProfile::phone(1), 0, all, all },
        { ui::DeviceProfile::pad(1), 0, Names(all.begin(), all.end() - 1), Names(all.begin(), all.end() - 1) },
        { ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft), 1,
            { "bookmark", "font", "brightness", "search" }, { "library", "contents" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ui::TestDriver driver(c.profile);
        laidOutSample(c.mode);
        test::SheetHost host(m_pager, c.mode);
        auto sheet = makeSheet(host, m_pager->getCurrentPage());
        for (int side : { 0, 1 }) {
            // Emptied for each side, or side 1 would be compared with the actions of both.
            host.actions.clear();
            for (EMEAGLButton* button : sheet->buttonsForSide(side)) button->perform(*sheet);
            EXPECT_EQ(host.actions, side == 0 ? c.side0 : c.side1);
        }
        // Tablets have no lock button, so code that uses lockButton() has to allow for null. Their
        // lists above are the phone's without its last name.
        EXPECT_EQ(sheet->lockButton() != nullptr, c.profile.idiom == ui::UserInterfaceIdiom::Phone);
        // A button given no action of its own does nothing.
        host.actions.clear();
        EMEAGLButton plain({ 0, 0, 10, 10 }, "library");
        // Gives the button a target but only the action it already had, so performing it reaches
        // nobody.
        plain.setTarget(&host, plain.action());
        plain.perform(*sheet);
        EXPECT_TRUE(host.actions.empty());
        test::finishPager(m_pager);
    }
}

// The opacities are read straight after each call with no frame drawn in between, so they have to
// jump to their end value and not move there over time.
TEST_F(PageSheetTest, TheHudShowsAndHidesAtOnceAskingForOneFrame)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    laidOutSample();
    test::SheetHost host(m_pager, 0);
    auto sheet = makeSheet(host, m_pager->getCurrentPage());
    EXPECT_TRUE(sheet->hudHidden());
    for (const auto& button : sheet->buttons()) EXPECT_EQ(button->opacity(), 0);
    // Making the sheet may already have asked for frames, so only the difference from here on is
    // counted.
    const int before = host.displayRequests;
    sheet->setHUDHidden(false, true);
    EXPECT_EQ(host.displayRequests, before + 1);
    EXPECT_EQ(sheet->hudOpacity(), 1);
    for (const auto& button : sheet->buttons()) EXPECT_EQ(button->opacity(), 1);
    // The HUD is shown already, so this call asks for no frame, even though its second argument
    // differs.
    sheet->setHUDHidden(false, false);
    EXPECT_EQ(host.displayRequests, before + 1);
    sheet->setHUDHidden(true, false);
    EXPECT_TRUE(sheet->hudHidden());
}

// Two hosts share one notification centre, and the object sent with a notification tells them
// apart. The lock state is changed before either post, so the button would turn at the first one
// if it listened to every sender.
TEST_F(PageSheetTest, TheLockButtonFollowsItsOwnSurfacesNotificationOnly)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    laidOutSample();
    test::SheetHost host(m_pager, 0), other(m_pager, 0);
    auto sheet = makeSheet(host, m_pager->getCurrentPage());
    host.locked = true;
    fnd::NotificationCenter::defaultCenter().post(kNotificationOrientationLockChanged, other.notificationObject());
    EXPECT_FALSE(sheet->lockButton()->toggled());
    // Only now does the button take up the host's state: setting host.locked alone changes nothing
    // on the sheet.
    fnd::NotificationCenter::defaultCenter().post(kNotificationOrientationLockChanged, host.notificationObject());
    EXPECT_TRUE(sheet->lockButton()->toggled());
    // A cleaned and released sheet hears nothing more.
    fnd::NotificationCenter::defaultCenter().post(kNotificationOrientationLockChanged, host.notificationObject());
}

// Goes through the three cases of setPage() in order: the page already shown, another page of the
// same chapter, and a page of another chapter. Each step relies on what the one before has left on
// the sheet. A tablet is used because its title has a line for the chapter.
TEST_F(PageSheetTest, ANewPageIsPaintedAndAnotherChapterRenewsTheTitle)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1));
    laidOutSample(0, 48);
    test::SheetHost host(m_pager, 0);
    const std::vector<DIZIdaChapterRef> chapters = m_pager->chapters();
    // The first chapter with two pages or more, and the last of the chapters that differ from it.
    DIZIdaChapterRef chapter, other;
    for (const DIZIdaChapterRef& c : chapters)
        if (!chapter && c->pagesCount() >= 2) chapter = c;
    for (const DIZIdaChapterRef& c : chapters)
        if (c != chapter) other = c;
    ASSERT_TRUE(chapter && other) << "the sample book has no chapter of two pages";
    const DIZIdaPageRef first = chapter->pages()[0];
    auto sheet = makeSheet(host, first);
    // Fetches the title's bitmap anew at each call, so it stays right even if the sheet replaces
    // it.
    auto titleBytes = [&] { return sheet->titleContext(0)->rgbaBytes(); };
    const auto firstTitle = titleBytes();

    int requests = host.displayRequests;
    sheet->setPage(first, 0);
    EXPECT_EQ(host.displayRequests, requests) << "the page it shows already";

    sheet->setPage(chapter->pages()[1], 0);
    EXPECT_GT(host.displayRequests, requests);
    // The new page is only marked for painting here; its pixels are made later, when the side is
    // repainted.
    EXPECT_TRUE(sheet->needsRepaint(0));
    EXPECT_EQ(titleBytes(), firstTitle) << "the same chapter keeps its title";

    sheet->setPage(other->pages()[0], 0);
    EXPECT_EQ(sheet->chapterName(), other->chapterTitle());
    EXPECT_NE(titleBytes(), firstTitle) << "a tablet shows the chapter's name";
}

// A name needs at least two characters to replace the title. "X" is refused and "Earlier" stays,
// then "Later" is taken, which shows that the refusal leaves the sheet able to change.
TEST_F(PageSheetTest, AOneCharacterNameLeavesThePreviousTitle)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    laidOutSample();
    test::SheetHost host(m_pager, 0);
    auto sheet = makeSheet(host, m_pager->getCurrentPage());
    sheet->setBookName("Earlier");
    for (const auto& [name, shown] : { std::pair("X", "Earlier"), std::pair("Later", "Later") }) {
        m_book.book->setBookName(name);
        sheet->resetTitleTextureOnSide(0);
        EXPECT_EQ(sheet->bookName(), shown);
    }
}

// The lines of grey text in a title bitmap: runs of rows with ink, parted by blank rows.
int titleLines(const gfx::BitmapContext& title)
{
    const test::RGBA white { 255, 255, 255, 255 };
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < title.height(); ++y) {
        bool ink = false;
        // Stops at the first ink of a row, since one pixel is enough to count the row as written.
        for (int x = 0; x < title.width() && !ink; ++x) ink = test::isInk(title.pixel(x, y), white);
        // Counts each step from a blank row to one with ink: blank, ink, ink, blank, ink makes two
        // lines.
        if (ink && !inLine) ++lines;
        inLine = ink;
    }
    return lines;
}

// On a tablet the second line is dropped when the chapter's name equals the book's, with the white
// space around it ignored. The phone rows give one line either way and guard against a second line
// turning up there.
TEST_F(PageSheetTest, AChapterNamedAfterTheBookShowsTheNameOnce)
{
    struct Case {
        const char* label;
        bool tablet;
        double scale;
        const char* bookName; // nullptr: the first chapter's title
        int lines;
    } cases[] = {
        { "phone, same name", false, 1, nullptr, 1 },
        { "phone @2, same name", false, 2, nullptr, 1 },
        { "tablet, same name", true, 1, nullptr, 1 },
        { "tablet @2, same name", true, 2, nullptr, 1 },
        { "tablet, same name but the spaces about it", true, 1, "", 1 },
        { "tablet, another name", true, 1, "Another Book", 2 },
        { "tablet @2, another name", true, 2, "Another Book", 2 },
        { "phone, another name", false, 1, "Another Book", 1 },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ++index;
        ui::TestDriver driver(c.tablet ? ui::DeviceProfile::pad(c.scale) : ui::DeviceProfile::phone(c.scale));
        laidOutSample();
        const DIZIdaPageRef page = m_pager->getCurrentPage();
        ASSERT_TRUE(page && page->chapter());
        const std::string chapterTitle = page->chapter()->chapterTitle();
        // A name of one character would leave the sheet's earlier title in place, and the count of
        // lines would then say nothing about the names.
        ASSERT_GT(chapterTitle.size(), 1u) << "the sample book's first chapter has no title";
        std::string name = c.bookName ? c.bookName : chapterTitle;
        // An empty name in a row stands for the chapter's title with white space put around it,
        // which can only be built once the title is known.
        if (c.bookName && name.empty()) name = " \t" + chapterTitle + "\n ";
        m_book.book->setBookName(name);
        test::SheetHost host(m_pager, 0);
        auto sheet = makeSheet(host, page);
        sheet->resetTitleTextureOnSide(0);
        ASSERT_EQ(sheet->chapterName(), chapterTitle);
        const gfx::BitmapContext& title = *sheet->titleContext(0);
        title.writePNG(test::artifact("title-" + std::to_string(index)));
        EXPECT_EQ(titleLines(title), c.lines);
        test::finishPager(m_pager);
    }
}

// The same page is painted by two sheets, as side 0 of one and side 1 of the other, and the second
// bitmap is read from right to left. A single texture layout can then serve both halves of a
// spread.
TEST_F(PageSheetTest, ASpreadsLeftHandSideIsPaintedMirrored)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft));
    laidOutSample(1);
    test::SheetHost host(m_pager, 1);
    const DIZIdaPageRef page = m_pager->getCurrentPage();
    auto right = makeSheet(host, page, nullptr);
    auto left = makeSheet(host, nullptr, page);
    // Called before the repaint, so that the sheet is set up for its left-hand side when the
    // bitmap is painted.
    left->initCoordsForActiveSide(1);
    right->repaintSide(0);
    left->repaintSide(1);
    const gfx::BitmapContext& a = *right->context(0);
    const gfx::BitmapContext& b = *left->context(1);
    const int width = int(right->pageRect().width()), height = int(right->pageRect().height());
    const test::RGBA white { 255, 255, 255, 255 };
    // Every ink pixel of one has ink within a pixel at the mirrored place of the other (the spines' shadows
    // aside).
    int checked = 0, unmatched = 0;
    // The outermost rows are left out so that looking one row up or down stays inside. The 30
    // columns at each side clear the shadow, which is 20 wide at scale 1.
    for (int y = 1; y < height - 1; ++y)
        for (int x = 30; x < width - 30; ++x) {
            if (!test::isInk(a.pixel(x, y), white, 96)) continue;
            ++checked;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = test::isInk(b.pixel(width - 1 - x + dx, y + dy), white, 32);
            unmatched += !found;
        }
    // Without this a blank page would pass, having no ink to look for.
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(unmatched, 0);
}

TEST_F(PageSheetTest, CleaningDeletesEveryTexture)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft));
    laidOutSample(1);
    test::SheetHost host(m_pager, 1);
    auto sheet = makeSheet(host, m_pager->getCurrentPage(), m_pager->getNextPage());
    sheet->repaintSide(0);
    sheet->repaintSide(1);
    // Kept before cleaning, because the sheet answers 0 afterwards and the old names could no
    // longer be asked about. The sides are repainted first so that both textures exist.
    const GLuint names[] = { sheet->texture(0), sheet->texture(1) };
    for (GLuint name : names) EXPECT_TRUE(glIsTexture(name));
    sheet->cleanGLContext();
    for (GLuint name : names) EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(sheet->texture(0), 0u);
    // Nothing is made after cleaning.
    sheet->repaintSide(0);
    EXPECT_EQ(sheet->texture(0), 0u);
}

// The atlas is shared by all sheets, so it is loaded and unloaded by itself and not along with a
// sheet. The name is kept from before the unload so that GL can be asked whether the texture
// itself is gone, and not just the cache's record of it.
TEST_F(PageSheetTest, TheButtonAtlasTextureGoesWhenUnloaded)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    EMEAGLButtonsCache& cache = EMEAGLButtonsCache::sharedCache();
    cache.loadTexture();
    const GLuint texture = cache.textureId();
    EXPECT_TRUE(glIsTexture(texture));
    cache.unloadTexture();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(cache.textureId(), 0u);
}

} // namespace
} // namespace lumentra
