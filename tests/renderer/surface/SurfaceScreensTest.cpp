// The reading surface in a window, for phones and tablets at both scales: what the composed frame shows (the
// page's background, ink only where text, page numbers, titles, buttons and the slider belong, the spine's
// shadow) and that each side shown is its sheet's bitmap, mapped without a shift, a stretch or a wrong mirror.
#include <gtest/gtest.h>

#include "engine/settings/SettingsManager.h"
#include "renderer/support/RendererTestSupport.h"

namespace lumentra {
namespace {

using test::RGBA;

struct Profile {
    const char* name;
    ui::DeviceProfile profile;
};

const Profile kProfiles[] = {
    { "phone1", ui::DeviceProfile::phone(1) },
    { "phone2", ui::DeviceProfile::phone(2) },
    { "phone1-landscape", ui::DeviceProfile::phone(1, ui::InterfaceOrientation::LandscapeLeft) },
    { "pad1-spread", ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft) },
    { "pad2-spread", ui::DeviceProfile::pad(2, ui::InterfaceOrientation::LandscapeRight) },
    { "pad2", ui::DeviceProfile::pad(2) },
};

class SurfaceScreens : public test::RendererTest { };

// Frame pixels of a sheet's page, from a point of the page in pixels with y up.
struct FrameOfSurface {
    const ui::TestDriver& driver;
    double statusBar; // pixels
    double height; // the surface's, pixels

    RGBA at(const EMEAGLPageView& sheet, double x, double y) const
    {
        return driver.pixel(int(sheet.pageRect().x() + x), int(statusBar + height - 1 - y));
    }
};

// The sheets shown, with the side each shows.
std::vector<std::pair<const EMEAGLPageView*, int>> shownSides(const EMEAGLBookView& view)
{
    if (view.mode() == 1) return { { view.leftPage(), 1 }, { view.rightPage(), 0 } };
    return { { view.middlePage(), 0 } };
}

TEST_F(SurfaceScreens, ShowTheBackgroundTextNumbersTitleAndTheSpineShadowWithTheHudHidden)
{
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        ui::TestDriver driver(p.profile);
        test::OpenBook book = test::openBook(test::sampleBookPath());
        // Large enough for both pages of the first spread to hold text, small enough for the page numbers.
        test::ShownSurface shown(driver, book, nullptr, test::ShownSurface::Wait::ForLoading, 20);
        ASSERT_TRUE(shown.ok());
        driver.snapshot(test::artifact(p.name));
        const EMEAGLBookView& view = shown.view();
        const double s = p.profile.scale;
        const FrameOfSurface frame { driver, 20 * s, view.scaledFrameHeight() };
        const RGBA white { 255, 255, 255, 255 };
        EXPECT_TRUE(view.slider().hidden());
        for (auto [sheet, side] : shownSides(view)) {
            const SheetLayout& l = sheet->layout();
            const double w = sheet->pageRect().width(), h = sheet->pageRect().height();
            const gfx::Rect text = sheet->textRect();
            // The spine: x 0 of the right-hand or single page, the far edge of a left-hand one.
            const double spine = side == 0 ? 0 : w - 1;
            EXPECT_LT(frame.at(*sheet, spine, 2 * s)[0], 200);
            EXPECT_EQ(frame.at(*sheet, side == 0 ? w - 1 : 0, 2 * s), white);
            bool textInk = false, numberInk = false, titleInk = false;
            for (double y = 0; y < h; ++y)
                for (double x = 25 * s; x < w - 25 * s; ++x) {
                    if (!test::isInk(frame.at(*sheet, x, y), white)) continue;
                    const gfx::Point point(x, y);
                    if (text.insetBy(-2, -2).contains(point))
                        textInk = true;
                    else if (l.pageNumberRect.insetBy(-2, -2).contains(point))
                        numberInk = true;
                    else if (l.titleRect.insetBy(-2, -2).contains(point))
                        titleInk = true;
                    else
                        ADD_FAILURE() << "ink at " << x << ", " << y << " of side " << side;
                }
            EXPECT_TRUE(textInk);
            EXPECT_TRUE(numberInk);
            EXPECT_TRUE(titleInk);
        }
    }
}

TEST_F(SurfaceScreens, ShowButtonsAndTheSliderWithTheHudShown)
{
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        ui::TestDriver driver(p.profile);
        test::OpenBook book = test::openBook(test::sampleBookPath());
        test::ShownSurface shown(driver, book);
        ASSERT_TRUE(shown.ok());
        EMEAGLBookView& view = shown.view();
        view.setHUDHidden(false);
        driver.runPending();
        driver.snapshot(test::artifact(std::string(p.name) + "-hud"));
        const double s = p.profile.scale;
        const FrameOfSurface frame { driver, 20 * s, view.scaledFrameHeight() };
        const RGBA white { 255, 255, 255, 255 };
        EXPECT_FALSE(view.slider().hidden());
        for (auto [sheet, side] : shownSides(view)) {
            for (EMEAGLButton* button : sheet->buttonsForSide(side)) {
                const gfx::Rect r = button->drawRect();
                int ink = 0;
                for (double y = r.minY(); y < r.maxY(); ++y)
                    for (double x = r.minX(); x < r.maxX(); ++x) ink += test::isInk(frame.at(*sheet, x, y), white);
                EXPECT_GT(ink, r.width() * r.height() / 20) << "a button at " << r.description();
            }
            // No title under the buttons.
            const gfx::Rect& title = sheet->layout().titleRect;
            EXPECT_EQ(frame.at(*sheet, title.midX(), title.midY()), white);
        }
        // The slider's track runs along its centre line, across the surface.
        const gfx::Rect thumb = view.slider().thumbRect();
        const double lineY = 20 * s + view.scaledFrameHeight() - 1 - thumb.midY();
        const double left = view.mode() == 1 ? view.scaledFrameWidth() / 2 : 0;
        int track = 0;
        for (double x = left + view.slider().center().x - view.slider().maxTrackWidth() / 2 + 30 * s;
             x < left + view.slider().center().x + view.slider().maxTrackWidth() / 2 - 30 * s; ++x)
            track += test::isInk(driver.pixel(int(x), int(lineY)), white);
        EXPECT_GT(track, view.slider().maxTrackWidth() / 2);
    }
}

TEST_F(SurfaceScreens, EachShownSideIsItsBitmapWithAntialiasingOff)
{
    SettingsManager::manager().setBlurIsEnable(false);
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        ui::TestDriver driver(p.profile);
        test::OpenBook book = test::openBook(test::sampleBookPath());
        test::ShownSurface shown(driver, book, nullptr, test::ShownSurface::Wait::ForLoading, 20);
        ASSERT_TRUE(shown.ok());
        const EMEAGLBookView& view = shown.view();
        const double s = p.profile.scale;
        const FrameOfSurface frame { driver, 20 * s, view.scaledFrameHeight() };
        const RGBA white { 255, 255, 255, 255 };
        // Not a structured binding: the lambdas below capture these, which clang before 16 cannot do for one.
        for (const auto& shownSide : shownSides(view)) {
            const EMEAGLPageView* sheet = shownSide.first;
            const int side = shownSide.second;
            const gfx::BitmapContext& bitmap = *sheet->context(side);
            const int w = int(sheet->pageRect().width()), h = int(sheet->pageRect().height());
            // The bitmap holds the page at its lower left; a left-hand side is mirrored in it.
            auto bitmapInk
                = [&](int x, int y) { return test::isInk(bitmap.pixel(side == 0 ? x : w - 1 - x, y), white, 96); };
            auto frameInk = [&](int x, int y) { return test::isInk(frame.at(*sheet, x, y), white, 96); };
            auto near = [](auto ink, int x, int y) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (ink(x + dx, y + dy)) return true;
                return false;
            };
            const gfx::Rect& title = sheet->layout().titleRect;
            int compared = 0, missing = 0, extra = 0;
            for (int y = 1; y < h - 1; ++y)
                for (int x = int(25 * s); x < w - int(25 * s); ++x) {
                    if (title.insetBy(-2, -2).contains({ double(x), double(y) })) continue;
                    const bool inBitmap = bitmapInk(x, y), inFrame = frameInk(x, y);
                    compared += inBitmap;
                    if (inBitmap && !near(frameInk, x, y)) ++missing;
                    if (inFrame && !near(bitmapInk, x, y)) ++extra;
                }
            EXPECT_GT(compared, 500);
            EXPECT_EQ(missing, 0) << "side " << side;
            EXPECT_EQ(extra, 0) << "side " << side;
        }
    }
    SettingsManager::manager().setBlurIsEnable(true);
}

} // namespace
} // namespace lumentra
