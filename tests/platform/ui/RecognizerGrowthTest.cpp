// The pan's limits, translation and velocity; the pinch and the rotation; the recognizer's delegate; the
// touches a recognizer reports; moving and disabling a recognizer.
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "TouchLog.h"
#include "ui/gestures/GestureRecognizerDelegate.h"
#include "ui/gestures/LongPressGestureRecognizer.h"
#include "ui/gestures/PanGestureRecognizer.h"
#include "ui/gestures/PinchGestureRecognizer.h"
#include "ui/gestures/RotationGestureRecognizer.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;
using namespace lumentra::ui::testing;

namespace {

// A full-window view with `recognizer`, logging the states its action sees.
struct Stage {
    // Declared before the view because members are built in this order and the view takes its
    // frame from the driver's window.
    TestDriver driver;
    std::shared_ptr<View> view;
    Lines states;

    explicit Stage(const std::shared_ptr<GestureRecognizer>& recognizer)
        : view(std::make_shared<View>(driver.window().bounds()))
    {
        driver.window().addSubview(view);
        // The action holds a pointer to this Stage, so a Stage must stay where it was built, and
        // the tests lift their fingers before it goes out of scope.
        recognizer->addTarget([this](GestureRecognizer& r) { states.push_back(stateName(r.state())); });
        view->addGestureRecognizer(recognizer);
    }
};

// With y growing downward, a growing angle turns clockwise on screen. Angle 0 lies right of the
// centre and π left of it: radius 60 around (160, 240) gives (220, 240) and (100, 240).
gfx::Point onCircle(gfx::Point centre, double radius, double angle)
{
    return { centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle) };
}

} // namespace

TEST(PanGestureRecognizer, BeginsOnlyWithinItsTouchLimits)
{
    // Two fingers break a maximum of 1 just as one finger breaks a minimum of 2. A pan that does
    // not begin runs no action, so its log stays empty.
    struct Case {
        int minimum, maximum, fingers;
        bool begins;
    };
    const Case cases[] = {
        { 1, 2, 1, true },
        { 1, 2, 2, true },
        { 1, 1, 2, false },
        { 2, 2, 1, false },
        { 2, 2, 2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.minimum << "-" << c.maximum << " with " << c.fingers);
        auto pan = std::make_shared<PanGestureRecognizer>();
        pan->setMinimumNumberOfTouches(c.minimum);
        pan->setMaximumNumberOfTouches(c.maximum);
        Stage stage(pan);
        if (c.fingers == 2) {
            stage.driver.touchDown({ 100, 200 }, { 200, 200 });
            // Both fingers rise by the same 50 points as the single finger below, so a different
            // outcome comes from the number of touches and not from the distance.
            stage.driver.touchMove({ 100, 150 }, { 200, 150 });
            stage.driver.touchesUp();
        } else {
            stage.driver.touchDown({ 100, 200 });
            stage.driver.touchMove({ 100, 150 });
            stage.driver.touchUp();
        }
        // The one move begins the pan and the lift ends it, so no "changed" comes between. The
        // parentheses keep the comma in the braces from splitting the macro's arguments.
        EXPECT_EQ(stage.states, c.begins ? (Lines { "began", "ended" }) : Lines {});
    }
}

TEST(PanGestureRecognizer, TranslationCanBeReadAndResetAndVelocityFollowsTheLastMoves)
{
    auto pan = std::make_shared<PanGestureRecognizer>();
    Stage stage(pan);
    std::vector<gfx::Point> translations;
    // Runs once for each state the pan reports, so the list holds the value at the beginning, at
    // two changes and at the end. Capturing by reference keeps the recognizer from owning itself
    // through its own action.
    pan->addTarget([&](GestureRecognizer&) { translations.push_back(pan->translationInView(stage.view.get())); });
    stage.driver.touchDown({ 100, 100 });
    stage.driver.advance(0.05);
    stage.driver.touchMove({ 120, 100 });
    // 20 points in 0.05 s make 400 points a second.
    EXPECT_NEAR(pan->velocityInView(nullptr).x, 400, 1e-6);
    // Makes the finger's present place, (120, 100), the new origin. The next moves then read (0,
    // 30) and (0, 60) instead of (20, 30) and (20, 60).
    pan->setTranslation({}, stage.view.get());
    stage.driver.advance(0.05);
    stage.driver.touchMove({ 120, 130 });
    stage.driver.advance(0.05);
    stage.driver.touchMove({ 120, 160 });
    EXPECT_NEAR(pan->velocityInView(nullptr).x, 0, 1e-6) << "over the last tenth of a second";
    // The finger went from y 100 to y 160 in 0.1 s, which is 600 points a second. The earlier
    // sideways move is too old to count, and resetting the translation does not disturb the
    // velocity.
    EXPECT_NEAR(pan->velocityInView(nullptr).y, 600, 1e-6);
    stage.driver.advance(0.2);
    EXPECT_EQ(pan->velocityInView(nullptr), gfx::Point()) << "a resting finger";
    stage.driver.touchUp();
    // The last entry repeats (0, 60) because the lift runs the action once more without moving the
    // finger.
    EXPECT_EQ(translations, (std::vector<gfx::Point> { { 20, 0 }, { 0, 30 }, { 0, 60 }, { 0, 60 } }));
    EXPECT_EQ(pan->translationInView(nullptr), gfx::Point()) << "forgotten after the gesture";
}

TEST(PinchGestureRecognizer, ScalesByTheFingersDistanceAndCanBeRebased)
{
    // The fingers start 100 points apart, so the expected scale is endDistance / 100. Growing by 7
    // points is not enough to begin, and the action then never replaces the initial 1.
    struct Case {
        const char* name;
        double endDistance;
        Lines states;
        double scale;
    };
    const Case cases[] = {
        { "apart", 200, { "began", "changed", "ended" }, 2 },
        { "together", 50, { "began", "changed", "ended" }, 0.5 },
        { "too little", 107, {}, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pinch = std::make_shared<PinchGestureRecognizer>();
        Stage stage(pinch);
        double scale = 1;
        // Read inside the action because the recognizer's own scale is back at 1 once the gesture
        // is over.
        pinch->addTarget([&](GestureRecognizer&) { scale = pinch->scale(); });
        const gfx::Point centre { 160, 240 };
        stage.driver.touchDown({ centre.x - 50, centre.y }, { centre.x + 50, centre.y });
        // Going halfway first splits the pinch into a move that begins it and one that changes it:
        // 100, 150, 200 when opening and 100, 75, 50 when closing.
        const double middle = (100 + c.endDistance) / 2;
        stage.driver.touchMove({ centre.x - middle / 2, centre.y }, { centre.x + middle / 2, centre.y });
        stage.driver.touchMove({ centre.x - c.endDistance / 2, centre.y }, { centre.x + c.endDistance / 2, centre.y });
        stage.driver.touchesUp();
        EXPECT_EQ(stage.states, c.states);
        EXPECT_NEAR(scale, c.scale, 1e-9);
        EXPECT_EQ(pinch->state(), GestureRecognizerState::Possible);
    }

    // Setting the scale makes the present distance stand for it.
    auto pinch = std::make_shared<PinchGestureRecognizer>();
    Stage stage(pinch);
    stage.driver.touchDown({ 100, 240 }, { 200, 240 });
    stage.driver.touchMove({ 50, 240 }, { 250, 240 });
    EXPECT_DOUBLE_EQ(pinch->scale(), 2);
    // At this moment the fingers are 200 apart, and that distance now counts as scale 1. At 300
    // apart the scale is therefore 300 / 200 = 1.5, not 3.
    pinch->setScale(1);
    stage.driver.touchMove({ 0, 240 }, { 300, 240 });
    EXPECT_DOUBLE_EQ(pinch->scale(), 1.5);
    stage.driver.touchesUp();
    EXPECT_DOUBLE_EQ(pinch->scale(), 1) << "back at rest";
}

TEST(RotationGestureRecognizer, TurnsWithTheLineThroughTheFingers)
{
    // Angles are in radians, positive clockwise. A turn of 0.08 is too small to begin, while 0.3
    // in the other direction is enough.
    struct Case {
        const char* name;
        double angle;
        bool begins;
    };
    const Case cases[] = {
        { "a quarter clockwise", std::numbers::pi / 2, true },
        { "a little back", -0.3, true },
        { "past a half turn", 3.5, true },
        { "too little", 0.08, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rotation = std::make_shared<RotationGestureRecognizer>();
        Stage stage(rotation);
        double seen = 0;
        rotation->addTarget([&](GestureRecognizer&) { seen = rotation->rotation(); });
        const gfx::Point centre { 160, 240 };
        stage.driver.touchDown(onCircle(centre, 60, std::numbers::pi), onCircle(centre, 60, 0));
        // Small steps let the turn be followed past half a circle. For 3.5 each step is about
        // 0.44; comparing just the first and last lines through the fingers could not tell 3.5
        // from 3.5 − 2π, about −2.78.
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            const double a = c.angle * i / steps;
            stage.driver.touchMove(onCircle(centre, 60, std::numbers::pi + a), onCircle(centre, 60, a));
        }
        stage.driver.touchesUp();
        EXPECT_EQ(!stage.states.empty(), c.begins);
        if (c.begins) {
            EXPECT_NEAR(seen, c.angle, 1e-9);
        }
    }

    auto rotation = std::make_shared<RotationGestureRecognizer>();
    Stage stage(rotation);
    const gfx::Point centre { 160, 240 };
    stage.driver.touchDown(onCircle(centre, 60, std::numbers::pi), onCircle(centre, 60, 0));
    stage.driver.touchMove(onCircle(centre, 60, std::numbers::pi + 0.5), onCircle(centre, 60, 0.5));
    // Rebases the turn at 0.5, so moving on to 0.7 reads as 0.2.
    rotation->setRotation(0);
    stage.driver.touchMove(onCircle(centre, 60, std::numbers::pi + 0.7), onCircle(centre, 60, 0.7));
    EXPECT_NEAR(rotation->rotation(), 0.2, 1e-9);
    // Lifts the second finger while the first is still down. The log is checked before the first
    // one lifts, so the ending cannot come from that.
    stage.driver.touchUp(1);
    EXPECT_EQ(stage.states.back(), "ended") << "a finger lifting ends it";
    stage.driver.touchUp(0);
}

namespace {

// Gives fixed answers and counts how often it is asked to allow a beginning. The recognizer is
// handed its plain address, so it has to live through the touches.
struct Arbiter : GestureRecognizerDelegate {
    bool mayBegin = true;
    bool together = false;
    int asked = 0;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override
    {
        ++asked;
        return mayBegin;
    }
    bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override
    {
        return together;
    }
};

} // namespace

TEST(GestureRecognizerDelegate, DecidesWhetherARecognizerBeginsAndWhetherTwoRecognizeTogether)
{
    struct Case {
        const char* name;
        bool mayBegin, together;
        Lines log;
    };
    const Case cases[] = {
        { "the inner one wins", true, false, { "inner began", "inner ended" } },
        { "both together", true, true, { "inner began", "outer began", "inner ended", "outer ended" } },
        { "the inner one may not begin", false, false, { "outer began", "outer ended" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDriver driver;
        auto outerView = std::make_shared<View>(driver.window().bounds());
        // The inner view covers the top half of the outer one. The touch runs from (100, 100) to
        // (100, 150), inside both, so both pans follow the same finger.
        auto innerView = std::make_shared<View>(gfx::Rect(0, 0, 320, 240));
        outerView->addSubview(innerView);
        driver.window().addSubview(outerView);
        Lines log;
        auto inner = std::make_shared<PanGestureRecognizer>(
            [&](GestureRecognizer& r) { log.push_back(std::string("inner ") + stateName(r.state())); });
        auto outer = std::make_shared<PanGestureRecognizer>(
            [&](GestureRecognizer& r) { log.push_back(std::string("outer ") + stateName(r.state())); });
        Arbiter arbiter;
        arbiter.mayBegin = c.mayBegin;
        arbiter.together = c.together;
        // The outer pan gets no delegate, so in the "both together" case consent from one side is
        // enough.
        inner->setDelegate(&arbiter);
        innerView->addGestureRecognizer(inner);
        outerView->addGestureRecognizer(outer);
        driver.touchDown({ 100, 100 });
        driver.touchMove({ 100, 150 });
        driver.touchUp();
        // Leaves just who began and who ended, in order, whatever number of changes came between.
        std::erase_if(log, [](const std::string& line) { return line.ends_with("changed"); });
        EXPECT_EQ(log, c.log);
        // One gesture asks once, whether the answer is yes or no.
        EXPECT_EQ(arbiter.asked, 1);
    }
}

TEST(GestureRecognizer, ReportsEachTouchOfItsGestureInAnyView)
{
    auto pinch = std::make_shared<PinchGestureRecognizer>();
    Stage stage(pinch);
    // The first finger lands in this view and the second outside it. The pinch sits on the view
    // around both and so collects both.
    auto inner = std::make_shared<View>(gfx::Rect(100, 100, 50, 50));
    stage.view->addSubview(inner);
    stage.driver.touchDown({ 110, 120 }, { 210, 220 });
    // Both touches count from the moment they land, before the pinch has begun. An assertion stops
    // the test here because the checks below read touches by index.
    ASSERT_EQ(pinch->numberOfTouches(), 2);
    EXPECT_EQ(pinch->locationOfTouch(0, nullptr), gfx::Point(110, 120));
    // The window's (210, 220) less the inner view's origin (100, 100).
    EXPECT_EQ(pinch->locationOfTouch(1, inner.get()), gfx::Point(110, 120));
    // The middle of the two touches is (160, 170) in the window, hence (60, 70) here.
    EXPECT_EQ(pinch->locationInView(inner.get()), gfx::Point(60, 70));
    EXPECT_EQ(pinch->locationOfTouch(2, nullptr), gfx::Point()) << "no third touch";
    stage.driver.touchesUp();
}

TEST(GestureRecognizer, MovesToAnotherViewAndIsCancelledWhenDisabled)
{
    TestDriver driver;
    auto left = std::make_shared<View>(gfx::Rect(0, 0, 160, 480));
    auto right = std::make_shared<View>(gfx::Rect(160, 0, 160, 480));
    driver.window().addSubview(left);
    driver.window().addSubview(right);
    Lines log;
    auto press = std::make_shared<LongPressGestureRecognizer>(
        [&](GestureRecognizer& r) { log.push_back(stateName(r.state())); });
    left->addGestureRecognizer(press);
    // A recognizer belongs to one view at a time, so adding it here takes it off the left view.
    right->addGestureRecognizer(press);
    EXPECT_TRUE(left->gestureRecognizers().empty());
    EXPECT_EQ(press->view(), right.get());
    driver.longPress({ 80, 240 });
    EXPECT_TRUE(log.empty()) << "the old view's touches no longer reach it";

    driver.touchDown({ 240, 240 });
    driver.advance(1);
    // The finger is still down, so "cancelled" comes from the disabling itself and not from a
    // lift.
    press->setEnabled(false);
    EXPECT_EQ(log, (Lines { "began", "cancelled" }));
    // Lifting before enabling again leaves no old touch behind. The final log shows that this lift
    // added nothing and that the next press starts afresh.
    driver.touchUp();
    press->setEnabled(true);
    driver.longPress({ 240, 240 });
    EXPECT_EQ(log, (Lines { "began", "cancelled", "began", "ended" }));
}
