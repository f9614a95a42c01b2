// View animations on the clock: the block and begin/commit forms move frames, alpha and colours step by step,
// end where the block put them, and report their end once.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/testing/TestDriver.h"
#include "ui/core/View.h"
#include "ui/core/ViewAnimation.h"

using namespace lumentra;
using namespace lumentra::ui;

// Steps a test clock through view animations and reads the views' properties on the way. A
// property set inside a block, or between begin and commit, does not jump: its getter gives the
// moving value, which starts at the old one and reaches the new one as the clock advances. The
// completion tells whether the animation ran to its end. Later tests disturb a running animation
// with a second one or with a plain set, and check both the final value and that report.
TEST(ViewAnimation, BlockMovesTheFrameOverItsDurationAndCompletesOnce)
{
    TestDriver driver;
    auto view = std::make_shared<View>(gfx::Rect(0, 100, 40, 40));
    view->setBackgroundColor(gfx::Color::redColor());
    driver.window().addSubview(view);
    driver.runPending();
    // A counter and not a flag, so that a completion called twice would show.
    int completions = 0;
    bool finishedFlag = false;
    ViewAnimation::animate(
        0.4,
        [&] {
            view->setFrame({ 200, 100, 40, 40 });
        },
        [&](bool finished) {
            ++completions;
            finishedFlag = finished;
        });
    EXPECT_EQ(view->frame().x(), 0) << "the view starts where it was";
    driver.advance(0.2);
    // The bounds are wide because the check is only that the view is well on its way at half time;
    // the exact place depends on the pace of the movement.
    EXPECT_GT(view->frame().x(), 20);
    EXPECT_LT(view->frame().x(), 180);
    EXPECT_EQ(completions, 0);
    // The clock is now at 0.5 s, past the 0.4 s duration, so the frame must be exactly the target.
    driver.advance(0.3);
    EXPECT_EQ(view->frame(), gfx::Rect(200, 100, 40, 40));
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finishedFlag);
    // The point is the centre of the final frame, which covers 200 to 240 across and 100 to 140
    // down.
    EXPECT_EQ(driver.pixelAt({ 220, 120 }), (std::array<uint8_t, 4> { 255, 0, 0, 255 }));
}

TEST(ViewAnimation, BeginCommitUsesTheDefaultDurationAndCallsDidStopWithItsName)
{
    TestDriver driver;
    auto view = std::make_shared<View>(gfx::Rect(0, 0, 40, 40));
    driver.window().addSubview(view);
    std::vector<std::string> stops;
    ViewAnimation::beginAnimations("fade");
    ViewAnimation::setAnimationDidStop(
        [&](const std::string& name, bool finished) { stops.push_back(name + (finished ? " finished" : " stopped")); });
    view->setAlpha(0);
    view->setBackgroundColor(gfx::Color::blackColor());
    ViewAnimation::commitAnimations();
    // Committing starts the change but does not apply it: until the clock moves, alpha still reads
    // 1.
    EXPECT_EQ(view->alpha(), 1);
    driver.advance(0.1);
    EXPECT_GT(view->alpha(), 0.05);
    EXPECT_LT(view->alpha(), 0.95);
    EXPECT_TRUE(stops.empty());
    // 0.1 + 0.11 = 0.21 s, just past the 0.2 s default, so a noticeably longer default would fail
    // here.
    driver.advance(0.11);
    EXPECT_EQ(view->alpha(), 0) << "0.2 s unless set";
    EXPECT_EQ(view->backgroundColor(), gfx::Color::blackColor());
    EXPECT_EQ(stops, std::vector<std::string> { "fade finished" });
}

TEST(ViewAnimation, ALaterAnimationTakesThePropertyOverAndTheFirstEndsUnfinished)
{
    TestDriver driver;
    auto view = std::make_shared<View>(gfx::Rect(0, 0, 40, 40));
    driver.window().addSubview(view);
    std::vector<bool> ends;
    ViewAnimation::animate(
        1,
        [&] {
            view->setFrame({ 100, 0, 40, 40 });
        },
        [&](bool f) { ends.push_back(f); });
    driver.advance(0.5);
    // The clock stands still between this reading and the comparison below, so the two values can
    // be compared exactly.
    const double halfway = view->frame().x();
    ViewAnimation::animate(
        1,
        [&] {
            view->setFrame({ 0, 0, 40, 40 });
        },
        [&](bool f) { ends.push_back(f); });
    EXPECT_EQ(view->frame().x(), halfway) << "the second starts where the first had got to";
    // The second animation starts at 0.5 s and ends at 1.5 s; this step brings the clock to 1.6 s.
    driver.advance(1.1);
    EXPECT_EQ(view->frame().x(), 0);
    // The order counts: the first block reports false, having lost its property, before the second
    // reports true.
    EXPECT_EQ(ends, (std::vector<bool> { false, true }));
}

TEST(ViewAnimation, ASetMadeAtOnceKeepsItsPlaceAndTheBlockStillEndsAsItWould)
{
    // Each case starts a one-second block, sets the view at once three tenths in and looks at the end.
    struct Case {
        const char* name;
        // Runs inside the block, so its change is animated; setAtOnce runs outside any block while
        // that change is under way.
        std::function<void(View&)> animated;
        std::function<void(View&)> setAtOnce;
        std::function<void(View&)> expectAtTheEnd;
    };
    // The last two rows set a different property from the animated one. Frame and bounds share the
    // view's size, so a set through either must also hold against an animation made through the
    // other.
    const std::vector<Case> cases {
        { "a frame put elsewhere", [](View& v) { v.setFrame({ 100, 0, 40, 40 }); },
            [](View& v) { v.setFrame({ 300, 0, 40, 40 }); },
            [](View& v) { EXPECT_EQ(v.frame(), gfx::Rect(300, 0, 40, 40)); } },
        { "an alpha put back", [](View& v) { v.setAlpha(0); }, [](View& v) { v.setAlpha(1); },
            [](View& v) { EXPECT_EQ(v.alpha(), 1); } },
        { "a colour put elsewhere", [](View& v) { v.setBackgroundColor(gfx::Color::blackColor()); },
            [](View& v) { v.setBackgroundColor(gfx::Color::redColor()); },
            [](View& v) { EXPECT_EQ(v.backgroundColor(), gfx::Color::redColor()); } },
        { "a growing frame's bounds set", [](View& v) { v.setFrame({ 0, 0, 140, 40 }); },
            [](View& v) { v.setBounds({ 0, 0, 80, 40 }); },
            [](View& v) { EXPECT_EQ(v.frame().size, gfx::Size(80, 40)); } },
        { "a frame moved off a bounds animation", [](View& v) { v.setBounds({ 0, 0, 40, 140 }); },
            [](View& v) { v.setFrame({ 10, 10, 40, 40 }); },
            [](View& v) { EXPECT_EQ(v.frame(), gfx::Rect(10, 10, 40, 40)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDriver driver;
        auto view = std::make_shared<View>(gfx::Rect(0, 0, 40, 40));
        // A second view has a change in the same block that nothing disturbs, which shows that the
        // plain set stops only what it touches.
        auto other = std::make_shared<View>(gfx::Rect(0, 50, 40, 40));
        view->setBackgroundColor(gfx::Color::whiteColor());
        driver.window().addSubview(view);
        driver.window().addSubview(other);
        std::vector<bool> ends;
        ViewAnimation::animate(
            1,
            [&] {
                c.animated(*view);
                other->setAlpha(0);
            },
            [&](bool finished) { ends.push_back(finished); });
        driver.advance(0.3);
        c.setAtOnce(*view);
        // At 0.8 s the block is still running, so a leftover animation step would have overwritten
        // the value by now.
        driver.advance(0.5);
        c.expectAtTheEnd(*view);
        EXPECT_TRUE(ends.empty()) << "the block runs its whole second";
        // At 1.1 s the block is over. The value is checked again because the end of an animation
        // could also put its target back.
        driver.advance(0.3);
        c.expectAtTheEnd(*view);
        EXPECT_EQ(other->alpha(), 0) << "the block's other changes arrive";
        // A plain set does not make the block unfinished, unlike a second animation taking the
        // property over.
        EXPECT_EQ(ends, std::vector<bool> { true });
    }
}

TEST(ViewAnimation, ASetMadeAtOnceToWhereTheAnimationGoesLeavesItMovingThere)
{
    TestDriver driver;
    auto view = std::make_shared<View>(gfx::Rect(0, 0, 40, 40));
    driver.window().addSubview(view);
    // The target here is the same frame that is set directly below, and that is what separates
    // this test from the one before.
    ViewAnimation::animate(1, [&] { view->setFrame({ 100, 0, 40, 40 }); });
    driver.advance(0.3);
    const double before = view->frame().x();
    // As a layout pass that puts a moving view in its place does.
    view->setFrame({ 100, 0, 40, 40 });
    EXPECT_EQ(view->frame().x(), before) << "no jump to the end";
    driver.advance(0.3);
    // Still short of 100 at 0.6 s but further than before: the repeated set neither ended the
    // movement nor froze it.
    EXPECT_GT(view->frame().x(), before);
    EXPECT_LT(view->frame().x(), 100);
    // The steps add up to 0.3 + 0.3 + 0.5 = 1.1 s, past the one-second duration.
    driver.advance(0.5);
    EXPECT_EQ(view->frame(), gfx::Rect(100, 0, 40, 40));
}

TEST(ViewAnimation, DelayHoldsTheStartAndAnEmptyBlockCompletesAtOnce)
{
    TestDriver driver;
    auto view = std::make_shared<View>(gfx::Rect(0, 0, 40, 40));
    driver.window().addSubview(view);
    // The last argument is the delay, with an empty completion before it. The fade runs from 0.5 s
    // to 0.7 s, so alpha is untouched at 0.4 s and has arrived at 0.9 s.
    ViewAnimation::animate(
        0.2, [&] { view->setAlpha(0); }, {}, 0.5);
    driver.advance(0.4);
    EXPECT_EQ(view->alpha(), 1);
    driver.advance(0.5);
    EXPECT_EQ(view->alpha(), 0);
    bool done = false;
    // With no property changed there is nothing to wait for: the completion runs although the
    // clock is not advanced, so a caller must be ready for it before animate returns.
    ViewAnimation::animate(
        0.2, [] {}, [&](bool) { done = true; });
    EXPECT_TRUE(done);
}
