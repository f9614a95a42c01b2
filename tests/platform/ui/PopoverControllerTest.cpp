// Popovers on a tablet: where the frame goes for each permitted arrow and each place of the anchor (always on the
// screen), who hears of a dismissal (the delegate only for a touch outside), what touches reach while one shows,
// the fade on the clock, rotation, and how it looks.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ControllerRecorder.h"
#include "support/TestSupport.h"
#include "ui/core/Animation.h"
#include "ui/presentation/PopoverController.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/View.h"
#include "ui/core/Window.h"

using namespace lumentra;
using namespace lumentra::ui;
using lumentra::ui::testing::Log;
using lumentra::ui::testing::recorder;

namespace {

// Counts the touches that begin on it.
class CountingView : public View {
public:
    using View::View;
    // Counts calls, not fingers: several touches beginning together in one event add one.
    int touches = 0;
    void touchesBegan(const TouchSet&, const Event&) override { ++touches; }
};

class RecordingDelegate : public PopoverControllerDelegate {
public:
    // Kept only to compare addresses. The pointers do not hold the popover, so they must not be
    // followed once it may be gone.
    std::vector<PopoverController*> dismissed;
    // Starts true so that only a call made after the popover has stopped being visible can turn it
    // false.
    bool visibleAtCall = true;
    void popoverControllerDidDismissPopover(PopoverController& popover) override
    {
        dismissed.push_back(&popover);
        visibleAtCall = popover.isPopoverVisible();
    }
};

// A window with a white page, a red content controller and a popover that is not yet presented.
// The colours let the drawing tests tell page, content and dark frame apart by single pixels.
struct Scene {
    explicit Scene(DeviceProfile profile = DeviceProfile::pad())
        : driver(profile)
    {
        // The switch is shared by the whole process. With it off, dismissals finish at once and
        // most tests need not move the clock; the destructor turns it on again for the tests that
        // follow.
        Animation::setAnimationsEnabled(false);
        page = std::make_shared<CountingView>(driver.window().applicationFrame());
        page->setBackgroundColor(gfx::Color::whiteColor());
        // The page must grow with the window, or views placed against its right and bottom edges
        // would not follow a rotation.
        page->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        driver.window().addSubview(page);
        content = recorder("content", log);
        content->view().setBackgroundColor(gfx::Color(1, 0, 0, 1));
        popover = PopoverController::initWithContentViewController(content);
        popover->setDelegate(delegate);
        driver.runPending();
    }
    ~Scene() { Animation::setAnimationsEnabled(true); }

    // Declared first and so destroyed last: the window is still there while the page, the content
    // and the popover are let go.
    TestDriver driver;
    std::shared_ptr<CountingView> page;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<ui::testing::RecordingController> content;
    std::shared_ptr<PopoverController> popover;
    // Made before the constructor's body runs, like the log, so both are ready when the body hands
    // them over.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

} // namespace

TEST(PopoverController, ChoosesAPermittedArrowByRoomAndStaysOnTheScreen)
{
    struct Row {
        const char* what;
        gfx::Rect anchor; // in the page's coordinates
        gfx::Size content;
        uint32_t permitted;
        uint32_t expected;
    };
    // A direction names where the arrow points, so the popover lies on the opposite side of the
    // anchor: Down puts it above, Left puts it to the right.
    const uint32_t downLeftRight = PopoverArrowDirectionDown | PopoverArrowDirectionLeft | PopoverArrowDirectionRight;
    const uint32_t upLeftRight = PopoverArrowDirectionUp | PopoverArrowDirectionLeft | PopoverArrowDirectionRight;
    // Each row leaves one best side. An anchor at y = 200 has no room for 300 points above it, so
    // the popover goes below; one ending at x = 740 has only 28 points of a 768 wide screen to its
    // right, so it goes left with the arrow pointing right.
    const Row rows[] = {
        { "a button at the top: below it", { 100, 10, 40, 40 }, { 320, 480 }, PopoverArrowDirectionAny,
            PopoverArrowDirectionUp },
        { "a button at the bottom: above it", { 380, 960, 40, 30 }, { 300, 88 }, PopoverArrowDirectionAny,
            PopoverArrowDirectionDown },
        { "above when down is permitted and fits", { 300, 500, 100, 20 }, { 300, 300 }, downLeftRight,
            PopoverArrowDirectionDown },
        { "below when only up fits", { 300, 200, 100, 20 }, { 300, 300 }, upLeftRight, PopoverArrowDirectionUp },
        { "left of an anchor at the right edge", { 700, 400, 40, 40 }, { 300, 300 },
            PopoverArrowDirectionLeft | PopoverArrowDirectionRight, PopoverArrowDirectionRight },
        { "an anchor below the screen", { 618, 1004 + 44, 1, 1 }, { 300, 88 }, PopoverArrowDirectionAny,
            PopoverArrowDirectionDown },
        { "too tall for either side: the roomier, shrunk", { 300, 300, 100, 20 }, { 320, 900 },
            PopoverArrowDirectionUp | PopoverArrowDirectionDown, PopoverArrowDirectionUp },
        { "no permitted direction counts as any", { 100, 10, 40, 40 }, { 200, 200 }, 0, PopoverArrowDirectionUp },
    };
    // One popover serves all the rows, so this also checks that nothing of an earlier placement, a
    // shrunk size included, carries over into the next.
    Scene scene;
    const gfx::Rect screen = scene.driver.window().applicationFrame();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        scene.popover->setPopoverContentSize(row.content);
        scene.popover->presentPopoverFromRect(row.anchor, *scene.page, row.permitted, false);
        scene.driver.runPending();
        ASSERT_TRUE(scene.popover->isPopoverVisible());
        EXPECT_EQ(scene.popover->popoverArrowDirection(), row.expected);
        const gfx::Rect frame = scene.popover->popoverFrame();
        const gfx::Rect content = scene.popover->contentFrame();
        EXPECT_TRUE(screen.contains(frame)) << frame.description();
        EXPECT_TRUE(frame.contains(content));
        // The anchor is given in the page's coordinates but the popover's frame is in the
        // window's, so it is converted before the two are compared.
        const gfx::Rect anchor = scene.page->convertRectToView(row.anchor, nullptr);
        // The limit of 600 only parts the 900 tall row from the others, the tallest of which is
        // 480. Those must keep their size exactly, while the tall one must give way to stay on the
        // screen.
        if (row.content.height <= 600) {
            EXPECT_EQ(content.size.width, row.content.width);
            EXPECT_EQ(content.size.height, row.content.height);
        } else {
            EXPECT_LT(content.size.height, row.content.height);
        }
        // The frame sits on the arrow's side of the anchor, clear of it.
        switch (row.expected) {
        case PopoverArrowDirectionUp:
            EXPECT_GE(frame.minY(), anchor.maxY());
            break;
        case PopoverArrowDirectionDown:
            // For the anchor below the screen, its own top edge is no useful limit; the screen's
            // bottom takes its place, and the popover must end above that.
            EXPECT_LE(frame.maxY(), std::min(anchor.minY(), screen.maxY()));
            break;
        case PopoverArrowDirectionRight:
            EXPECT_LE(frame.maxX(), anchor.minX());
            break;
        case PopoverArrowDirectionLeft:
            EXPECT_GE(frame.minX(), anchor.maxX());
            break;
        }
        scene.popover->dismissPopoverAnimated(false);
    }
    // All eight popovers were dismissed by code, and none of that may reach the delegate.
    EXPECT_TRUE(scene.delegate->dismissed.empty());
}

TEST(PopoverController, OnlyATouchOutsideTellsTheDelegateAndNothingBelowGetsIt)
{
    Scene scene;
    scene.popover->setPopoverContentSize({ 300, 200 });
    scene.popover->presentPopoverFromRect({ 100, 10, 40, 40 }, *scene.page, PopoverArrowDirectionAny, false);
    scene.driver.runPending();
    // The whole log is compared, so the order counts and no call may come twice. The entries lack
    // "animated" because the popover was presented without it.
    EXPECT_EQ(*scene.log,
        (Log { "content loadView", "content viewDidLoad", "content viewWillAppear", "content viewDidAppear" }));
    EXPECT_EQ(scene.popover->popoverContentSize(), gfx::Size(300, 200));

    // Inside: the content's, and the popover stays.
    const gfx::Rect content = scene.popover->contentFrame();
    scene.driver.tap({ content.midX(), content.midY() });
    EXPECT_TRUE(scene.popover->isPopoverVisible());
    // On the frame's border: nothing.
    const gfx::Rect frame = scene.popover->popoverFrame();
    // Two points in from the left edge is on the frame but not on the content, so the touch is
    // swallowed without counting as outside.
    scene.driver.tap({ frame.minX() + 2, frame.midY() });
    EXPECT_TRUE(scene.popover->isPopoverVisible());
    // Covers both taps so far: neither the content nor the border lets a touch through to the
    // page.
    EXPECT_EQ(scene.page->touches, 0);

    // Outside: dismissed, the delegate told once, the page not touched.
    scene.driver.tap({ 600, 900 });
    EXPECT_FALSE(scene.popover->isPopoverVisible());
    // Asserted rather than expected, because the next line reads the first entry.
    ASSERT_EQ(scene.delegate->dismissed.size(), 1u);
    EXPECT_EQ(scene.delegate->dismissed[0], scene.popover.get());
    // The popover already counts as gone when the delegate is called, so a delegate that asks it
    // gets the final state.
    EXPECT_FALSE(scene.delegate->visibleAtCall);
    EXPECT_EQ(scene.page->touches, 0);
    // A touch outside dismisses with animation even though the popover was presented without. As
    // animations are off here it is over at once, and no time has to pass before these checks.
    EXPECT_EQ(scene.log->back(), "content viewDidDisappear animated");
    EXPECT_FALSE(scene.content->view().window());
    EXPECT_EQ(scene.popover->popoverArrowDirection(), PopoverArrowDirectionUnknown);
    // The next touch reaches the page.
    scene.driver.tap({ 600, 900 });
    EXPECT_EQ(scene.page->touches, 1);

    // A dismissal asked for says nothing; a second one does nothing.
    scene.popover->presentPopoverFromRect({ 100, 10, 40, 40 }, *scene.page, PopoverArrowDirectionAny, false);
    // The second call finds nothing showing and must be harmless. The delegate's count stays at
    // the 1 left by the touch outside.
    scene.popover->dismissPopoverAnimated(false);
    scene.popover->dismissPopoverAnimated(false);
    EXPECT_FALSE(scene.popover->isPopoverVisible());
    EXPECT_EQ(scene.delegate->dismissed.size(), 1u);
}

TEST(PopoverController, APassthroughViewTakesItsTouchesAndThePopoverStays)
{
    Scene scene;
    // The bar covers y 980 to 1024 over the page, so the tap at y = 1000 meets it and the one at y
    // = 900 meets only the page.
    auto bar = std::make_shared<CountingView>(gfx::Rect(0, 980, 768, 44));
    scene.driver.window().addSubview(bar);
    scene.popover->setPopoverContentSize({ 300, 200 });
    // Only touches on the listed view are let through while the popover shows; the page is not
    // listed and stays out of reach.
    scene.popover->setPassthroughViews({ bar });
    scene.popover->presentPopoverFromRect({ 100, 10, 40, 40 }, *scene.page, PopoverArrowDirectionAny, false);
    scene.driver.tap({ 400, 1000 });
    EXPECT_EQ(bar->touches, 1);
    EXPECT_TRUE(scene.popover->isPopoverVisible());
    // Outside both the popover and the bar, so it dismisses. Neither view may see this touch: the
    // bar keeps its count of 1 and the page its 0.
    scene.driver.tap({ 400, 900 });
    EXPECT_FALSE(scene.popover->isPopoverVisible());
    EXPECT_EQ(bar->touches, 1);
    EXPECT_EQ(scene.page->touches, 0);
}

TEST(PopoverController, TheWindowKeepsAShownPopoverAliveUntilItGoes)
{
    Scene scene;
    std::weak_ptr<PopoverController> weak = scene.popover;
    scene.popover->presentPopoverFromRect({ 100, 10, 40, 40 }, *scene.page, PopoverArrowDirectionAny, false);
    // The test's only owning pointer goes while the popover is showing, and the weak one does not
    // count as an owner. From here on the popover lives only by what presenting it set up.
    scene.popover.reset();
    scene.driver.runPending();
    ASSERT_FALSE(weak.expired());
    EXPECT_TRUE(weak.lock()->isPopoverVisible());
    scene.driver.tap({ 600, 900 });
    EXPECT_EQ(scene.delegate->dismissed.size(), 1u);
    // The dismissal has to give up the last hold, including any taken for the call to the
    // delegate; otherwise the popover would leak.
    EXPECT_TRUE(weak.expired());
    // Only the scene's own pointer to the content is left, so neither the popover nor the window
    // still holds it.
    EXPECT_EQ(scene.content.use_count(), 1);
}

TEST(PopoverController, FadesInAndOutOnTheClockAndTellsTheDelegateOnceGone)
{
    Scene scene;
    // The scene turned animations off, so this has to come after it is built and before anything
    // is presented.
    Animation::setAnimationsEnabled(true);
    scene.popover->setPopoverContentSize({ 300, 200 });
    scene.popover->presentPopoverFromRect({ 100, 10, 40, 40 }, *scene.page, PopoverArrowDirectionAny, true);
    // The popover counts as visible from the start of the fade, while "did appear" waits for its
    // end.
    EXPECT_TRUE(scene.popover->isPopoverVisible());
    EXPECT_EQ(scene.log->back(), "content viewWillAppear animated");
    scene.driver.advance(PopoverController::kAnimationDuration / 2);
    const gfx::Rect content = scene.popover->contentFrame();
    // Green tells how far the fade has come: opaque red has none, and the white page behind adds
    // some as long as the content is partly clear.
    const auto midway = scene.driver.pixelAt({ content.midX(), content.midY() });
    EXPECT_GT(midway[1], 40); // red over white, half faded in
    // Half the fade is left, so a whole duration more is sure to take it past its end.
    scene.driver.advance(PopoverController::kAnimationDuration);
    EXPECT_EQ(scene.log->back(), "content viewDidAppear animated");
    EXPECT_EQ(scene.driver.pixelAt({ content.midX(), content.midY() }), (std::array<uint8_t, 4> { 255, 0, 0, 255 }));

    scene.driver.tap({ 600, 900 });
    // Going out is the mirror image: the popover stops being visible with the touch, but the
    // delegate hears of it only once the fade is over.
    EXPECT_FALSE(scene.popover->isPopoverVisible());
    EXPECT_TRUE(scene.delegate->dismissed.empty());
    scene.driver.advance(PopoverController::kAnimationDuration + 0.05);
    EXPECT_EQ(scene.delegate->dismissed.size(), 1u);
    // Pure white means that the page shows through untouched, with nothing of the popover left
    // over the spot.
    EXPECT_EQ(
        scene.driver.pixelAt({ content.midX(), content.midY() }), (std::array<uint8_t, 4> { 255, 255, 255, 255 }));

    // Shown again while still fading out: it comes back, and the old fade says nothing more.
    scene.popover->presentPopoverFromRect({ 100, 10, 40, 40 }, *scene.page, PopoverArrowDirectionAny, true);
    scene.driver.advance(0.3);
    scene.popover->dismissPopoverAnimated(true);
    // Long enough to start the fade out but not to finish it, so the next call meets a popover
    // that is still on its way out.
    scene.driver.advance(0.05);
    scene.popover->presentPopoverFromRect({ 100, 10, 40, 40 }, *scene.page, PopoverArrowDirectionAny, false);
    // Gives the abandoned fade time to reach its end. If that end still took effect, it would take
    // away the popover that was just shown again.
    scene.driver.advance(0.5);
    EXPECT_TRUE(scene.popover->isPopoverVisible());
    // Still the 1 from the touch earlier on: neither the dismissal by code nor its interrupted
    // fade adds to it.
    EXPECT_EQ(scene.delegate->dismissed.size(), 1u);
    scene.popover->dismissPopoverAnimated(false);
    EXPECT_FALSE(scene.content->view().window());
}

TEST(PopoverController, ARotationPlacesItAgainFromItsAnchor)
{
    Scene scene;
    scene.popover->setPopoverContentSize({ 300, 300 });
    // An anchor at the page's bottom right corner follows the page to the landscape corner.
    auto corner = std::make_shared<View>(gfx::Rect(700, 940, 40, 40));
    // Flexible left and top margins keep the distances to the right and bottom edges, so the view
    // stays in the corner when the page changes shape.
    corner->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleTopMargin);
    scene.page->addSubview(corner);
    // The anchor is given in the small view's own coordinates. They do not change with the
    // rotation, so placing the popover again means converting them anew from where the view now
    // is.
    scene.popover->presentPopoverFromRect(corner->bounds(), *corner, PopoverArrowDirectionAny, false);
    scene.driver.runPending();
    ASSERT_TRUE(scene.driver.rotate(InterfaceOrientation::LandscapeLeft));
    scene.driver.runPending();
    // Read after the rotation, since the earlier frame would describe the portrait screen.
    const gfx::Rect screen = scene.driver.window().applicationFrame();
    const gfx::Rect frame = scene.popover->popoverFrame();
    EXPECT_EQ(screen.width(), 1024);
    EXPECT_TRUE(screen.contains(frame)) << frame.description();
    EXPECT_LE(frame.maxY(), corner->convertRectToView(corner->bounds(), nullptr).minY());
    // A popover at least 300 wide left on the 768 wide portrait screen could start at 468 at most,
    // so a start beyond 600 shows that it moved with its anchor.
    EXPECT_GT(frame.minX(), 600);
}

TEST(PopoverController, DrawsADarkFrameWithItsArrowAtTheAnchor)
{
    // The points are the same at both scales; only the pixels behind them differ, so the drawing
    // has to hold at one and at two pixels a point.
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        Scene scene(DeviceProfile::pad(scale));
        scene.popover->setPopoverContentSize({ 300, 88 });
        // An anchor near the top leaves room only below, so the arrow points up and stands above
        // the frame. Its middle is at x = 420, away from the middle of the page.
        const gfx::Rect anchor(400, 20, 40, 40);
        scene.popover->presentPopoverFromRect(anchor, *scene.page, PopoverArrowDirectionAny, false);
        scene.driver.runPending();
        const gfx::Rect frame = scene.popover->popoverFrame();
        const gfx::Rect content = scene.popover->contentFrame();
        const auto dark = scene.driver.pixelAt({ frame.midX(), frame.minY() + 2 });
        EXPECT_LT(dark[0], 40);
        // The arrow's root, under the anchor's middle, is dark; beside its tip the page shows.
        const gfx::Rect anchorInWindow = scene.page->convertRectToView(anchor, nullptr);
        // popoverFrame leaves the arrow out, so two points above its top edge lies within the
        // arrow and not in the frame.
        EXPECT_LT(scene.driver.pixelAt({ anchorInWindow.midX(), frame.minY() - 2 })[0], 40);
        // Twenty points to the side and eleven up is already past the slope of the arrow, so the
        // white page must show there; a plain dark box above the frame would fail.
        EXPECT_EQ(scene.driver.pixelAt({ anchorInWindow.midX() + 20, frame.minY() - 11 })[0], 255);
        // One point in from the content's left edge is already pure red, so the dark border does
        // not reach over the content.
        EXPECT_EQ(
            scene.driver.pixelAt({ content.minX() + 1, content.midY() }), (std::array<uint8_t, 4> { 255, 0, 0, 255 }));
        scene.driver.snapshot(test::artifactsDir() + "/popover-" + std::to_string(int(scale)) + "x.png");
    }
}
