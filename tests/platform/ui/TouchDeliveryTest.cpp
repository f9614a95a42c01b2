// Touches from the finger to the view: what a view's handlers are told, tap counts, two fingers, and how the
// recognizers' delaying and cancelling settings shape what the view sees.
#include <memory>

#include <gtest/gtest.h>

#include "TouchLog.h"
#include "foundation/Clock.h"
#include "ui/gestures/SwipeGestureRecognizer.h"
#include "ui/gestures/TapGestureRecognizer.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/TouchDispatcher.h"

using namespace lumentra;
using namespace lumentra::ui;
using namespace lumentra::ui::testing;

namespace {

// Keeps what each handler call was told about its touches.
class TouchKeeper : public View {
public:
    using View::View;
    // Plain values are copied at the time of the call, so what happens to the touch later cannot
    // alter an earlier entry.
    struct Seen {
        TouchPhase phase;
        // Both points are in the view's own coordinates, so they may lie outside its bounds or be
        // negative.
        gfx::Point location, previous;
        double timestamp;
        int tapCount;
        // Counts the touches of the whole event, including those that belong to other views.
        size_t eventTouches;
    };
    std::vector<Seen> seen;
    // When set, the view takes itself out of the window in the middle of its first handler call.
    bool leaveOnBegan = false;

    // The entry is made before the view leaves, so its location is still worked out while the view
    // is in the window.
    void touchesBegan(const TouchSet& t, const Event& e) override
    {
        keep(t, e);
        if (leaveOnBegan) removeFromSuperview();
    }
    void touchesMoved(const TouchSet& t, const Event& e) override { keep(t, e); }
    void touchesEnded(const TouchSet& t, const Event& e) override { keep(t, e); }
    void touchesCancelled(const TouchSet& t, const Event& e) override { keep(t, e); }

private:
    // Adds an entry for each touch and not for each call, so two fingers told of together give two
    // entries.
    void keep(const TouchSet& touches, const Event& event)
    {
        for (const auto& touch : touches) {
            seen.push_back({ touch->phase(), touch->locationInView(this), touch->previousLocationInView(this),
                touch->timestamp(), touch->tapCount(), event.allTouches().size() });
        }
    }
};

} // namespace

TEST(TouchDelivery, TheViewAFingerLandsOnFollowsItWhereverItGoes)
{
    TestDriver driver;
    auto view = std::make_shared<TouchKeeper>(gfx::Rect { 50, 100, 100, 100 });
    driver.window().addSubview(view);
    // Moving the clock off its start makes the expected timestamps 1 and 1.25, which a zero left
    // unset could not match.
    driver.advance(1);
    driver.touchDown({ 60, 110 });
    driver.advance(0.25);
    driver.touchMove({ 200, 300 });
    driver.touchUp();
    ASSERT_EQ(view->seen.size(), 3u);
    const auto& began = view->seen[0];
    EXPECT_EQ(began.phase, TouchPhase::Began);
    // The window point 60,110 less the view's origin 50,100 gives 10,10.
    EXPECT_EQ(began.location, (gfx::Point { 10, 10 }));
    EXPECT_EQ(began.timestamp, 1);
    const auto& moved = view->seen[1];
    EXPECT_EQ(moved.phase, TouchPhase::Moved);
    // 200 - 50 = 150 and 300 - 100 = 200, both past the view's 100 by 100 bounds.
    EXPECT_EQ(moved.location, (gfx::Point { 150, 200 })) << "outside its bounds, still its touch";
    EXPECT_EQ(moved.previous, (gfx::Point { 10, 10 }));
    EXPECT_DOUBLE_EQ(moved.timestamp, 1.25);
    EXPECT_EQ(view->seen[2].phase, TouchPhase::Ended);
    // touchUp is given no point, so the finger lifts where the last move left it.
    EXPECT_EQ(view->seen[2].location, (gfx::Point { 150, 200 }));

    // A view that leaves the window as a touch begins still gets the rest of that touch.
    view->seen.clear();
    view->leaveOnBegan = true;
    driver.touchDown({ 60, 110 });
    EXPECT_EQ(view->superview(), nullptr);
    driver.touchMove({ 70, 110 });
    driver.touchUp();
    // Began, moved and ended all arrive, although the view had no superview from the first of them
    // on.
    EXPECT_EQ(view->seen.size(), 3u);
}

// Each case makes a first gesture, waits, puts a finger down and reads the tap count. The rows lie
// on both sides of the limits: 44 points away still counts and 45 does not, 0.1 s is soon enough
// and 0.35 s is too late, and a drag is no tap to count from.
TEST(TouchDelivery, AFingerThatComesDownSoonAfterATapNearbyCountsAnotherTap)
{
    const struct {
        const char* name;
        double wait;
        gfx::Point second;
        bool firstIsATap;
        int tapCount;
    } cases[] = {
        { "soon, same place", 0.1, { 100, 100 }, true, 2 },
        { "soon, 44 points away", 0.1, { 144, 100 }, true, 2 },
        { "soon, 45 points away", 0.1, { 100, 145 }, true, 1 },
        { "0.35 s later", 0.35, { 100, 100 }, true, 1 },
        { "after a drag", 0.1, { 100, 100 }, false, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDriver driver;
        auto view = std::make_shared<TouchKeeper>(driver.window().bounds());
        driver.window().addSubview(view);
        if (c.firstIsATap)
            driver.tap({ 100, 100 });
        else
            driver.drag({ 100, 100 }, { 100, 130 }, 0.1, 2);
        driver.advance(c.wait);
        driver.touchDown(c.second);
        // The count is settled as the finger lands, so it is read before the finger lifts.
        EXPECT_EQ(view->seen.back().tapCount, c.tapCount);
        driver.advance(0.05);
        driver.touchUp();
        if (c.tapCount == 2) {
            driver.advance(0.1);
            // The third tap is made at the second one's place, so in the 44-point case it is near
            // the tap just before it and the count goes on to 3.
            driver.tap(c.second);
            EXPECT_EQ(view->seen.back().tapCount, 3);
        }
    }
}

TEST(TouchDelivery, TwoFingersOnTwoViewsReachEachViewAndTheRecognizerAboveBoth)
{
    TestDriver driver;
    Lines log;
    auto parent = std::make_shared<View>(driver.window().bounds());
    auto left = std::make_shared<TouchKeeper>(gfx::Rect { 0, 0, 160, 480 });
    auto right = std::make_shared<TouchKeeper>(gfx::Rect { 160, 0, 160, 480 });
    driver.window().addSubview(parent);
    parent->addSubview(left);
    parent->addSubview(right);
    auto twoFingers = logged(std::make_shared<TapGestureRecognizer>(), log, "twoFingers");
    twoFingers->setNumberOfTouchesRequired(2);
    // With cancelling off, the views still hear "ended" after the tap is recognized, which the
    // phases below rely on.
    twoFingers->setCancelsTouchesInView(false);
    parent->addGestureRecognizer(twoFingers);

    driver.touchDown({ 100, 200 });
    // The last argument numbers the finger, and the lifts below use the same numbers to say which
    // one goes up.
    driver.touchDown({ 200, 200 }, 1);
    driver.touchUp(0);
    driver.touchUp(1);
    // One line in the log means that the parent's recognizer joined touches from two different
    // subviews into a single tap.
    EXPECT_EQ(log, Lines({ "twoFingers ended" }));
    ASSERT_EQ(left->seen.size(), 2u);
    ASSERT_EQ(right->seen.size(), 2u);
    EXPECT_EQ(left->seen[0].location, (gfx::Point { 100, 200 }));
    // The right view starts at 160, so window x 200 is 40 inside it.
    EXPECT_EQ(right->seen[0].location, (gfx::Point { 40, 200 }));
    EXPECT_EQ(right->seen[0].eventTouches, 2u) << "the event holds both fingers";
    EXPECT_EQ(left->seen[1].phase, TouchPhase::Ended);
}

// Each log holds two "-" marks: one after the first tap, one after the moment for a second. The
// place of a line between them tells when it came, so an end logged after the second mark was held
// back until the double tap could no longer happen.
TEST(TouchDelivery, ARecognizerThatDelaysTouchesEndedOrCancelsThemShapesWhatTheViewSees)
{
    const struct {
        const char* name;
        // cancels decides how a recognized double tap finishes the view's touches. The first
        // touch's end is still held back by then, so the closing line names two points, as
        // "cancelled" or as "ended".
        bool delaysEnded, cancels, secondTap;
        Lines expected;
    } cases[] = {
        { "one tap: the end waits until the double tap fails", true, true, false,
            { "view began 100,100", "-", "-", "view ended 100,100" } },
        { "one tap, ends not delayed", false, true, false, { "view began 100,100", "view ended 100,100", "-", "-" } },
        { "double tap: both touches cancelled", true, true, true,
            { "view began 100,100", "-", "view began 100,100", "double ended", "view cancelled 100,100 100,100",
                "-" } },
        { "double tap, touches not cancelled", true, false, true,
            { "view began 100,100", "-", "view began 100,100", "double ended", "view ended 100,100 100,100", "-" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDriver driver;
        Lines log;
        auto view = std::make_shared<RecordingView>(driver.window().bounds(), log);
        driver.window().addSubview(view);
        auto twice = logged(std::make_shared<TapGestureRecognizer>(), log, "double");
        twice->setNumberOfTapsRequired(2);
        twice->setDelaysTouchesEnded(c.delaysEnded);
        twice->setCancelsTouchesInView(c.cancels);
        view->addGestureRecognizer(twice);

        driver.tap({ 100, 100 });
        log.push_back("-");
        driver.advance(0.1);
        if (c.secondTap) driver.tap({ 100, 100 });
        log.push_back("-");
        // A full second lets the wait for another tap run out, which releases an end that was held
        // back.
        driver.advance(1);
        EXPECT_EQ(log, c.expected);
    }
}

TEST(TouchDelivery, ASwipeThatCancelsTouchesTakesThemFromTheViewWhenItIsRecognized)
{
    TestDriver driver;
    Lines log;
    auto view = std::make_shared<RecordingView>(driver.window().bounds(), log);
    driver.window().addSubview(view);
    // No setting is changed here, so the test covers what a swipe does to the view's touches by
    // default.
    auto swipe = logged(std::make_shared<SwipeGestureRecognizer>(), log, "swipe");
    view->addGestureRecognizer(swipe);
    // The finger moves in steps of 20 points. The view sees 120 and 140; at 160 the swipe is
    // recognized, so that step reaches the view as a cancel and not as a move. Nothing follows it,
    // neither the rest of the path nor an "ended".
    driver.swipe({ 100, 100 }, { 200, 100 });
    EXPECT_EQ(log,
        Lines({ "view began 100,100", "view moved 120,100", "view moved 140,100", "swipe ended",
            "view cancelled 160,100" }));
}
