// The window composites its view tree into one frame: frames nested in frames, bounds origins, hidden views,
// clipping, alpha (a view fades with its subviews as one picture), order, and the status bar on top.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Colours.h"

#include "foundation/PixelPasses.h"
#include "graphics/BitmapContext.h"
#include "ui/core/Layer.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/View.h"

using namespace lumentra;
using ui::View;

namespace {

using namespace lumentra::test::colours;

// Passing nullopt makes a view with no background, used below for plain containers.
std::shared_ptr<View> box(const gfx::Rect& frame, std::optional<gfx::Color> color)
{
    auto view = std::make_shared<View>(frame);
    view->setBackgroundColor(color);
    return view;
}

// Allows each channel, alpha included, to be off by one. Half of 255 is 127.5, so a blend may come
// out as 127 or 128 depending on rounding, and both match an expected 128.
bool near(const Rgba& a, const Rgba& b)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 1) return false;
    return true;
}

std::string describe(const Rgba& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", "
        + std::to_string(c[3]) + ")";
}

// Many of the points end in .5, which keeps them half a point inside the edge they test: 59.5 is
// still in a view that ends at 60, and 60.5 is just past it.
struct Probe {
    gfx::Point point; // window points
    Rgba expected;
};

// The tree is built by a function, not stored, because each scene is set up anew in a new window
// for each device profile.
struct Scene {
    const char* name;
    std::function<void(View& window)> build;
    std::vector<Probe> probes;
};

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all = {
        { "nested frames add up",
            [](View& w) {
                // The inner view's origin adds to the outer one's: (10 + 20, 30 + 20) puts it at
                // (30, 50), reaching to (60, 80). So 59.5 across is blue and 60.5 red, while 110.5
                // lies outside the outer view as well.
                auto outer = box({ 10, 30, 100, 100 }, gfx::Color::redColor());
                auto inner = box({ 20, 20, 30, 30 }, gfx::Color::blueColor());
                outer->addSubview(inner);
                w.addSubview(outer);
            },
            { { { 30.5, 50.5 }, kBlue }, { { 59.5, 79.5 }, kBlue }, { { 29.5, 49.5 }, kRed }, { { 60.5, 80.5 }, kRed },
                { { 109.5, 129.5 }, kRed }, { { 110.5, 130.5 }, kBlack } } },
        { "a bounds origin shifts the subviews but not the view itself",
            [](View& w) {
                auto scroller = box({ 10, 30, 100, 100 }, gfx::Color::redColor());
                // A subview lands at the frame's origin plus its own, less the bounds origin: 10 +
                // 20 - 20 = 10 across and 30 + 40 - 40 = 30 down, the scroller's top left corner.
                // The red background still fills the whole frame.
                scroller->setBounds({ 20, 40, 100, 100 });
                scroller->addSubview(box({ 20, 40, 10, 10 }, gfx::Color::blueColor()));
                w.addSubview(scroller);
            },
            { { { 10.5, 30.5 }, kBlue }, { { 19.5, 39.5 }, kBlue }, { { 20.5, 40.5 }, kRed },
                { { 109.5, 129.5 }, kRed } } },
        { "a hidden view hides its subviews; a hidden subview alone goes",
            [](View& w) {
                auto hidden = box({ 10, 30, 50, 50 }, gfx::Color::redColor());
                hidden->addSubview(box({ 0, 0, 10, 10 }, gfx::Color::blueColor()));
                hidden->setHidden(true);
                w.addSubview(hidden);
                auto shown = box({ 100, 30, 50, 50 }, gfx::Color::redColor());
                auto gone = box({ 0, 0, 10, 10 }, gfx::Color::blueColor());
                gone->setHidden(true);
                shown->addSubview(gone);
                w.addSubview(shown);
            },
            { { { 10.5, 30.5 }, kBlack }, { { 30.5, 50.5 }, kBlack }, { { 100.5, 30.5 }, kRed } } },
        { "clipping cuts subviews at the bounds; without it they reach out",
            [](View& w) {
                // The blue box spans 50 to 90 across in the window and its parent ends at 60, so
                // the probe at 70.5 tells clipping from reaching out. The second pair is the same,
                // 100 points lower and without clipping.
                auto clipping = box({ 10, 30, 50, 50 }, gfx::Color::redColor());
                clipping->setClipsToBounds(true);
                clipping->addSubview(box({ 40, 10, 40, 20 }, gfx::Color::blueColor()));
                w.addSubview(clipping);
                auto open = box({ 10, 130, 50, 50 }, gfx::Color::redColor());
                open->addSubview(box({ 40, 10, 40, 20 }, gfx::Color::blueColor()));
                w.addSubview(open);
            },
            { { { 55.5, 45.5 }, kBlue }, { { 70.5, 45.5 }, kBlack }, { { 55.5, 145.5 }, kBlue },
                { { 70.5, 145.5 }, kBlue } } },
        { "alpha blends with what lies beneath",
            [](View& w) {
                // A white ground makes the fades measurable. Half-strength red over it leaves
                // green and blue at about 128, whether the half comes from the view's alpha or
                // from its colour; with both, a quarter of red remains and they stay at 255 ×
                // 0.75, about 191.
                w.addSubview(box({ 0, 20, 320, 200 }, gfx::Color::whiteColor()));
                auto faded = box({ 10, 30, 50, 50 }, gfx::Color::redColor());
                faded->setAlpha(0.5);
                w.addSubview(faded);
                auto invisible = box({ 100, 30, 50, 50 }, gfx::Color::redColor());
                invisible->setAlpha(0);
                w.addSubview(invisible);
                w.addSubview(box({ 200, 30, 50, 50 }, gfx::Color::redColor().withAlpha(0.5)));
                auto both = box({ 260, 30, 50, 50 }, gfx::Color::redColor().withAlpha(0.5));
                both->setAlpha(0.5);
                w.addSubview(both);
            },
            { { { 20.5, 40.5 }, { 255, 128, 128, 255 } }, { { 110.5, 40.5 }, kWhite },
                { { 210.5, 40.5 }, { 255, 128, 128, 255 } }, { { 270.5, 40.5 }, { 255, 191, 191, 255 } } } },
        { "alpha fades a view and its subviews as one picture",
            [](View& w) {
                w.addSubview(box({ 0, 20, 320, 200 }, gfx::Color::whiteColor()));
                // The probe at (50.5, 70.5) is where the two boxes overlap. Faded as one picture,
                // it shows half blue over white: (128, 128, 255). Were each box faded by itself,
                // the red behind would come through and give about (128, 64, 191).
                auto group = box({ 10, 30, 100, 100 }, std::nullopt);
                group->setAlpha(0.5);
                group->addSubview(box({ 0, 0, 60, 60 }, gfx::Color::redColor()));
                group->addSubview(box({ 30, 30, 60, 60 }, gfx::Color::blueColor()));
                w.addSubview(group);
            },
            // Where the two overlap only the front one shows through the fade.
            { { { 15.5, 35.5 }, { 255, 128, 128, 255 } }, { { 50.5, 70.5 }, { 128, 128, 255, 255 } } } },
        { "later subviews lie on top; adding again brings a subview to the front",
            [](View& w) {
                auto red = box({ 10, 30, 50, 50 }, gfx::Color::redColor());
                auto blue = box({ 30, 30, 50, 50 }, gfx::Color::blueColor());
                w.addSubview(red);
                w.addSubview(blue);
                // Adding red a second time moves it from behind blue to the front, so the strip
                // they share, from 30 to 60 across, turns red.
                w.addSubview(red);
            },
            { { { 40.5, 40.5 }, kRed }, { { 70.5, 40.5 }, kBlue } } },
        { "the status bar covers the top 20 points",
            [](View& w) {
                // The view starts at the window's top, yet its first 20 points stay black. This is
                // why the other scenes place their views at y = 20 or lower.
                w.addSubview(box({ 0, 0, 320, 60 }, gfx::Color::redColor()));
            },
            { { { 1.5, 1.5 }, kBlack }, { { 1.5, 19.5 }, kBlack }, { { 1.5, 20.5 }, kRed },
                { { 318.5, 20.5 }, kRed } } },
    };
    return all;
}

// Runs the scenes once for each profile listed below. The probes are given in window points, so
// the same list serves both scales.
class Compositing : public ::testing::TestWithParam<ui::DeviceProfile> { };

} // namespace

TEST_P(Compositing, ScenesShowAsTheirTreesSay)
{
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        // A new driver for each scene, so that no view of the scene before is left in the window.
        ui::TestDriver driver(GetParam());
        scene.build(driver.window());
        driver.runPending();
        for (const Probe& probe : scene.probes) {
            const Rgba seen = driver.pixelAt(probe.point);
            EXPECT_TRUE(near(seen, probe.expected))
                << "at (" << probe.point.x << ", " << probe.point.y << "): " << describe(seen) << " instead of "
                << describe(probe.expected);
        }
    }
}

// The naming function yields Phone1x, Phone2x and Pad2x. The names must be unique within the suite
// and hold no punctuation, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Profiles, Compositing,
    ::testing::Values(ui::DeviceProfile::phone(1), ui::DeviceProfile::phone(2), ui::DeviceProfile::pad(2)),
    [](const ::testing::TestParamInfo<ui::DeviceProfile>& info) {
        return std::string(info.param.idiom == ui::UserInterfaceIdiom::Pad ? "Pad" : "Phone")
            + std::to_string(int(info.param.scale)) + "x";
    });

TEST(CompositingChanges, AMovedViewLeavesNothingBehind)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    auto view = box({ 10, 30, 40, 40 }, gfx::Color::redColor());
    driver.window().addSubview(view);
    driver.runPending();
    // Makes sure that the view was really drawn here; otherwise the black expected after the move
    // would prove nothing.
    ASSERT_EQ(driver.pixelAt({ 20, 40 }), kRed);

    view->setFrame({ 200, 300, 40, 40 });
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 20, 40 }), kBlack);
    EXPECT_EQ(driver.pixelAt({ 210, 310 }), kRed);

    // The same for a view that goes with its parent, or is hidden or removed.
    auto parent = box({ 0, 100, 100, 100 }, std::nullopt);
    // The blue box lies outside its 100-point parent, at 150 to 170 across in the window. When the
    // parent moves, the area to redraw must include subviews that stick out; the parent's old and
    // new frames alone would leave the old blue box standing.
    parent->addSubview(box({ 150, 0, 20, 20 }, gfx::Color::blueColor()));
    driver.window().addSubview(parent);
    driver.runPending();
    ASSERT_EQ(driver.pixelAt({ 160, 110 }), kBlue);
    parent->setFrame({ 0, 150, 100, 100 });
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 160, 110 }), kBlack);
    EXPECT_EQ(driver.pixelAt({ 160, 160 }), kBlue);
    parent->setHidden(true);
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 160, 160 }), kBlack);
    view->removeFromSuperview();
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 210, 310 }), kBlack);
}

// Tells a fresh composite from a kept one by making the bitmap and the screen disagree: the bitmap
// turns blue while the window still shows red, so an area that was redone too early gives itself
// away.
TEST(CompositingChanges, OnlyWhatChangedIsCompositedAgain)
{
    ui::TestDriver driver;
    auto still = std::make_shared<View>(gfx::Rect { 10, 30, 40, 40 });
    auto other = box({ 100, 30, 40, 40 }, gfx::Color::redColor());
    driver.window().addSubview(still);
    driver.window().addSubview(other);
    driver.runPending();
    auto bitmap = gfx::BitmapContext::create(40, 40);
    bitmap->setFillColor(gfx::Color::redColor());
    bitmap->fillRect({ 0, 0, 40, 40 });
    // Handing over new contents counts as a change by itself, so the next run shows them. The
    // layer now owns the bitmap, which is why the test reaches it through contents() from here on.
    still->layer().setContents(std::move(bitmap));
    driver.runPending();
    ASSERT_EQ(driver.pixelAt({ 20, 40 }), kRed);
    // Taken once the red contents are on screen; an equal serial later means that no new frame has
    // been composited.
    const uint64_t serial = driver.window().frameSerial();

    // Pixels changed behind the window's back are not seen until the layer says so...
    still->layer().contents()->setFillColor(gfx::Color::blueColor());
    still->layer().contents()->fillRect({ 0, 0, 40, 40 });
    driver.runPending();
    EXPECT_EQ(driver.window().frameSerial(), serial) << "nothing changed, nothing composited";
    // A change elsewhere makes the window composite again. The two views do not touch (10 to 50
    // and 100 to 140 across), so the first must keep its red; blue there would mean that more than
    // the changed area was redone.
    other->setBackgroundColor(gfx::Color::greenColor());
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 110, 40 }), (Rgba { 0, 255, 0, 255 }));
    EXPECT_EQ(driver.pixelAt({ 20, 40 }), kRed) << "an area nobody touched was composited again";

    // ...and then they are.
    still->layer().contentsChanged();
    // Repeats the call that left the pixels alone before; the difference is that the layer has now
    // reported its change.
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 20, 40 }), kBlue);
}

namespace {

// A scene put over a red underlay at kArea (window points); the underlay then goes, and the window composites
// the area again.
constexpr gfx::Rect kArea { 40, 60, 100, 80 };

// A view showing the contents it is given, as a GL view does: the display cycle draws nothing over them.
class ContentsView : public View {
public:
    ContentsView(const gfx::Rect& frame, std::unique_ptr<gfx::BitmapContext> contents)
        : View(frame)
    {
        layer().setContents(std::move(contents));
    }

protected:
    void displayLayer(ui::Layer&) override { }
};

// The opaque flag chooses the kind of bitmap, and the colour is filled in afterwards, so whether
// the contents count as opaque is settled by how the bitmap was made.
std::unique_ptr<gfx::BitmapContext> filledBitmap(int width, int height, const gfx::Color& color, bool opaque)
{
    auto bitmap = opaque ? gfx::BitmapContext::createOpaque(width, height) : gfx::BitmapContext::create(width, height);
    bitmap->setFillColor(color);
    bitmap->fillRect({ 0, 0, double(width), double(height) });
    return bitmap;
}

// Each scene says whether it hides the area completely, which decides what the test expects of the
// fill count. The probe then checks the pixels, so a wrongly skipped fill shows up in both.
struct OverScene {
    const char* name;
    std::function<void(View& window)> build;
    // Whether the scene paints the whole area opaquely, so that nothing needs to lie beneath it.
    bool covers;
    // A point of the area, and what it shows once the underlay has gone.
    Probe probe;
};

const std::vector<OverScene>& overScenes()
{
    static const std::vector<OverScene> all = {
        { "an opaque background", [](View& w) { w.addSubview(box(kArea, gfx::Color::blueColor())); }, true,
            { { 41, 61 }, kBlue } },
        { "opaque contents",
            [](View& w) {
                // The bitmap's 200 by 160 pixels match the 100 by 80 point area at scale 2; at
                // scale 1 the same bitmap is scaled down into it.
                w.addSubview(
                    std::make_shared<ContentsView>(kArea, filledBitmap(200, 160, gfx::Color::blueColor(), true)));
            },
            true, { { 41, 61 }, kBlue } },
        { "a subview of a shifted container reaching over the area",
            [](View& w) {
                auto container = box({ 0, 20, 320, 300 }, std::nullopt);
                // The shifted bounds put the blue box at 0 + 30 - 10 = 20 across and 20 + 40 - 10
                // = 50 down, reaching to (160, 150). That covers the area, which runs from (40,
                // 60) to (140, 140), and the probe sits near its far corner.
                container->setBounds({ 10, 10, 320, 300 });
                container->addSubview(box({ 30, 40, 140, 100 }, gfx::Color::blueColor()));
                w.addSubview(container);
            },
            true, { { 139, 139 }, kBlue } },
        { "a background that lets through", [](View& w) { w.addSubview(box(kArea, gfx::Color(0, 0, 1, 0.5))); }, false,
            { { 41, 61 }, { 0, 0, 128, 255 } } },
        { "rounded corners",
            [](View& w) {
                auto view = box(kArea, gfx::Color::blueColor());
                // The rounding cuts the corners out of an otherwise opaque view, so black must
                // show at (40.5, 60.5).
                view->layer().setCornerRadius(20);
                w.addSubview(view);
            },
            false, { { 40.5, 60.5 }, kBlack } },
        { "a faded view",
            [](View& w) {
                auto view = box(kArea, gfx::Color::blueColor());
                // The background is opaque but the view is not: half blue over black gives 128.
                view->setAlpha(0.5);
                w.addSubview(view);
            },
            false, { { 41, 61 }, { 0, 0, 128, 255 } } },
        { "contents that are not opaque",
            [](View& w) {
                // The colour has an alpha of 0, so these contents fill the area without hiding
                // anything, and the black beneath shows.
                w.addSubview(
                    std::make_shared<ContentsView>(kArea, filledBitmap(200, 160, gfx::Color(0, 0, 1, 0), false)));
            },
            false, { { 41, 61 }, kBlack } },
        { "a view shrunk by its transform",
            [](View& w) {
                auto view = box(kArea, gfx::Color::blueColor());
                // Scaling works about the view's centre, (90, 100), so the view shrinks to 65 to
                // 115 across and 80 to 120 down, and the probe near the area's corner falls
                // outside it. The unscaled frame would wrongly suggest that the area is covered.
                view->setTransform(gfx::AffineTransform::makeScale(0.5, 0.5));
                w.addSubview(view);
            },
            false, { { 41, 61 }, kBlack } },
        { "a hidden view",
            [](View& w) {
                auto view = box(kArea, gfx::Color::blueColor());
                view->setHidden(true);
                w.addSubview(view);
            },
            false, { { 41, 61 }, kBlack } },
        { "a subview cut by a smaller clipping parent",
            [](View& w) {
                // The blue box is as large as the area, but its parent clips it at x = 90, so the
                // right part stays bare.
                auto parent = box({ 40, 60, 50, 80 }, std::nullopt);
                parent->setClipsToBounds(true);
                parent->addSubview(box({ 0, 0, 100, 80 }, gfx::Color::blueColor()));
                w.addSubview(parent);
            },
            false, { { 139, 139 }, kBlack } },
        { "a view short of the area's edge",
            [](View& w) {
                // One point too narrow: the view ends at x = 139 and the area at 140. The probe at
                // 139.5 lies in the strip left over, so a nearly covered area must still be
                // filled.
                w.addSubview(box({ 40, 60, 99, 80 }, gfx::Color::blueColor()));
            },
            false, { { 139.5, 139 }, kBlack } },
    };
    return all;
}

} // namespace

// The window fills a damaged area with black before it composites, unless a view paints all of it opaquely: then
// the fill would only be painted over, and skipping it must leave nothing of what was there before.
TEST(CompositingChanges, AnAreaPaintedOverOpaquelyIsNotFilledFirst)
{
    for (const OverScene& scene : overScenes()) {
        SCOPED_TRACE(scene.name);
        // Both scales are tried, as the area to cover is 100 by 80 pixels at scale 1 and 200 by
        // 160 at scale 2.
        for (const double scale : { 1.0, 2.0 }) {
            SCOPED_TRACE(scale);
            ui::TestDriver driver(ui::DeviceProfile::phone(scale));
            // Added before the scene, so it lies beneath it. Removing it later damages exactly
            // kArea while the scene itself stays unchanged.
            auto underlay = box(kArea, gfx::Color::redColor());
            driver.window().addSubview(underlay);
            scene.build(driver.window());
            driver.runPending();
            // The total keeps running, so it is read after the first frame has been composited;
            // the difference then counts just the fills caused by removing the underlay.
            const int64_t filledBefore = fnd::pixelPassTotal(fnd::PixelPass::Fill);
            underlay->removeFromSuperview();
            driver.runPending();
            const int64_t filled = fnd::pixelPassTotal(fnd::PixelPass::Fill) - filledBefore;
            // A covered area must cost no filled pixels. For the rest the count must reach the
            // area's size in pixels: 8000 at scale 1 and 32000 at scale 2.
            if (scene.covers)
                EXPECT_EQ(filled, 0);
            else
                EXPECT_GE(filled, int64_t(kArea.width() * kArea.height() * scale * scale));
            // Red left from the underlay would show in this pixel: the half-transparent blue would
            // give about (128, 0, 128) over red instead of (0, 0, 128) over black.
            const Rgba seen = driver.pixelAt(scene.probe.point);
            EXPECT_TRUE(near(seen, scene.probe.expected))
                << describe(seen) << " instead of " << describe(scene.probe.expected);
        }
    }
}
