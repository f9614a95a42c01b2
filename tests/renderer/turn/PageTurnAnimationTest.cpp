#include "renderer/turn/PageTurn.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TurnTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "renderer/turn/PageTurnDelegate.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

// Records what a turn reports and checks the mesh at every step.
class Recorder : public PageTurnDelegate {
public:
    void pageTurnWillBeginAnimatingFlip(PageTurn&, int flag) override
    {
        events.push_back("begin " + std::to_string(flag));
    }
    void pageTurnDidStep(PageTurn& turn) override
    {
        ++steps;
        EXPECT_TRUE(meshIsSound(turn));
        EXPECT_TRUE(meshFollowsFold(turn));
        if (turn.bended()) folds.push_back(turn.fold());
        if (onStep) onStep(turn);
    }
    void pageTurnDidSettleOnSide(PageTurn&, int side) override { events.push_back("settle " + std::to_string(side)); }
    void pageTurnDidEndAnimatingFlip(PageTurn& turn, int flag) override
    {
        events.push_back("end " + std::to_string(flag));
        if (onEnd) onEnd(turn);
    }

    std::vector<std::string> events;
    std::vector<Fold> folds;
    int steps = 0;
    std::function<void(PageTurn&)> onStep;
    std::function<void(PageTurn&)> onEnd;
};

class PageTurnAnimation : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::RunLoop::setMainThread();
        fnd::Clock::setVirtual(5000);
    }
    void TearDown() override
    {
        fnd::RunLoop::main().runPending();
        fnd::Clock::setReal();
    }

    // Lets `seconds` of clock time pass, one timer interval at a time.
    static void run(double seconds)
    {
        for (double passed = 0; passed < seconds - 1e-9; passed += PageTurn::kStepInterval) {
            fnd::Clock::advance(PageTurn::kStepInterval);
            fnd::RunLoop::main().runPending();
        }
    }

    Recorder recorder;
};

using Events = std::vector<std::string>;

} // namespace

TEST_F(PageTurnAnimation, CompletedTurnLaysTheSheetOnItsOtherSide)
{
    const auto turn = makeTurn(kPhonePage, 0, &recorder);
    // Not a whole number of steps, so that the last step falls clearly after the end.
    turn->flipPageWithStartPoint({ 320, 300 }, { 100, 320 }, { -320, 300 }, 0.29, 100);
    EXPECT_TRUE(turn->isAnimating());
    EXPECT_EQ(recorder.events, Events({ "begin 1" }));
    run(0.27);
    EXPECT_EQ(recorder.events, Events({ "begin 1" }));
    EXPECT_EQ(recorder.steps, 9);
    EXPECT_EQ(recorder.folds.size(), 9u);
    run(0.03);
    EXPECT_EQ(recorder.events, Events({ "begin 1", "settle 1", "end 0" }));
    EXPECT_EQ(recorder.steps, 10);
    EXPECT_FALSE(turn->isAnimating());
    EXPECT_EQ(turn->activeSide(), 1);
    EXPECT_FALSE(turn->bended());
    run(0.3);
    EXPECT_EQ(recorder.steps, 10);
}

// A turn finished at once ends as its last step would: a completed one on the other side, a cancelled one on its
// own, with the same reports, and no step comes after. Without an animation nothing happens.
TEST_F(PageTurnAnimation, AFinishedTurnEndsAtOnceWhereItWasGoing)
{
    struct Case {
        const char* name;
        std::function<void(PageTurn&)> start;
        Events events;
        int side;
    };
    const Case cases[] = {
        { "completed",
            [](PageTurn& t) {
                t.flipPageWithStartPoint({ 320, 300 }, { 100, 320 }, { -320, 300 }, 0.5, 100);
            },
            { "begin 1", "settle 1", "end 0" }, 1 },
        { "cancelled",
            [](PageTurn& t) {
                t.cancelFlipPageWithStartPoint({ 320, 300 }, { 200, 350 }, 0.3);
            },
            { "begin 1", "settle 0", "end 1" }, 0 },
        { "none", [](PageTurn&) {}, {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder local;
        const auto turn = makeTurn(kPhonePage, 0, &local);
        c.start(*turn);
        run(0.09);
        const int steps = local.steps;
        turn->finishAnimation();
        EXPECT_EQ(local.events, c.events);
        EXPECT_EQ(local.steps, c.events.empty() ? 0 : steps + 1);
        EXPECT_FALSE(turn->isAnimating());
        EXPECT_FALSE(turn->bended());
        EXPECT_EQ(turn->activeSide(), c.side);
        run(0.6);
        EXPECT_EQ(local.events, c.events);
    }
}

TEST_F(PageTurnAnimation, TurnsEndingWhereTheyBeganKeepTheirSide)
{
    struct Case {
        const char* name;
        int side;
        std::function<void(PageTurn&)> start;
        const char* flag;
    };
    const Case cases[] = {
        { "cancelled drag", 0,
            [](PageTurn& t) {
                t.cancelFlipPageWithStartPoint({ 320, 300 }, { 200, 350 }, 0.3);
            },
            "1" },
        { "cancelled drag, side 1", 1,
            [](PageTurn& t) {
                t.cancelFlipPageWithStartPoint({ 0, 100 }, { 150, 40 }, 0.3);
            },
            "0" },
        // The backward turn of a single page: the sheet starts turned over and falls back flat onto its own side.
        { "flip back to the touch-down point", 0,
            [](PageTurn& t) {
                t.flipPageWithStartPoint({ 320, 460 }, { -320, 460 }, { 320, 460 }, 0.5, 100);
            },
            "1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder local;
        const auto turn = makeTurn(kPhonePage, c.side, &local);
        c.start(*turn);
        run(0.6);
        EXPECT_EQ(local.events,
            Events(
                { std::string("begin ") + c.flag, "settle " + std::to_string(c.side), std::string("end ") + c.flag }));
        EXPECT_EQ(turn->activeSide(), c.side);
        EXPECT_FALSE(turn->bended());
    }
}

TEST_F(PageTurnAnimation, BackwardTurnShowsTheSheetTurnedOverAtOnce)
{
    const auto turn = makeTurn(kPhonePage, 0, &recorder);
    turn->flipPageWithStartPoint({ 320, 460 }, { -320, 460 }, { 320, 460 }, 0.5, 100);
    turn->flipStep();
    ASSERT_EQ(recorder.folds.size(), 1u);
    // Folded along the spine: the whole page lies over the previous one.
    EXPECT_EQ(recorder.folds[0].x0.x, 0);
    EXPECT_EQ(recorder.folds[0].x1.x, 0);
    EXPECT_NEAR(recorder.folds[0].p.x, -320, 1e-3);
}

TEST_F(PageTurnAnimation, ProgressFollowsTheClockAndALateStepEndsTheTurn)
{
    // A cancel from a point level with the touch-down point moves straight back, so the fold stays vertical,
    // halfway between the touch-down point and the moving point.
    const auto turn = makeTurn(kPhonePage, 0, &recorder);
    turn->cancelFlipPageWithStartPoint({ 320, 200 }, { 120, 200.5f }, 0.3);
    run(0.15);
    ASSERT_FALSE(recorder.folds.empty());
    const Fold& halfway = recorder.folds.back();
    EXPECT_NEAR(halfway.x0.x, 270, 0.01);
    EXPECT_EQ(halfway.x1.x, halfway.x0.x);
    // The timer skips the steps it missed; the next one comes late and ends the turn.
    fnd::Clock::advance(1.0);
    fnd::RunLoop::main().runPending();
    EXPECT_FALSE(turn->isAnimating());
    EXPECT_EQ(recorder.events, Events({ "begin 1", "settle 0", "end 1" }));
}

TEST_F(PageTurnAnimation, SwipeArcsDipIntoThePage)
{
    struct Case {
        const char* name;
        PageSize page;
        int side;
        FoldPoint start, end;
        float extraRadius;
        bool upward; // the arc runs above the lower edge rather than below the upper one
    };
    // The swipes of a single page, of a spread's right sheet and of a spread's left sheet.
    const Case cases[] = {
        { "next page", kPhonePage, 0, { 320, 0 }, { -320, 0 }, 0.5f, false },
        { "next page of a spread", kTabletSpreadPage, 0, { 512, 0 }, { -512, 0 }, 0.5f, false },
        { "previous page of a spread", kTabletSpreadPage, 1, { 0, 0 }, { 1024, 0 }, 100, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder local;
        const auto turn = makeTurn(c.page, c.side, &local);
        turn->flipPageWithStartPoint(c.start, c.start, c.end, 0.5, c.extraRadius);
        // A step with no time passed finds the finger where it went down: the sheet lies flat.
        turn->flipStep();
        EXPECT_EQ(local.steps, 1);
        EXPECT_FALSE(turn->bended());
        run(0.48);
        ASSERT_GE(local.folds.size(), 10u);
        // From a corner, the folded corner is the moving point itself.
        for (const Fold& fold : local.folds) EXPECT_GE(fold.p.y, 0);
        run(0.03);
        EXPECT_EQ(turn->activeSide(), 1 - c.side);
    }
}

TEST_F(PageTurnAnimation, FlipWithoutAnArcMovesStraight)
{
    // The current point is the end point: circles around both are the same circle.
    const auto turn = makeTurn(kPhonePage, 0, &recorder);
    turn->flipPageWithStartPoint({ 320, 200 }, { 100, 200 }, { 100, 200 }, 0.3, 0);
    run(0.15);
    ASSERT_FALSE(recorder.folds.empty());
    for (const Fold& fold : recorder.folds) EXPECT_NEAR(fold.x0.x, 210, 1e-3);
    run(0.2);
    EXPECT_EQ(recorder.events, Events({ "begin 1", "settle 1", "end 0" }));
}

TEST_F(PageTurnAnimation, StoppedOrDestroyedTurnsStepNoMore)
{
    const size_t pendingBefore = fnd::RunLoop::main().pendingCount();
    const auto stopped = makeTurn(kPhonePage, 0, &recorder);
    stopped->flipPageWithStartPoint({ 320, 300 }, { 100, 320 }, { -320, 300 }, 0.3, 100);
    run(0.06);
    stopped->stopAnimation();
    const int steps = recorder.steps;
    run(0.6);
    EXPECT_EQ(recorder.steps, steps);
    EXPECT_FALSE(stopped->isAnimating());

    Recorder other;
    auto destroyed = makeTurn(kPhonePage, 0, &other);
    destroyed->flipPageWithStartPoint({ 320, 300 }, { 100, 320 }, { -320, 300 }, 0.3, 100);
    destroyed.reset();
    run(0.6);
    EXPECT_EQ(other.steps, 0);
    EXPECT_EQ(fnd::RunLoop::main().pendingCount(), pendingBefore);
}

TEST_F(PageTurnAnimation, DelegateMayDestroyTheTurnFromItsReports)
{
    // The book view may drop a sheet as the turn ends, or on any step.
    for (int when = 0; when < 2; ++when) {
        SCOPED_TRACE(when);
        Recorder local;
        std::unique_ptr<PageTurn> turn = makeTurn(kPhonePage, 0, &local);
        int stepsAfter = 0;
        if (when == 0)
            local.onEnd = [&](PageTurn&) { turn.reset(); };
        else
            local.onStep = [&](PageTurn&) {
                if (!turn) ++stepsAfter;
                turn.reset();
            };
        turn->flipPageWithStartPoint({ 320, 300 }, { 100, 320 }, { -320, 300 }, 0.3, 100);
        run(0.6);
        EXPECT_FALSE(turn);
        EXPECT_EQ(stepsAfter, 0);
    }
}
