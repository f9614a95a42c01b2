// The recognizers of one view working together as the reading surface sets them up: a single tap that delays
// touches-began, a two-finger tap, a double tap, left and right swipes that neither cancel nor delay touches
// and wait for the single tap to fail, and a long press of 0.4 s that does not cancel touches and waits for
// both swipes to fail. The view's own handlers run beside them.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "TouchLog.h"
#include "ui/gestures/LongPressGestureRecognizer.h"
#include "ui/gestures/SwipeGestureRecognizer.h"
#include "ui/gestures/TapGestureRecognizer.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;
using namespace lumentra::ui::testing;

namespace {

class ReadingGestures : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_shared<RecordingView>(driver.window().bounds(), log);
        driver.window().addSubview(view);

        singleTap = logged(std::make_shared<TapGestureRecognizer>(), log, "singleTap");
        singleTap->setDelaysTouchesBegan(true);
        twoFingerTap = logged(std::make_shared<TapGestureRecognizer>(), log, "twoFingerTap");
        twoFingerTap->setNumberOfTouchesRequired(2);
        doubleTap = logged(std::make_shared<TapGestureRecognizer>(), log, "doubleTap");
        doubleTap->setNumberOfTapsRequired(2);
        swipeLeft = swipe(SwipeGestureRecognizerDirection::Left, "swipeLeft");
        swipeRight = swipe(SwipeGestureRecognizerDirection::Right, "swipeRight");
        longPress = logged(std::make_shared<LongPressGestureRecognizer>(), log, "longPress");
        longPress->setMinimumPressDuration(0.4);
        longPress->setCancelsTouchesInView(false);
        longPress->requireGestureRecognizerToFail(swipeLeft);
        longPress->requireGestureRecognizerToFail(swipeRight);
        for (const auto& r : all()) view->addGestureRecognizer(r);
    }

    std::shared_ptr<SwipeGestureRecognizer> swipe(SwipeGestureRecognizerDirection direction, const char* name)
    {
        auto recognizer = std::make_shared<SwipeGestureRecognizer>();
        recognizer->setDirection(direction);
        recognizer->setCancelsTouchesInView(false);
        recognizer->setDelaysTouchesBegan(false);
        recognizer->setDelaysTouchesEnded(false);
        recognizer->requireGestureRecognizerToFail(singleTap);
        // Says whether the single tap had failed when the swipe was recognized.
        recognizer->addTarget([this, name](GestureRecognizer& r) {
            log.push_back(
                std::string(name) + " " + stateName(r.state()) + " after singleTap " + stateName(singleTap->state()));
        });
        return recognizer;
    }

    std::vector<std::shared_ptr<GestureRecognizer>> all() const
    {
        return { singleTap, twoFingerTap, doubleTap, swipeLeft, swipeRight, longPress };
    }

    void setPaused(bool paused)
    {
        for (const auto& r : all()) r->setEnabled(!paused);
    }

    TestDriver driver;
    Lines log;
    std::shared_ptr<RecordingView> view;
    std::shared_ptr<TapGestureRecognizer> singleTap, twoFingerTap, doubleTap;
    std::shared_ptr<SwipeGestureRecognizer> swipeLeft, swipeRight;
    std::shared_ptr<LongPressGestureRecognizer> longPress;
};

} // namespace

TEST_F(ReadingGestures, ATapIsTheSingleTapAloneAndItsTouchesNeverReachTheView)
{
    driver.tap({ 160, 240 });
    driver.advance(1);
    EXPECT_EQ(log, Lines({ "singleTap ended" }));
}

TEST_F(ReadingGestures, ATapThatMovesFailsAndReleasesItsHeldTouchesBeganAtTheTouchDownPoint)
{
    driver.touchDown({ 100, 200 });
    driver.advance(0.05);
    driver.touchMove({ 105, 203 });
    EXPECT_EQ(log, Lines()) << "the single tap still holds touches-began";
    driver.touchMove({ 110, 200 });
    EXPECT_EQ(log, Lines({ "view began 100,200", "view moved 110,200" }));
    driver.touchMove({ 130, 200 });
    driver.touchUp();
    driver.advance(1);
    EXPECT_EQ(log, Lines({ "view began 100,200", "view moved 110,200", "view moved 130,200", "view ended 130,200" }));
    EXPECT_EQ(singleTap->state(), GestureRecognizerState::Possible) << "reset once its touch lifted";
}

TEST_F(ReadingGestures, ADoubleTapFiresTheSingleTapOnceForItsFirstTapThenTheDoubleTap)
{
    driver.tap({ 160, 240 });
    EXPECT_EQ(log, Lines({ "singleTap ended" })) << "the first tap does not wait for a second";
    driver.advance(0.1);
    driver.tap({ 163, 238 });
    driver.advance(1);
    EXPECT_EQ(log, Lines({ "singleTap ended", "doubleTap ended" }));

    // Too slow or too far apart for a double tap: two single taps.
    for (const auto& [wait, second] :
        { std::pair { 0.35, gfx::Point { 160, 240 } }, { 0.1, gfx::Point { 160, 290 } } }) {
        log.clear();
        driver.tap({ 160, 240 });
        driver.advance(wait);
        driver.tap(second);
        driver.advance(1);
        EXPECT_EQ(log, Lines({ "singleTap ended", "singleTap ended" })) << wait;
    }
}

TEST_F(ReadingGestures, ASwipeIsRecognizedOnlyOnceTheSingleTapHasFailedAndTheViewFollowsItsTouches)
{
    driver.swipe({ 200, 240 }, { 100, 240 });
    driver.advance(1);
    EXPECT_EQ(log,
        Lines({ "view began 200,240", "view moved 180,240", "view moved 160,240",
            "swipeLeft ended after singleTap failed", "view moved 140,240", "view moved 120,240", "view moved 100,240",
            "view ended 100,240" }));

    log.clear();
    driver.swipe({ 100, 240 }, { 200, 250 });
    driver.advance(1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(std::count(log.begin(), log.end(), "swipeRight ended after singleTap failed"), 1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& l) { return l.find("swipeLeft") == 0; }), 0);
}

TEST_F(ReadingGestures, TheLongPressWaitsForBothSwipesToFail)
{
    // At 0.4 s both swipes have failed (at 0.3 s): the long press begins at once.
    driver.touchDown({ 160, 240 });
    driver.advance(0.39);
    EXPECT_EQ(log, Lines());
    driver.advance(0.02);
    EXPECT_EQ(log, Lines({ "longPress began", "view began 160,240" }));
    driver.touchUp();
    log.clear();
    driver.advance(1);

    // A shorter press would be due while the swipes may still happen: it waits until they fail at 0.3 s.
    longPress->setMinimumPressDuration(0.2);
    driver.touchDown({ 160, 240 });
    driver.advance(0.29);
    EXPECT_EQ(log, Lines()) << "held by the swipes";
    driver.advance(0.02);
    EXPECT_EQ(log, Lines({ "longPress began", "view began 160,240" }));
    driver.touchUp();
    driver.advance(1);

    // A swipe recognized within the press's time fails it.
    log.clear();
    driver.touchDown({ 200, 240 });
    driver.advance(0.1);
    driver.touchMove({ 140, 240 });
    driver.advance(1);
    driver.touchUp();
    EXPECT_EQ(std::count(log.begin(), log.end(), "longPress began"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "swipeLeft ended after singleTap failed"), 1);
}

TEST_F(ReadingGestures, ALongPressThatHasBegunFailsTheTapsOfItsTouches)
{
    driver.touchDown({ 160, 240 });
    driver.advance(0.45);
    // Lifted before a tap's 0.5 s: a tap, had the long press not begun.
    driver.touchUp();
    driver.advance(1);
    EXPECT_EQ(log, Lines({ "longPress began", "view began 160,240", "longPress ended", "view ended 160,240" }));
}

TEST_F(ReadingGestures, ATwoFingerTapIsTheTwoFingerTapAlone)
{
    Lines where;
    twoFingerTap->addTarget([&](GestureRecognizer& r) {
        for (int i = 0; i < r.numberOfTouches(); ++i) where.push_back(text(r.locationOfTouch(i, view.get())));
    });
    driver.twoFingerTap({ 100, 200 }, { 220, 200 });
    driver.advance(1);
    // The single tap fails at the second finger and lets both reach the view; the two-finger tap, which cancels
    // touches in its view, takes them back.
    EXPECT_EQ(log, Lines({ "view began 100,200 220,200", "twoFingerTap ended", "view cancelled 100,200 220,200" }));
    EXPECT_EQ(where, Lines({ "100,200", "220,200" }));
}

TEST_F(ReadingGestures, PausedRecognizersSeeNothing)
{
    setPaused(true);
    driver.tap({ 160, 240 });
    driver.advance(0.1);
    driver.tap({ 160, 240 });
    driver.longPress({ 160, 240 });
    driver.swipe({ 200, 240 }, { 100, 240 });
    driver.advance(1);
    for (const auto& line : log) EXPECT_EQ(line.rfind("view ", 0), 0u) << line;
    EXPECT_EQ(std::count(log.begin(), log.end(), "view began 160,240"), 3) << "nothing held touches-began";

    setPaused(false);
    log.clear();
    driver.tap({ 160, 240 });
    EXPECT_EQ(log, Lines({ "singleTap ended" }));
}

TEST_F(ReadingGestures, PausingInTheMiddleOfAGestureCancelsItAndReleasesHeldTouches)
{
    driver.touchDown({ 160, 240 });
    setPaused(true);
    EXPECT_EQ(log, Lines({ "view began 160,240" }));
    driver.touchUp();
    setPaused(false);
    driver.advance(1);

    log.clear();
    driver.touchDown({ 160, 240 });
    driver.advance(0.5);
    setPaused(true);
    driver.touchMove({ 160, 300 });
    driver.touchUp();
    EXPECT_EQ(log,
        Lines({ "longPress began", "view began 160,240", "longPress cancelled", "view moved 160,300",
            "view ended 160,300" }));
}
