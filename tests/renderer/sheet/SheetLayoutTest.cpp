// Where a sheet puts its bitmaps, buttons, title and page number, for phones and tablets, both modes and both
// scales.
#include <gtest/gtest.h>

#include "renderer/sheet/SheetLayout.h"
#include "renderer/surface/PageGeometry.h"

namespace lumentra {
namespace {

// Checks the arithmetic that places things on a sheet, with no GL context or book behind it. The
// layout tests build a page rectangle in pixels, points times the scale, and hand it to
// SheetLayout::make with a text rectangle, the mode, a flag set for tablets and the scale. The
// last test leaves the layout aside and checks the table behind pageGeometry. Buttons are
// optional, so expectRect first demands that the rectangle exists, then compares within 1e-9,
// since scaled sums may round differently on each side.
void expectRect(const std::optional<gfx::Rect>& actual, const gfx::Rect& expected)
{
    // A failed ASSERT_TRUE returns from this helper alone: the empty optional is never
    // dereferenced, and the calling test goes on to its next check.
    ASSERT_TRUE(actual);
    EXPECT_NEAR(actual->x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual->y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual->width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual->height(), expected.height(), 1e-9);
}

TEST(SheetBitmaps, SidesRiseToPowersOfTwoAndThePageTakesItsShare)
{
    // Exact powers stay as they are (512, 2048, 1), sides between two powers rise to the next
    // (320.7 to 512, 3 to 4), and a zero side still gets 1.
    struct Case {
        double width, height;
        unsigned w, h;
    } cases[] = { { 768, 1004, 1024, 1024 }, { 512, 460, 512, 512 }, { 320.7, 1, 512, 1 }, { 513, 2048, 1024, 2048 },
        { 0, 3, 1, 4 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SheetLayout l = SheetLayout::make({ 0, 0, c.width, c.height }, { 0, 0, 1, 1 }, 0, false, 1);
        EXPECT_EQ(l.width, c.w);
        EXPECT_EQ(l.height, c.h);
        // The divisor is the bitmap side plus one half: 768 / 1024.5 is about 0.7496, and a page
        // that fills its 512 pixels still ends just short of 1.
        EXPECT_DOUBLE_EQ(l.maxS, c.width / (c.w + 0.5));
        EXPECT_DOUBLE_EQ(l.maxT, c.height / (c.h + 0.5));
    }
}

TEST(SheetButtons, APhoneRowRunsLeftToRightWithAGapByOrientation)
{
    for (double s : { 1.0, 2.0 }) {
        SCOPED_TRACE(s);
        // Portrait: 320 × 460 points; landscape: 480 × 300.
        const gfx::Rect portrait(0, 0, 320 * s, 460 * s), landscape(0, 0, 480 * s, 300 * s);
        SheetLayout p
            = SheetLayout::make(portrait, pageTextRect(portrait.size, ui::UserInterfaceIdiom::Phone, s), 0, false, s);
        // Each button starts after the widths and gaps before it: 43 + 30 makes the 73 of
        // Contents, which with two gaps lies at 112.4 when s is 1.
        const double row = 420 * s, g = 19.7 * s;
        expectRect(p.buttons[size_t(HudButton::Library)], { 43 * s + g, row, 30 * s, 24 * s });
        expectRect(p.buttons[size_t(HudButton::Contents)], { 73 * s + 2 * g, row, 17 * s, 24 * s });
        expectRect(p.buttons[size_t(HudButton::Search)], { 90 * s + 3 * g, row, 30 * s, 24 * s });
        expectRect(p.buttons[size_t(HudButton::Font)], { 120 * s + 4 * g, row, 22 * s, 24 * s });
        expectRect(p.buttons[size_t(HudButton::Brightness)], { 142 * s + 5 * g, row, 24 * s, 24 * s });
        expectRect(p.buttons[size_t(HudButton::Lock)], { 166 * s + 6 * g, row, 16 * s, 24 * s });
        // The bookmark starts 3 points before the row and is 43 long, so it ends exactly at the
        // page's height: 417 + 43 = 460.
        expectRect(p.buttons[size_t(HudButton::Bookmark)], { 20 * s, row - 3 * s, 23 * s, 43 * s });

        SheetLayout l
            = SheetLayout::make(landscape, pageTextRect(landscape.size, ui::UserInterfaceIdiom::Phone, s), 0, false, s);
        expectRect(l.buttons[size_t(HudButton::Library)], { 43 * s + 46.5 * s, 260 * s, 30 * s, 24 * s });
        expectRect(l.buttons[size_t(HudButton::Lock)], { 166 * s + 6 * 46.5 * s, 260 * s, 16 * s, 24 * s });
    }
}

TEST(SheetButtons, ATabletHasNoLockAndPlacesItsRowByMode)
{
    const double s = 2;
    for (int mode : { 0, 1 }) {
        SCOPED_TRACE(mode);
        const gfx::Rect page(0, 0, (mode == 0 ? 768 : 512) * s, 1004 * s);
        const gfx::Rect T = pageTextRect(page.size, ui::UserInterfaceIdiom::Pad, s);
        SheetLayout l = SheetLayout::make(page, T, mode, true, s);
        // Library and Contents are measured from the text's left edge, the other three from its
        // right edge R, so the space between the two groups takes up a change of page width.
        const double row = page.height() - 50 * s, R = T.x() + T.width();
        EXPECT_FALSE(l.buttons[size_t(HudButton::Lock)]);
        expectRect(l.buttons[size_t(HudButton::Library)], { mode == 0 ? T.x() + 69 * s : T.x(), row, 30 * s, 24 * s });
        expectRect(l.buttons[size_t(HudButton::Contents)], { T.x() + (mode == 0 ? 150 : 75) * s, row, 17 * s, 24 * s });
        expectRect(l.buttons[size_t(HudButton::Brightness)], { R - 179 * s, row, 24 * s, 24 * s });
        expectRect(l.buttons[size_t(HudButton::Search)], { R - 109 * s, row, 30 * s, 24 * s });
        expectRect(l.buttons[size_t(HudButton::Font)], { R - 34 * s, row, 22 * s, 24 * s });
        expectRect(
            l.buttons[size_t(HudButton::Bookmark)], { mode == 0 ? T.x() : 30 * s, row - 15 * s, 35 * s, 65 * s });
    }
}

TEST(SheetBands, TheTitleLiesAboveTheTextAndThePageNumberAtTheFoot)
{
    const double s = 2;
    const gfx::Rect page(0, 0, 320 * s, 460 * s);
    SheetLayout l = SheetLayout::make(page, pageTextRect(page.size, ui::UserInterfaceIdiom::Phone, s), 0, false, s);
    // The text's own margin underneath is the 35-point inset; the title band starts that far below the top.
    EXPECT_EQ(l.topMargin, 35 * s);
    EXPECT_EQ(l.leftMargin, 20 * s);
    // The band is centred, (640 - 512) / 2 = 64, and y counts upwards here: 850 + 70 reaches the
    // top at 920.
    EXPECT_EQ(l.titleRect, gfx::Rect(64, 920 - 70, 512, 70));
    EXPECT_EQ(l.titleTextureWidth, 512u);
    EXPECT_EQ(l.titleTextureHeight, 128u);
    EXPECT_DOUBLE_EQ(l.titleMaxT, 70 / 128.5);
    EXPECT_EQ(l.pageNumberRect, gfx::Rect(320 - 200, 16, 400, 30));
}

TEST(PageGeometryTable, EachDeviceAndOrientationGetsItsAreaFrameAndMode)
{
    using ui::InterfaceOrientation;
    using ui::UserInterfaceIdiom;
    struct Case {
        UserInterfaceIdiom idiom;
        InterfaceOrientation orientation;
        bool singlePage;
        gfx::Rect view;
        gfx::Size pager;
        int mode;
    } cases[] = {
        { UserInterfaceIdiom::Phone, InterfaceOrientation::Portrait, false, { 0, 20, 320, 460 }, { 280, 375 }, 0 },
        { UserInterfaceIdiom::Phone, InterfaceOrientation::LandscapeLeft, false, { 0, 20, 480, 300 }, { 440, 215 }, 0 },
        { UserInterfaceIdiom::Pad, InterfaceOrientation::PortraitUpsideDown, false, { 0, 20, 768, 1004 }, { 678, 889 },
            0 },
        { UserInterfaceIdiom::Pad, InterfaceOrientation::LandscapeRight, true, { 0, 20, 1024, 748 }, { 934, 633 }, 0 },
        { UserInterfaceIdiom::Pad, InterfaceOrientation::LandscapeLeft, false, { 0, 20, 1024, 748 }, { 422, 633 }, 1 },
    };
    for (const Case& c : cases) {
        PageGeometry g = pageGeometry(c.idiom, c.orientation, c.singlePage);
        EXPECT_EQ(g.viewFrame, c.view);
        EXPECT_EQ(g.pagerFrame, gfx::Rect({ 0, 0 }, c.pager));
        EXPECT_EQ(g.mode, c.mode);
        EXPECT_EQ(g.doublePages, c.mode == 1);
    }
}

} // namespace
} // namespace lumentra
