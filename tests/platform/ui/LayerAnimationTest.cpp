// Transforms in compositing, hit-testing and conversions; the shadow; layer animations and transitions by
// key; transactions without actions; the options of view animations; the rotation notice; the driver's
// two-finger gestures and mid-animation snapshots.
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "support/TestSupport.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/core/Layer.h"
#include "ui/core/LayerAnimation.h"
#include "ui/core/LayerTransaction.h"
#include "ui/gestures/LongPressGestureRecognizer.h"
#include "ui/gestures/PanGestureRecognizer.h"
#include "ui/gestures/PinchGestureRecognizer.h"
#include "ui/gestures/RotationGestureRecognizer.h"
#include "ui/gestures/TapGestureRecognizer.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/TouchDispatcher.h"
#include "ui/core/ViewAnimation.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

using gfx::AffineTransform;

// Changes transforms, shadows, animations and transitions on small view trees, moves the driver's
// clock and reads the outcome from rendered pixels, from frames and presentation values, and from
// gesture counts. Square supplies the common scene; a test alters it, lets the driver redraw with
// runPending or moves time with advance, and then looks. Times given to advance are steps and not
// moments, so expected values follow from their running sum.
bool isRed(const std::array<uint8_t, 4>& p)
{
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
}

// A white stage filling the window with a red 40 × 40 square at (100, 100).
struct Square {
    // The views are sized from the driver's window, so the driver has to stay the first member:
    // members are built in the order of their declaration.
    TestDriver driver;
    std::shared_ptr<View> stage;
    std::shared_ptr<View> square;

    Square()
        : stage(std::make_shared<View>(driver.window().bounds()))
        , square(std::make_shared<View>(gfx::Rect(100, 100, 40, 40)))
    {
        stage->setBackgroundColor(gfx::Color::whiteColor());
        square->setBackgroundColor(gfx::Color::redColor());
        stage->addSubview(square);
        driver.window().addSubview(stage);
        // Draws the scene once, so that a test starts from a finished picture; the fade below
        // needs the red one to fade from.
        driver.runPending();
    }
};

void expectNear(gfx::Point a, gfx::Point b)
{
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

} // namespace

TEST(ViewTransform, TurnsScalesAndMovesTheViewAboutItsCentreInThePictureAndForTouches)
{
    struct Case {
        const char* name;
        AffineTransform transform;
        std::vector<gfx::Point> red, white;
    };
    // Transforms work about the centre (120, 120). Turned by an eighth, the square's corners lie
    // about 28.3 from it, so the top one reaches y 91.7 and covers (120, 95), while (102, 102),
    // 25.5 out towards the middle of a side, is beyond that side's distance of 20. At half size
    // the square spans 110 to 130, and moved by 50 it spans x 150 to 190.
    const Case cases[] = {
        { "identity", AffineTransform::identity(), { { 102, 102 }, { 120, 120 } }, { { 120, 95 } } },
        { "an eighth turn", AffineTransform::makeRotation(std::numbers::pi / 4), { { 120, 95 }, { 120, 120 } },
            { { 102, 102 } } },
        { "half size", AffineTransform::makeScale(0.5, 0.5), { { 112, 112 }, { 128, 128 } }, { { 105, 105 } } },
        { "moved right", AffineTransform::makeTranslation(50, 0), { { 155, 120 } }, { { 120, 120 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Square s;
        int taps = 0;
        s.square->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
        s.square->setTransform(c.transform);
        EXPECT_EQ(s.square->frame(), gfx::Rect(100, 100, 40, 40)) << "the frame stays untransformed";
        s.driver.runPending();
        for (gfx::Point p : c.red) {
            EXPECT_TRUE(isRed(s.driver.pixelAt(p))) << p.x << "," << p.y;
            s.driver.tap(p);
        }
        for (gfx::Point p : c.white) {
            EXPECT_FALSE(isRed(s.driver.pixelAt(p))) << p.x << "," << p.y;
            s.driver.tap(p);
            s.driver.advance(1);
        }
        EXPECT_EQ(taps, int(c.red.size())) << "touches hit what the picture shows";
        s.square->setTransform(AffineTransform::identity());
        s.driver.runPending();
        EXPECT_TRUE(isRed(s.driver.pixelAt({ 102, 102 })));
        EXPECT_FALSE(isRed(s.driver.pixelAt({ 155, 120 })));
    }
}

TEST(ViewTransform, ConversionsGoThroughTransforms)
{
    struct Case {
        const char* name;
        AffineTransform transform;
        gfx::Point origin;
        gfx::Rect rect;
    };
    // Twice the size about (120, 120) puts the corner 40 away on each axis, at (80, 80). A quarter
    // turn carries the corner's offset (-20, -20) to (20, -20), so the origin lands at (140, 100),
    // while the upright rectangle around the turned square is the same as before.
    const Case cases[] = {
        { "none", AffineTransform::identity(), { 100, 100 }, { 100, 100, 40, 40 } },
        { "twice the size", AffineTransform::makeScale(2, 2), { 80, 80 }, { 80, 80, 80, 80 } },
        { "a quarter turn", AffineTransform::makeRotation(std::numbers::pi / 2), { 140, 100 }, { 100, 100, 40, 40 } },
        { "moved", AffineTransform::makeTranslation(-30, 5), { 70, 105 }, { 70, 105, 40, 40 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Square s;
        auto inner = std::make_shared<View>(gfx::Rect(10, 10, 10, 10));
        s.square->addSubview(inner);
        s.square->setTransform(c.transform);
        expectNear(s.square->convertPointToView({ 0, 0 }, s.stage.get()), c.origin);
        const gfx::Rect rect = s.square->convertRectToView(s.square->bounds(), s.stage.get());
        expectNear(rect.origin, c.rect.origin);
        EXPECT_NEAR(rect.width(), c.rect.width(), 1e-9);
        EXPECT_NEAR(rect.height(), c.rect.height(), 1e-9);
        expectNear(s.square->convertPointFromView(c.origin, s.stage.get()), { 0, 0 });
        // Through two levels and back.
        const gfx::Point far = inner->convertPointToView({ 5, 5 }, nullptr);
        expectNear(inner->convertPointFromView(far, nullptr), { 5, 5 });
        // The inner view sits at (10, 10) in the square, so its (5, 5) is the square's (15, 15);
        // the way through the window and the direct way must meet at one point of the stage.
        expectNear(
            s.stage->convertPointFromView(far, nullptr), s.square->convertPointToView({ 15, 15 }, s.stage.get()));
    }
}

TEST(LayerLook, ShadowFallsAboveTheViewAndMasksToBoundsIsClipping)
{
    Square s;
    s.square->setBackgroundColor(gfx::Color::whiteColor());
    Layer& layer = s.square->layer();
    EXPECT_EQ(layer.shadowOpacity(), 0);
    EXPECT_EQ(layer.shadowOffset(), gfx::Point(0, -3));
    EXPECT_EQ(layer.shadowRadius(), 3);
    EXPECT_EQ(layer.shadowColor(), gfx::Color::blackColor());
    s.driver.runPending();
    EXPECT_EQ(s.driver.pixelAt({ 120, 98 })[0], 255);
    // Offset 3 up with a radius of 3, on white over white, the shadow is dark 2 points above the
    // top edge at y 100, weaker 2 points to the left, and has ended 1 point below the bottom edge
    // at y 140.
    layer.setShadowOpacity(0.8);
    s.driver.runPending();
    EXPECT_LT(s.driver.pixelAt({ 120, 98 })[0], 160) << "above the top edge";
    EXPECT_LT(s.driver.pixelAt({ 98, 120 })[0], 230) << "beside it, fainter";
    EXPECT_EQ(s.driver.pixelAt({ 120, 141 })[0], 255) << "cast upward: nothing below";
    EXPECT_EQ(s.driver.pixelAt({ 120, 120 })[0], 255) << "under the view itself";

    EXPECT_FALSE(layer.masksToBounds());
    layer.setMasksToBounds(true);
    EXPECT_TRUE(s.square->clipsToBounds());
}

TEST(LayerAnimation, ATransformAnimationShowsOverTheLayersOwnUntilRemoved)
{
    struct Case {
        const char* name;
        double duration;
        bool autoreverses;
        double repeatCount;
        bool removedOnCompletion;
        // (time, angle shown) after the start; the last one long after the end.
        std::vector<std::pair<double, double>> shown;
        bool keptAtEnd;
    };
    const double big = 3.40282347e38;
    // One leg runs from -0.03 to 0.03 and the next runs back. For the shake 0.325 is 2.5 legs of
    // 0.13, half way through the third, hence 0. Two repeats of there and back at 0.1 a leg take
    // 0.4, so at 0.3 the third leg has just reached 0.03, and the kept end value is -0.03, where
    // the last leg back stops.
    const Case cases[] = {
        { "a shake", 0.13, true, big, false, { { 0, -0.03 }, { 0.13, 0.03 }, { 0.26, -0.03 }, { 0.325, 0 } }, true },
        { "once, removed", 0.2, false, 1, true, { { 0, -0.03 }, { 0.1, 0 }, { 1, 0.5 } }, false },
        { "twice back and forth, kept", 0.1, true, 2, false, { { 0.1, 0.03 }, { 0.3, 0.03 }, { 1, -0.03 } }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Square s;
        const AffineTransform base = AffineTransform::makeRotation(0.5);
        s.square->setTransform(base);
        auto animation = LayerAnimation::basic("transform");
        animation.setDuration(c.duration);
        animation.setAutoreverses(c.autoreverses);
        animation.setRepeatCount(c.repeatCount);
        animation.setRemovedOnCompletion(c.removedOnCompletion);
        animation.setFromValue(base.rotated(-0.03));
        animation.setToValue(base.rotated(0.03));
        s.square->layer().addAnimation(animation, "shakeAnimation");
        double now = 0;
        for (const auto& [time, angle] : c.shown) {
            s.driver.advance(time - now);
            now = time;
            const AffineTransform shown = s.square->layer().presentationTransform();
            // Angles in the rows are relative to the base turn of 0.5. Once a removed animation is
            // over, the base alone is expected, whatever the row's last angle.
            const double expected = (time >= 1 && !c.keptAtEnd) ? 0.5 : 0.5 + angle;
            // For a pure rotation b and a are the sine and cosine, so their arc tangent gives the
            // turn back.
            EXPECT_NEAR(std::atan2(shown.b, shown.a), expected, 1e-6) << "at " << time;
        }
        EXPECT_EQ(s.square->transform(), base) << "the layer's own transform is untouched";
        // A kept animation goes on covering the layer's transform after its end, so it has to be
        // removed by its key before the base shows again.
        EXPECT_EQ(s.square->layer().animationForKey("shakeAnimation") != nullptr, c.keptAtEnd);
        s.square->layer().removeAnimationForKey("shakeAnimation");
        EXPECT_EQ(s.square->layer().presentationTransform(), base);
    }
}

TEST(LayerAnimation, AFadeTransitionCrossFadesFromTheOldPicture)
{
    Square s;
    auto fade = LayerAnimation::fadeTransition();
    fade.setDuration(0.25);
    fade.setTiming(AnimationCurve::EaseInOut);
    // Added to the stage before its subview changes colour, so the transition starts from the red
    // picture and covers what happens below the stage's layer.
    s.stage->layer().addAnimation(fade, "rotationAnimation");
    s.square->setBackgroundColor(gfx::Color::blueColor());
    s.driver.runPending();
    EXPECT_TRUE(isRed(s.driver.pixelAt({ 120, 120 }))) << "the old picture first";
    s.driver.advance(0.125);
    // Half of the 0.25 seconds, where ease-in-ease-out is also half way: red falls from 255 and
    // blue rises to 255, both passing about 128.
    const auto middle = s.driver.pixelAt({ 120, 120 });
    EXPECT_NEAR(middle[0], 128, 30);
    EXPECT_NEAR(middle[2], 128, 30);
    s.driver.advance(0.15);
    EXPECT_EQ(s.driver.pixelAt({ 120, 120 })[2], 255);
    EXPECT_EQ(s.stage->layer().animationForKey("rotationAnimation"), nullptr) << "gone once over";
}

TEST(LayerTransaction, ChangesWithoutActionsApplyAtOnceInsideAnAnimationBlock)
{
    Square s;
    // The frame reads as the animated place, so right after the block x is still 100, while alpha,
    // set without actions, is 0.5 at once. The clock then reaches 1.1 seconds, past the end of the
    // one-second animation.
    ViewAnimation::animate(1, [&] {
        s.square->setFrame({ 200, 100, 40, 40 });
        LayerTransaction::performWithoutActions([&] { s.square->setAlpha(0.5); });
    });
    EXPECT_EQ(s.square->alpha(), 0.5);
    EXPECT_EQ(s.square->frame().x(), 100) << "the frame still animates";
    s.driver.advance(0.5);
    EXPECT_EQ(s.square->alpha(), 0.5);
    s.driver.advance(0.6);
    EXPECT_EQ(s.square->frame().x(), 200);
    EXPECT_FALSE(LayerTransaction::disableActions());
    LayerTransaction::performWithoutActions(nullptr);
}

TEST(ViewAnimationOptions, UserInteractionCurrentStateAndDelay)
{
    struct Case {
        const char* name;
        uint32_t options;
        bool tappable;
        // Where the second animation starts; -1 is a mark for wherever the first has got to, which
        // is known only while the test runs.
        double secondStart;
    };
    const Case cases[] = {
        { "none", 0, false, 200 },
        { "user interaction", ViewAnimationOptionAllowUserInteraction, true, 200 },
        { "both", ViewAnimationOptionAllowUserInteraction | ViewAnimationOptionBeginFromCurrentState, true, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Square s;
        s.square->setFrame({ 100, 100, 100, 100 });
        int taps = 0;
        s.square->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
        bool done = false;
        ViewAnimation::animate(
            1, 0.3, c.options,
            [&] {
                s.square->setFrame({ 200, 100, 100, 100 });
            },
            [&](bool) { done = true; });
        s.driver.advance(0.2);
        EXPECT_EQ(s.square->frame().x(), 100) << "the delay";
        // 0.8 seconds in all, less the delay of 0.3, is half way through the one-second move, so x
        // is strictly between 100 and 200.
        s.driver.advance(0.6);
        const double x = s.square->frame().x();
        EXPECT_GT(x, 100);
        EXPECT_LT(x, 200);
        // Aimed 50 right of the moving left edge, the middle of the view where it is now, so a
        // refused tap is due to the options and not to a miss.
        s.driver.tap({ x + 50, 150 });
        EXPECT_EQ(taps, c.tappable ? 1 : 0);
        // Taken over: from where the first one is now, or from where it was going.
        const double now = s.square->frame().x();
        ViewAnimation::animate(1, 0, c.options, [&] { s.square->setFrame({ 0, 100, 100, 100 }); });
        EXPECT_NEAR(s.square->frame().x(), c.secondStart < 0 ? now : c.secondStart, 1e-9);
        // Carries the clock past the end of both animations, so the first one's completion must
        // have run although the second took over its frame.
        s.driver.advance(1.5);
        EXPECT_EQ(s.square->frame().x(), 0);
        EXPECT_TRUE(done);
        s.driver.tap({ 50, 150 });
        EXPECT_EQ(taps, c.tappable ? 2 : 1) << "touches come back at the end";
    }
}

TEST(ApplicationNotifications, TheInterfaceAnnouncesATurnBeforeItTurns)
{
    TestDriver driver;
    int notices = 0;
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The observer is called during rotate and sees the device still in portrait; the second
    // rotate to the same side is no turn and must send nothing, so one notice is expected.
    const auto token = center.addObserver(UIApplicationWillChangeStatusBarOrientationNotification, [&](const auto&) {
        EXPECT_EQ(Device::currentDevice().orientation(), InterfaceOrientation::Portrait) << "before it turns";
        ++notices;
    });
    driver.rotate(InterfaceOrientation::LandscapeLeft);
    driver.rotate(InterfaceOrientation::LandscapeLeft);
    // The center is shared by the process and the observer refers to locals of this test, so it
    // has to go before they do.
    center.removeObserver(token);
    EXPECT_EQ(notices, 1);
}

TEST(TestDriverGestures, HeldDragsPinchesTurnsAndMidAnimationSnapshots)
{
    TestDriver driver;
    auto view = std::make_shared<View>(driver.window().bounds());
    driver.window().addSubview(view);
    std::vector<std::string> log;
    auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureRecognizerState::Began) log.push_back("press");
    });
    press->setMinimumPressDuration(0.2);
    auto pinch = std::make_shared<PinchGestureRecognizer>();
    auto rotation = std::make_shared<RotationGestureRecognizer>();
    double scale = 0, angle = 0;
    pinch->addTarget([&](GestureRecognizer&) { scale = pinch->scale(); });
    rotation->addTarget([&](GestureRecognizer&) { angle = rotation->rotation(); });
    view->addGestureRecognizer(press);
    view->addGestureRecognizer(pinch);
    view->addGestureRecognizer(rotation);

    // Held 0.3, longer than the 0.2 the press needs, before it moves; the final false leaves the
    // finger down, so it has to be lifted before the two-finger gestures.
    driver.pressAndDrag({ 100, 100 }, 0.3, { 200, 100 }, 0.5, 5, false);
    EXPECT_EQ(log, std::vector<std::string> { "press" });
    EXPECT_EQ(driver.window().touchDispatcher().fingerLocation(0), gfx::Point(200, 100)) << "still down";
    driver.touchUp();

    driver.pinch({ 160, 240 }, 100, 250);
    EXPECT_NEAR(scale, 2.5, 1e-9);
    driver.twoFingerRotation({ 160, 240 }, 120, 0, 0.8);
    EXPECT_NEAR(angle, 0.8, 1e-9);

    test::TempDir dir;
    auto square = std::make_shared<View>(gfx::Rect(0, 100, 50, 50));
    square->setBackgroundColor(gfx::Color::redColor());
    view->addSubview(square);
    ViewAnimation::animate(
        1,
        [&] {
            square->setFrame({ 200, 100, 50, 50 });
        },
        {}, 0, AnimationCurve::Linear);
    // Half of a linear one-second move from x 0 to 200 puts the square at 100 to 150, with its
    // middle at (125, 125); the clock stays there after the snapshot, so the pixel can be read.
    ASSERT_TRUE(driver.snapshotAfter(0.5, dir.file("middle.png")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("middle.png")));
    EXPECT_TRUE(isRed(driver.pixelAt({ 125, 125 }))) << "half way";
}
