// The scroll view after the finger lifts (paging, gliding, bouncing back), its inset and flags, and its own
// pan recognizer among others.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "TouchLog.h"
#include "ui/gestures/PanGestureRecognizer.h"
#include "ui/controls/ScrollView.h"
#include "ui/controls/ScrollViewDelegate.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;
using namespace lumentra::ui::testing;

namespace {

struct Recorder : ScrollViewDelegate {
    int willDecelerate = 0, didDecelerate = 0, animationEnds = 0;
    // One entry for each finished drag, telling whether movement followed it, so comparing the
    // whole list also checks the number of drags.
    std::vector<bool> endDragging;
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override { endDragging.push_back(decelerate); }
    void scrollViewWillBeginDecelerating(ScrollView&) override { ++willDecelerate; }
    void scrollViewDidEndDecelerating(ScrollView&) override { ++didDecelerate; }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { ++animationEnds; }
};

// Counts layout passes; the base class still does its own layout first, so the view behaves as
// usual.
class CountingScrollView : public ScrollView {
public:
    using ScrollView::ScrollView;
    int layouts = 0;
    void layoutSubviews() override
    {
        ScrollView::layoutSubviews();
        ++layouts;
    }
};

// A 320 × 400 scroll view at (0, 20) filling the phone's window below the status bar.
std::shared_ptr<ScrollView> makeScroll(TestDriver& driver, gfx::Size content)
{
    // The width makes a page 320 points, and the height makes the lowest resting offset the
    // content's height less 400.
    auto scroll = std::make_shared<ScrollView>(gfx::Rect(0, 20, 320, 400));
    scroll->setContentSize(content);
    driver.window().addSubview(scroll);
    return scroll;
}

} // namespace

TEST(ScrollViewSettling, APagedViewSettlesOnTheNearestPageOrTheNextOneAfterAFlick)
{
    // Pages are multiples of 320 points. Slowly dragging 100 stays below the half at 160 and falls
    // back, while 200 passes it. A flick of 60 in 0.1 s moves at 600 points a second and turns the
    // page though page 0 is nearer. Starting on page 1, a slow 300 reaches 620, which is nearest
    // to page 2 at 640.
    struct Case {
        const char* name;
        double startPage, dx, seconds, page;
    };
    // A finger moving left (dx < 0) drags the content toward later pages.
    const Case cases[] = {
        { "a slow short drag stays", 0, -100, 1, 0 },
        { "a slow drag past half a page goes on", 0, -200, 1, 1 },
        { "a quick short flick goes on", 0, -60, 0.1, 1 },
        { "a quick flick back goes back", 2, 60, 0.1, 1 },
        { "a slow long drag lands on the nearest page", 1, -300, 1.5, 2 },
        { "a flick goes one page at most", 0, -300, 0.1, 1 },
        { "no page before the first", 0, 100, 0.1, 0 },
        { "no page after the last", 4, -100, 0.1, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDriver driver;
        // Five pages, so the last one is page 4 at offset 1280.
        auto scroll = makeScroll(driver, { 320 * 5, 400 });
        scroll->setPagingEnabled(true);
        Recorder recorder;
        scroll->setDelegate(&recorder);
        scroll->setContentOffset({ 320 * c.startPage, 0 });
        driver.drag({ 200, 200 }, { 200 + c.dx, 200 }, c.seconds, 10);
        // Must be read before time advances. The view settles, and reports a deceleration, just
        // when the lift left it off its final page, so this one value predicts the flag, the
        // delegate's argument and the count below.
        const bool moves = scroll->contentOffset().x != 320 * c.page;
        EXPECT_EQ(scroll->isDecelerating(), moves);
        driver.advance(0.3);
        EXPECT_EQ(scroll->contentOffset(), gfx::Point(320 * c.page, 0));
        EXPECT_FALSE(scroll->isDecelerating());
        EXPECT_EQ(recorder.endDragging, std::vector<bool> { moves });
        EXPECT_EQ(recorder.didDecelerate, moves ? 1 : 0);
    }
}

TEST(ScrollViewSettling, ContentGlidesOnAndSlowsByTheDecelerationRate)
{
    TestDriver driver;
    // Leaves 4600 points to scroll, so the end of the content does not cut the glide short.
    auto scroll = makeScroll(driver, { 320, 5000 });
    Recorder recorder;
    scroll->setDelegate(&recorder);
    // 100 points in 0.1 s: 1000 points a second when the finger lifts.
    driver.drag({ 160, 300 }, { 160, 200 }, 0.1, 10);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 100);
    EXPECT_TRUE(scroll->isDecelerating());
    EXPECT_EQ(recorder.endDragging, std::vector<bool> { true });
    driver.advance(0.1);
    // Gone after t: v (1 − r^(1000 t)) / (−1000 ln r).
    const double k = -1000 * std::log(ScrollView::kDecelerationRateNormal);
    EXPECT_NEAR(scroll->contentOffset().y, 100 + 1000 * (1 - std::exp(-k * 0.1)) / k, 4);
    driver.advance(5);
    // Speed falls by k for each point travelled, so slowing from 1000 to 5 points a second takes
    // (1000 − 5) / k points. The expected resting place follows from a glide that stops at about
    // that speed.
    EXPECT_NEAR(scroll->contentOffset().y, 100 + (1000 - 5) / k, 1) << "until nearly still";
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(recorder.didDecelerate, 1);

    // A fast rate stops sooner; a finger coming down stops the glide where it is.
    scroll->setContentOffset({ 0, 0 });
    scroll->setDecelerationRate(ScrollView::kDecelerationRateFast);
    driver.drag({ 160, 300 }, { 160, 200 }, 0.1, 10);
    driver.advance(0.05);
    // Lands 0.05 s into the glide, while the content is still moving.
    driver.touchDown({ 160, 300 });
    // Read after the touch, so the exact comparison a second later shows that nothing moves under
    // the resting finger.
    const double held = scroll->contentOffset().y;
    EXPECT_FALSE(scroll->isDecelerating());
    driver.advance(1);
    EXPECT_EQ(scroll->contentOffset().y, held);
    driver.touchUp();
    // The count still stands at 1 from the first glide.
    EXPECT_EQ(recorder.didDecelerate, 1) << "a stopped glide does not report its end";
}

TEST(ScrollViewSettling, AGlideStopsAtTheEndOfTheContent)
{
    TestDriver driver;
    // The furthest resting offset is 700 − 400 = 300. The drag reaches 200 at 2000 points a
    // second, leaving 100 points for a glide that would otherwise go much further.
    auto scroll = makeScroll(driver, { 320, 700 });
    Recorder recorder;
    scroll->setDelegate(&recorder);
    driver.drag({ 160, 300 }, { 160, 100 }, 0.1, 10);
    driver.advance(3);
    EXPECT_EQ(scroll->contentOffset().y, 300);
    // Reaching the end counts as part of the same deceleration, so one end is reported.
    EXPECT_EQ(recorder.didDecelerate, 1);
}

TEST(ScrollViewSettling, BouncingFollowsTheFingerAtHalfPacePastTheEndsAndComesBack)
{
    // Past an end, half of the excess shows. A finger 100 down from the top gives −50. With 600
    // points of content the end is at 200, so a finger 300 up would reach 300, and the 100 beyond
    // becomes 50: 250. Content shorter than the view stays put unless both flags are set.
    struct Case {
        const char* name;
        bool bounces, alwaysVertical;
        double contentHeight, fingerDy;
        double duringDrag, atRest;
    };
    const Case cases[] = {
        { "above the top", true, false, 1000, 100, -50, 0 },
        { "without bouncing it stops at the top", false, false, 1000, 100, 0, 0 },
        { "below the end", true, false, 600, -300, 250, 200 },
        { "short content stays", true, false, 300, 100, 0, 0 },
        { "short content bounces when asked to", true, true, 300, 100, -50, 0 },
        { "always bouncing needs bouncing", false, true, 300, 100, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDriver driver;
        auto scroll = makeScroll(driver, { 320, c.contentHeight });
        scroll->setBounces(c.bounces);
        scroll->setAlwaysBounceVertical(c.alwaysVertical);
        Recorder recorder;
        scroll->setDelegate(&recorder);
        driver.touchDown({ 160, 200 });
        driver.advance(0.5);
        // A tenth of the way first, then the rest. The offset expected after the second move is
        // counted from where the finger landed, so the distance spent on beginning the drag is not
        // lost.
        driver.touchMove({ 160, 200 + c.fingerDy * 0.1 });
        driver.advance(0.5);
        driver.touchMove({ 160, 200 + c.fingerDy });
        EXPECT_DOUBLE_EQ(scroll->contentOffset().y, c.duringDrag);
        // The finger rests before it lifts: nothing to glide, only the way back.
        driver.advance(0.5);
        driver.touchUp();
        // The way back counts as decelerating too, though the finger lifted without speed. A view
        // already at its resting offset reports none.
        EXPECT_EQ(scroll->isDecelerating(), c.duringDrag != c.atRest);
        driver.advance(0.3);
        EXPECT_EQ(scroll->contentOffset().y, c.atRest);
        EXPECT_FALSE(scroll->isDecelerating());
        EXPECT_EQ(recorder.didDecelerate, c.duringDrag != c.atRest ? 1 : 0);
    }
}

TEST(ScrollViewSettling, TheContentInsetWidensTheRange)
{
    TestDriver driver;
    auto scroll = makeScroll(driver, { 320, 1000 });
    // The first value moves the upper limit from 0 to −20. The third adds 30 to the lower one:
    // 1000 − 400 + 30 = 630.
    scroll->setContentInset({ 20, 0, 30, 0 });
    EXPECT_EQ(scroll->minimumContentOffset(), gfx::Point(0, -20));
    EXPECT_EQ(scroll->maximumContentOffset(), gfx::Point(0, 630));
    // Each drag is 370 points long, so four of them ask for far more than the 650 points of the
    // range and the inset limit has to stop them.
    for (int i = 0; i < 4; ++i) driver.drag({ 160, 400 }, { 160, 30 }, 1, 10);
    // Gives a bounce time to end, so the offset read next is the resting one.
    driver.advance(1);
    EXPECT_EQ(scroll->contentOffset().y, 630);
    for (int i = 0; i < 4; ++i) driver.drag({ 160, 30 }, { 160, 400 }, 1, 10);
    driver.advance(1);
    EXPECT_EQ(scroll->contentOffset().y, -20);
    // The range is now 0 to 600, which puts the present −20 outside it; setting the inset does not
    // pull it back in.
    scroll->setContentInset({ 0, 0, 0, 0 });
    EXPECT_EQ(scroll->contentOffset().y, -20) << "a new inset leaves the offset";
}

TEST(ScrollViewSettling, EveryOffsetChangeAsksForLayoutAndAnAnimatedOneArrivesInAThirdOfASecond)
{
    TestDriver driver;
    auto scroll = std::make_shared<CountingScrollView>(gfx::Rect(0, 20, 320, 400));
    scroll->setContentSize({ 320, 2000 });
    Recorder recorder;
    scroll->setDelegate(&recorder);
    driver.window().addSubview(scroll);
    // Works off the layout asked for by the setup, so that the count taken next grows from offset
    // changes alone.
    driver.runPending();
    const int before = scroll->layouts;
    scroll->setContentOffset({ 0, 10 });
    driver.runPending();
    EXPECT_EQ(scroll->layouts, before + 1);

    // The offset has 300 points to travel. At 0.15 s it must lie strictly between its ends, and at
    // 0.35 s, past the third of a second, it must have arrived.
    scroll->setContentOffset({ 0, 310 }, true);
    EXPECT_TRUE(scroll->isScrollAnimating());
    driver.advance(0.15);
    EXPECT_GT(scroll->layouts, before + 1);
    EXPECT_GT(scroll->contentOffset().y, 10);
    EXPECT_LT(scroll->contentOffset().y, 310);
    driver.advance(0.2);
    EXPECT_EQ(scroll->contentOffset().y, 310);
    // The jump to 10 without animation reported no end, so the animation's is the only one.
    EXPECT_EQ(recorder.animationEnds, 1);

    // A new offset stops a glide at once.
    driver.drag({ 160, 300 }, { 160, 200 }, 0.1, 10);
    EXPECT_TRUE(scroll->isDecelerating());
    scroll->setContentOffset({ 0, 50 });
    driver.advance(1);
    EXPECT_EQ(scroll->contentOffset().y, 50);
    EXPECT_FALSE(scroll->isDecelerating());
}

// The log uses the content's own coordinates: the window's y less 20 for the view's origin plus
// the offset. The finger at 200 gives 180. At 190 with the content scrolled by 10 it is still 180,
// whereas with scrolling off it is 170.
TEST(ScrollViewSettling, DraggingAndScrollingCanBeSwitchedAndTheContentKeepsItsTouchesWhenAsked)
{
    struct Case {
        const char* name;
        bool scrollEnabled, canCancel;
        double offset;
        Lines contentLog;
    };
    const Case cases[] = {
        { "a drag scrolls and cancels the content's touch", true, true, 100,
            { "content began 160,180", "content cancelled 160,180" } },
        // The content moves with the finger: the touch stays where it was on it.
        { "the content keeps its touch", true, false, 100,
            { "content began 160,180", "content moved 160,180", "content moved 160,180", "content ended 160,180" } },
        { "scrolling off", false, true, 0,
            { "content began 160,180", "content moved 160,170", "content moved 160,80", "content ended 160,80" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDriver driver;
        auto scroll = makeScroll(driver, { 320, 1000 });
        scroll->setScrollEnabled(c.scrollEnabled);
        scroll->setCanCancelContentTouches(c.canCancel);
        scroll->setBounces(false);
        EXPECT_EQ(scroll->canCancelContentTouches(), c.canCancel);
        Lines log;
        scroll->addSubview(std::make_shared<RecordingView>(gfx::Rect(0, 0, 320, 1000), log, "content"));
        driver.touchDown({ 160, 200 });
        driver.advance(1);
        driver.touchMove({ 160, 190 });
        driver.advance(1);
        driver.touchMove({ 160, 100 });
        // The finger rests before lifting, so no glide adds to the 100 points it dragged.
        driver.advance(1);
        driver.touchUp();
        EXPECT_EQ(scroll->contentOffset().y, c.offset);
        EXPECT_EQ(log, c.contentLog);
    }
}

TEST(ScrollViewSettling, ItsOwnPanTakesOneFingerAndWaitsForTheRecognizerItRequiresToFail)
{
    // Two moves and a lift make the other pan act three times: began, changed, ended. In the
    // two-finger case it may not begin, so it cannot be what keeps the content still.
    struct Case {
        const char* name;
        bool otherMayBegin;
        int fingers;
        double offset;
        int otherActions;
    };
    const Case cases[] = {
        { "the other fails: the drag scrolls", false, 1, 100, 0 },
        { "the other pans: no scrolling", true, 1, 0, 3 },
        { "two fingers: no scrolling", false, 2, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDriver driver;
        auto scroll = makeScroll(driver, { 320, 1000 });
        auto other = std::make_shared<PanGestureRecognizer>();
        int otherActions = 0;
        other->addTarget([&](GestureRecognizer&) { ++otherActions; });
        // A refusal makes this pan fail, and that releases the scroll view's own pan, which is
        // waiting for it.
        other->setShouldBegin([&](GestureRecognizer&) { return c.otherMayBegin; });
        scroll->addGestureRecognizer(other);
        // Without this order the two pans would compete for the same finger. With it, the view
        // scrolls after the other has given up, and still covers the full 100 points.
        scroll->panGestureRecognizerRef()->requireGestureRecognizerToFail(other);
        EXPECT_EQ(scroll->panGestureRecognizer().maximumNumberOfTouches(), 1);
        if (c.fingers == 2) {
            driver.touchDown({ 100, 300 }, { 200, 300 });
            driver.touchMove({ 100, 250 }, { 200, 250 });
            driver.touchMove({ 100, 200 }, { 200, 200 });
            driver.touchesUp();
        } else {
            driver.touchDown({ 160, 300 });
            driver.touchMove({ 160, 250 });
            driver.touchMove({ 160, 200 });
            driver.touchUp();
        }
        // Gives a late scroll or glide time to show, so an offset of 0 means that none took place.
        driver.advance(1);
        EXPECT_EQ(scroll->contentOffset().y, c.offset);
        EXPECT_EQ(otherActions, c.otherActions);
    }
}
