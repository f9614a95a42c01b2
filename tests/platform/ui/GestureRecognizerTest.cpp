// Each recognizer at the edges of its gesture (the distances and times of GestureConstants.h), the state
// machine and actions of a continuous gesture, failure requirements, and a subclass that fails on its own.
#include <functional>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "TouchLog.h"
#include "ui/gestures/GestureConstants.h"
#include "ui/gestures/LongPressGestureRecognizer.h"
#include "ui/gestures/SwipeGestureRecognizer.h"
#include "ui/gestures/TapGestureRecognizer.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;
using namespace lumentra::ui::testing;

namespace {

using Script = std::function<void(TestDriver&)>;

// Runs `script` on a full-window view carrying `recognizer` and answers how often its action ran.
int actionsFor(const std::shared_ptr<GestureRecognizer>& recognizer, const Script& script)
{
    // A new driver for each call, so no touch, timer or clock reading carries over from one case
    // to the next.
    TestDriver driver;
    auto view = std::make_shared<View>(driver.window().bounds());
    driver.window().addSubview(view);
    int actions = 0;
    // The action refers to a local variable, so the recognizer must not fire after this function
    // returns. run() passes a temporary one that ends with the call.
    recognizer->addTarget([&](GestureRecognizer&) { ++actions; });
    view->addGestureRecognizer(recognizer);
    script(driver);
    // Gives waiting timers time to run out, so an action that comes late, after the script's last
    // touch, is counted too.
    driver.advance(2);
    return actions;
}

// Makes its moves right after the touch lands and only then waits, so movement comes before any
// time limit is reached. moveAfter() has the opposite order.
Script press(gfx::Point at, double seconds, std::vector<gfx::Point> moves = {})
{
    // Captures by copy because the script runs long after these parameters are gone.
    return [=](TestDriver& d) {
        d.touchDown(at);
        for (gfx::Point move : moves) d.touchMove(move);
        d.advance(seconds);
        d.touchUp();
    };
}

// `interval` is the wait between the first tap's end and the second tap's start.
Script twoTaps(gfx::Point first, double interval, gfx::Point second)
{
    return [=](TestDriver& d) {
        d.tap(first);
        d.advance(interval);
        d.tap(second);
    };
}

// Waits with the finger still and then moves, so `seconds` sets the time at which a swipe arrives.
Script moveAfter(double seconds, gfx::Point from, std::vector<gfx::Point> moves)
{
    return [=](TestDriver& d) {
        d.touchDown(from);
        d.advance(seconds);
        for (gfx::Point move : moves) d.touchMove(move);
        d.touchUp();
    };
}

std::shared_ptr<TapGestureRecognizer> tapRecognizer(int taps, int touches)
{
    auto r = std::make_shared<TapGestureRecognizer>();
    r->setNumberOfTapsRequired(taps);
    r->setNumberOfTouchesRequired(touches);
    return r;
}

// The direction is a set of flags: D::Up | D::Down accepts either way.
std::shared_ptr<SwipeGestureRecognizer> swipeRecognizer(SwipeGestureRecognizerDirection direction)
{
    auto r = std::make_shared<SwipeGestureRecognizer>();
    r->setDirection(direction);
    return r;
}

struct Case {
    const char* name;
    // A factory and not a recognizer, so that each case starts with a fresh one in its initial
    // state.
    std::function<std::shared_ptr<GestureRecognizer>()> recognizer;
    Script script;
    // Counts actions, not gestures: a tap gives one, a completed long press two.
    int actions;
};

void run(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // Adds the case's name to a failure message; the loop then goes on with the remaining
        // cases.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(actionsFor(c.recognizer(), c.script), c.actions);
    }
}

// A recognizer that decides when the test says so.
class ManualRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // Passes the state straight on to setState(), so a test can choose both the transition and its
    // moment.
    void decide(GestureRecognizerState state) { setState(state); }
};

// A tap that fails at once for touches in the bottom 50 points of its view.
class CappedTapRecognizer : public TapGestureRecognizer {
public:
    using TapGestureRecognizer::TapGestureRecognizer;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override
    {
        // Only the first touch is looked at. In a view 480 points high the limit is 430: a touch
        // at 450 fails at once, one at 400 goes on to the tap logic.
        if (touches.front()->locationInView(view()).y > view()->bounds().height() - 50)
            return setState(GestureRecognizerState::Failed);
        // The base class has to see the touches it is meant to recognize, or no tap would be
        // tracked.
        TapGestureRecognizer::touchesBegan(touches, event);
    }
};

// The middle of a 320 by 480 screen. Many cases below write 160 and 240 out in their offsets, so a
// change here has to be made there too.
constexpr gfx::Point P { 160, 240 };

} // namespace

TEST(TapGestureRecognizer, RecognizesOnlyStillShortTapsWithTheRightFingers)
{
    const auto single = [] { return tapRecognizer(1, 1); };
    const auto twoFinger = [] { return tapRecognizer(1, 2); };
    // Distance and time limits are exclusive: 0.1 points or 0.01 s short of them still counts,
    // reaching them fails. The case that moves 12 points away and back ends where it began and
    // still fails, so the movement is judged during the touch and not at its end.
    run({
        { "still", single, press(P, 0.1), 1 },
        { "moves just under 10 points", single, press(P, 0.1, { { 160 + kTapMaxMovement - 0.1, 240 } }), 1 },
        { "moves 10 points", single, press(P, 0.1, { { 160, 240 + kTapMaxMovement } }), 0 },
        { "moves away and back", single, press(P, 0.1, { { 172, 240 }, P }), 0 },
        { "held just under 0.5 s", single, press(P, kTapMaxDuration - 0.01), 1 },
        { "held 0.5 s", single, press(P, kTapMaxDuration), 0 },
        { "cancelled", single,
            [](TestDriver& d) {
                d.touchDown(P);
                d.touchesCancel();
            },
            0 },
        { "two fingers for one", single,
            [](TestDriver& d) {
                d.twoFingerTap(P, { 200, 240 });
            },
            0 },
        { "second finger comes later", single,
            [](TestDriver& d) {
                // One finger alone would be a valid tap here; the second landing before the first
                // lifts is what spoils it.
                d.touchDown(P);
                d.touchDown({ 200, 240 }, 1);
                d.touchesUp();
            },
            0 },
        { "two fingers for two", twoFinger,
            [](TestDriver& d) {
                d.twoFingerTap(P, { 200, 240 });
            },
            1 },
        { "two fingers lifted one by one", twoFinger,
            [](TestDriver& d) {
                d.touchDown(P, { 200, 240 });
                // The fingers lift in separate steps, the second one first, and the gesture still
                // counts as one tap.
                d.touchUp(1);
                d.touchUp(0);
            },
            1 },
        { "one finger for two", twoFinger, press(P, 0.1), 0 },
    });
}

TEST(TapGestureRecognizer, ADoubleTapNeedsItsSecondTapSoonAndNear)
{
    const auto twice = [] { return tapRecognizer(2, 1); };
    // Both limits are exclusive again: 0.34 s and 44 points pass, 0.35 s and 45 points fail. Three
    // taps give one action, since the third has no partner left to make another pair.
    run({
        { "0.34 s apart", twice, twoTaps(P, kTapMaxInterval - 0.01, P), 1 },
        { "0.35 s apart", twice, twoTaps(P, kTapMaxInterval, P), 0 },
        { "44 points apart", twice, twoTaps(P, 0.1, { 160 + 44, 240 }), 1 },
        { "45 points apart", twice, twoTaps(P, 0.1, { 160, 240 + kTapMaxDistanceBetweenTaps }), 0 },
        { "one tap", twice, [](TestDriver& d) { d.tap(P); }, 0 },
        { "the second tap moves", twice,
            [](TestDriver& d) {
                d.tap(P);
                d.advance(0.1);
                // Moves 20 points, twice what a tap allows, so the second touch is no tap and the
                // pair is not completed.
                d.drag(P, { 160, 260 }, 0.1, 2);
            },
            0 },
        { "three taps", twice, [](TestDriver& d) { d.tap(P, 3); }, 1 },
    });
}

TEST(SwipeGestureRecognizer, GoesFiftyPointsItsWayWithinAThirdOfASecondAndStaysNearIt)
{
    using D = SwipeGestureRecognizerDirection;
    const auto left = [] { return swipeRecognizer(D::Left); };
    // The distance is inclusive, the other limits exclusive: from 160 to 110 is exactly 50 points
    // and counts, while 25 points across or 0.3 s fails. A finger that strays 30 points across
    // fails even if it returns to the line before it arrives.
    run({
        { "50 points left", left, moveAfter(0.1, P, { { 110, 240 } }), 1 },
        { "49.9 points left", left, moveAfter(0.1, P, { { 110.1, 240 } }), 0 },
        { "in steps", left, moveAfter(0.1, P, { { 140, 240 }, { 120, 245 }, { 100, 250 } }), 1 },
        { "24.9 points across", left, moveAfter(0.1, P, { { 100, 240 + kSwipeMaxDeviation - 0.1 } }), 1 },
        { "25 points across", left, moveAfter(0.1, P, { { 100, 240 + kSwipeMaxDeviation } }), 0 },
        { "25 points up", left, moveAfter(0.1, P, { { 100, 215 } }), 0 },
        { "strays, then comes back", left, moveAfter(0.05, P, { { 150, 270 }, { 100, 240 } }), 0 },
        { "arrives at 0.29 s", left, moveAfter(kSwipeMaxDuration - 0.01, P, { { 100, 240 } }), 1 },
        { "arrives at 0.3 s", left, moveAfter(kSwipeMaxDuration, P, { { 100, 240 } }), 0 },
        { "the other way", left, moveAfter(0.1, P, { { 220, 240 } }), 0 },
        { "two fingers", left,
            [](TestDriver& d) {
                d.touchDown(P, { 160, 300 });
                // Both fingers travel 60 points to the left, which would be enough for one; only
                // the number of touches fails this case.
                d.touchMove({ 100, 240 }, { 100, 300 });
                d.touchesUp();
            },
            0 },
        { "lifted short", left,
            [](TestDriver& d) {
                // From 160 to 120 is 40 points, short of the 50 needed.
                d.swipe(P, { 120, 240 });
            },
            0 },
        { "down", [] { return swipeRecognizer(D::Down); }, moveAfter(0.1, P, { { 160, 300 } }), 1 },
        { "up, with up or down allowed", [] { return swipeRecognizer(D::Up | D::Down); },
            moveAfter(0.1, P, { { 170, 180 } }), 1 },
        { "right, with left or right allowed", [] { return swipeRecognizer(D::Left | D::Right); },
            moveAfter(0.1, P, { { 220, 240 } }), 1 },
    });
}

// Here the time limit is inclusive, unlike a tap's: held for exactly 0.5 s, the press begins. The
// movement limit is still exclusive, so 9.9 points pass and 10 fail.
TEST(LongPressGestureRecognizer, BeginsAfterItsTimeUnlessItMovesTooFar)
{
    const auto plain = [] { return std::make_shared<LongPressGestureRecognizer>(); };
    // Began and Ended are two actions.
    run({
        { "held just under 0.5 s", plain, press(P, kLongPressMinimumDuration - 0.01), 0 },
        { "held 0.5 s", plain, press(P, kLongPressMinimumDuration), 2 },
        { "moves just under 10 points first", plain, press(P, 1, { { 169.9, 240 } }), 2 },
        { "moves 10 points first", plain, press(P, 1, { { 160, 250 } }), 0 },
        { "allowed to move 100 points",
            [] {
                auto r = std::make_shared<LongPressGestureRecognizer>();
                // The 60-point move below is far over the usual 10 but within this limit.
                r->setAllowableMovement(100);
                return r;
            },
            press(P, 1, { { 160, 300 } }), 2 },
        { "allowed the largest float: moves across the screen",
            [] {
                auto r = std::make_shared<LongPressGestureRecognizer>();
                // The square of this value does not fit in a float, so a distance check has to
                // cope with it and still act as if there were no limit.
                r->setAllowableMovement(std::numeric_limits<float>::max());
                return r;
            },
            press(P, 1, { { 0, 0 }, { 319, 479 } }), 2 },
        { "two fingers for one", plain,
            [](TestDriver& d) {
                d.touchDown(P, { 200, 240 });
                d.advance(1);
                d.touchesUp();
            },
            0 },
        { "two fingers for two",
            [] {
                auto r = std::make_shared<LongPressGestureRecognizer>();
                r->setNumberOfTouchesRequired(2);
                return r;
            },
            [](TestDriver& d) {
                // The first attempt lasts 0.79 s for one finger but only 0.49 s with both down,
                // and gives no action: the time counts from the moment the required number is
                // reached. The second attempt holds both for 0.5 s and supplies the two actions.
                d.touchDown(P);
                d.advance(0.3);
                d.touchDown({ 200, 240 }, 1);
                d.advance(0.49);
                d.touchesUp();
                d.advance(0.1);
                d.touchDown(P, { 200, 240 });
                d.advance(0.5);
                d.touchesUp();
            },
            2 },
    });
}

TEST(LongPressGestureRecognizer, ReportsBeganChangedAndEndedOrCancelled)
{
    TestDriver driver;
    Lines log;
    auto view = std::make_shared<View>(driver.window().bounds());
    driver.window().addSubview(view);
    auto press = logged(std::make_shared<LongPressGestureRecognizer>(), log, "press");
    Lines where;
    // Adds a second action beside the logging one, so each state in `log` has its location at the
    // same index in `where`.
    press->addTarget([&](GestureRecognizer& r) { where.push_back(text(r.locationInView(view.get()))); });
    view->addGestureRecognizer(press);

    driver.touchDown(P);
    // Past the 0.5 s minimum, so the press has begun before the finger moves. The 60-point move
    // that follows is then a change, where before the start it would have made the gesture fail.
    driver.advance(0.6);
    driver.touchMove({ 160, 300 });
    driver.touchMove({ 100, 300 });
    driver.touchUp();
    EXPECT_EQ(log, Lines({ "press began", "press changed", "press changed", "press ended" }));
    // The last point appears twice because lifting the finger reports Ended without a further
    // move.
    EXPECT_EQ(where, Lines({ "160,240", "160,300", "100,300", "100,300" }));
    EXPECT_EQ(press->state(), GestureRecognizerState::Possible) << "reset after its touch lifted";

    log.clear();
    driver.touchDown(P);
    driver.advance(0.6);
    driver.touchesCancel();
    EXPECT_EQ(log, Lines({ "press began", "press cancelled" }));

    // Taken off its view in the middle of a press.
    log.clear();
    driver.touchDown(P);
    driver.advance(0.6);
    // Removal ends the running press as cancelled, and the touches that follow add nothing to the
    // log. The local pointer keeps the recognizer alive for the checks below.
    view->removeGestureRecognizer(press.get());
    driver.touchMove({ 160, 300 });
    driver.touchUp();
    EXPECT_EQ(log, Lines({ "press began", "press cancelled" }));
    EXPECT_EQ(press->view(), nullptr);
    EXPECT_TRUE(view->gestureRecognizers().empty());
}

TEST(GestureRecognizer, ARecognizerWaitsForTheOneItRequiresToFail)
{
    struct {
        const char* name;
        GestureRecognizerState decision;
        // Recognized is logged as "ended", so a discrete decision gives one line and a continuous
        // one gives two.
        Lines expected;
    } cases[] = {
        { "the other fails", GestureRecognizerState::Failed, { "tap ended" } },
        { "the other recognizes", GestureRecognizerState::Recognized, { "other ended" } },
        { "the other begins", GestureRecognizerState::Began, { "other began", "other ended" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDriver driver;
        Lines log;
        auto view = std::make_shared<View>(driver.window().bounds());
        driver.window().addSubview(view);
        auto tap = logged(std::make_shared<TapGestureRecognizer>(), log, "tap");
        auto other = logged(std::make_shared<ManualRecognizer>(), log, "other");
        tap->requireGestureRecognizerToFail(other);
        view->addGestureRecognizer(tap);
        view->addGestureRecognizer(other);

        driver.touchDown(P);
        driver.advance(0.1);
        driver.touchUp();
        // The touch was a complete tap, yet the recognizer stays in Possible and runs no action
        // until the other one has decided.
        EXPECT_EQ(log, Lines()) << "the tap waits";
        EXPECT_EQ(tap->state(), GestureRecognizerState::Possible);
        other->decide(c.decision);
        // A gesture that has begun must also be ended, which gives the second line of the last
        // case.
        if (c.decision == GestureRecognizerState::Began) other->decide(GestureRecognizerState::Ended);
        // Leaves time for a tap that was wrongly held over to show up in the log after the other
        // one has won.
        driver.advance(1);
        EXPECT_EQ(log, c.expected);
    }
}

TEST(GestureRecognizer, ARequiredRecognizerThatIsNotAtWorkIsNotWaitedFor)
{
    TestDriver driver;
    Lines log;
    auto left = std::make_shared<View>(gfx::Rect { 0, 0, 160, 480 });
    auto right = std::make_shared<View>(gfx::Rect { 160, 0, 160, 480 });
    driver.window().addSubview(left);
    driver.window().addSubview(right);
    auto tap = logged(std::make_shared<TapGestureRecognizer>(), log, "tap");
    auto other = logged(std::make_shared<ManualRecognizer>(), log, "other");
    tap->requireGestureRecognizerToFail(other);
    left->addGestureRecognizer(tap);
    right->addGestureRecognizer(other);
    // Lands at x = 80, in the left view only. The other recognizer sits on the right view, gets no
    // touch and so would not come to fail; waiting for it would block the tap for good.
    driver.tap({ 80, 240 });
    EXPECT_EQ(log, Lines({ "tap ended" }));
}

TEST(GestureRecognizer, ASubclassThatFailsInTouchesBeganLetsTheTouchesThrough)
{
    TestDriver driver;
    Lines log;
    auto view = std::make_shared<RecordingView>(driver.window().bounds(), log);
    driver.window().addSubview(view);
    auto capped = logged(std::make_shared<CappedTapRecognizer>(), log, "capped");
    // Holds touches-began back from the view while this recognizer is undecided. The touch at 450
    // makes it fail immediately, so the view hears of the touch without delay.
    capped->setDelaysTouchesBegan(true);
    auto twice = logged(tapRecognizer(2, 1), log, "twice");
    view->addGestureRecognizer(capped);
    view->addGestureRecognizer(twice);

    driver.touchDown({ 160, 450 });
    EXPECT_EQ(log, Lines({ "view began 160,450" })) << "nothing holds touches-began";
    driver.advance(0.05);
    driver.touchUp();
    EXPECT_EQ(log, Lines({ "view began 160,450" })) << "the double tap holds touches-ended";
    // With no second tap in this time the double tap fails, and the touches-ended it was holding
    // goes to the view.
    driver.advance(kTapMaxInterval);
    EXPECT_EQ(log, Lines({ "view began 160,450", "view ended 160,450" }));

    log.clear();
    // Above the 430 limit, so the tap is recognized; the touches-began held back for it is dropped
    // and the view hears nothing.
    driver.tap({ 160, 400 });
    EXPECT_EQ(log, Lines({ "capped ended" }));
}
