/*
 * Steps the main display link by hand on a virtual clock, so no test sleeps and the firing times
 * are exact. Moving the clock only makes work due; the callbacks run when the run loop's pending
 * work is run. A tick lasts as long as its subscription, and the link's single timer goes away
 * with the last one. The link and the run loop are shared by the tests, so each test drops its
 * subscriptions and the clock is made real again afterwards.
 */
#include "foundation/DisplayLink.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"

using namespace lumentra::fnd;

namespace {

class DisplayLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunLoop::setMainThread();
        Clock::setVirtual(0);
        // Work already waiting on the shared loop; the tests compare against this number instead
        // of zero.
        idle = RunLoop::main().pendingCount();
    }
    void TearDown() override { Clock::setReal(); }

    // Moves the clock on by `seconds`, stopping at each moment work falls due, as the test driver does.
    static void run(double seconds)
    {
        RunLoop& loop = RunLoop::main();
        // The time to the next work is read again after each firing, and seconds keeps what is
        // left. One big jump would fire a repeating tick once and lose the steps between. For
        // run(0.105) the last stop is at 0.1, and the remaining 0.005 is added after the loop.
        for (double next = loop.secondsUntilNextWork(); next <= seconds; next = loop.secondsUntilNextWork()) {
            Clock::advance(next);
            seconds -= next;
            loop.runPending();
        }
        Clock::advance(seconds);
        loop.runPending();
    }

    size_t idle = 0;
};

} // namespace

TEST_F(DisplayLinkTest, TicksStepByTheirOwnIntervalsOnOneTimerThatGoesWithTheLastTick)
{
    DisplayLink& link = DisplayLink::main();
    std::vector<double> frames, turns;
    DisplayLink::Subscription frame = link.add([&](double now) { frames.push_back(now); });
    DisplayLink::Subscription turn = link.add([&](double now) { turns.push_back(now); }, 0.03);
    EXPECT_TRUE(link.isRunning());
    // Two ticks with different intervals still share one timer.
    EXPECT_EQ(RunLoop::main().pendingCount(), idle + 1);

    // Holds six frames of 1/60 s, the last at 0.1, and three turns of 0.03 s, the last at 0.09;
    // the next turn would come at 0.12.
    run(0.105);
    ASSERT_EQ(frames.size(), 6u);
    ASSERT_EQ(turns.size(), 3u);
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_NEAR(frames[i], (i + 1) / 60.0, 1e-9) << i;
    for (size_t i = 0; i < turns.size(); ++i) EXPECT_NEAR(turns[i], (i + 1) * 0.03, 1e-9) << i;

    frame.reset();
    EXPECT_TRUE(link.isRunning());
    turn.reset();
    EXPECT_FALSE(link.isRunning());
    EXPECT_EQ(RunLoop::main().pendingCount(), idle);
    run(0.1);
    EXPECT_EQ(frames.size(), 6u);
    EXPECT_EQ(turns.size(), 3u);
}

TEST_F(DisplayLinkTest, ALateFiringStepsOnceAndDropsTheStepsItMissed)
{
    std::vector<double> steps;
    DisplayLink::Subscription tick = DisplayLink::main().add([&](double now) { steps.push_back(now); }, 0.05);
    // Passes the steps at 0.05, 0.10, 0.15 and 0.20 without running the loop, so a single late
    // call with 0.23 has to stand for all of them.
    Clock::advance(0.23);
    RunLoop::main().runPending();
    EXPECT_EQ(steps, std::vector<double>({ 0.23 }));
    // Next at the first whole step after the late one: 0.25, not 0.28.
    EXPECT_NEAR(RunLoop::main().secondsUntilNextWork(), 0.02, 1e-9);
}

TEST_F(DisplayLinkTest, TicksLeavingAndJoiningWhileTheLinkFires)
{
    DisplayLink& link = DisplayLink::main();
    std::vector<std::string> calls;
    // Declared before the callbacks, which capture them by reference and reset or assign them
    // while the link is firing.
    DisplayLink::Subscription first, second, third, joined;
    first = link.add([&](double) {
        calls.push_back("first");
        // Leaves itself and the next one, due at the same moment; a new tick waits for its own first step.
        first.reset();
        second.reset();
        joined = link.add([&](double) { calls.push_back("joined"); });
    });
    second = link.add([&](double) { calls.push_back("second"); });
    third = link.add([&](double) { calls.push_back("third"); });
    Clock::advance(DisplayLink::kFrameInterval);
    RunLoop::main().runPending();
    EXPECT_EQ(calls, std::vector<std::string>({ "first", "third" }));
    Clock::advance(DisplayLink::kFrameInterval);
    RunLoop::main().runPending();
    // In the second frame the new tick runs after the third, which joined earlier.
    EXPECT_EQ(calls, std::vector<std::string>({ "first", "third", "third", "joined" }));
    third.reset();
    joined.reset();
    EXPECT_FALSE(link.isRunning());
}
