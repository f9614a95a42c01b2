/*
 * Exercises a per-thread work loop: queued and delayed work, timers, blocking calls between
 * threads, turn observers, wait caps and the wake handler. The test thread acts as the main thread
 * and pumps its loop with runPending() or runUntil(), while worker threads queue work onto it or
 * run loops of their own. Due times follow a virtual clock that moves only when a test advances
 * it, so no test but RealClock's waits for a due time to come round. Atomic flags tell one thread
 * when another has reached a given step, and the tests join their threads before they return.
 */
#include "foundation/RunLoop.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/Mutex.h"

using namespace lumentra::fnd;

namespace {

// A bound for waits on other threads; never reached when the code works.
constexpr double kPatience = 20;

class RunLoopTest : public ::testing::Test {
protected:
    // Time starts at 1000 in each of these tests, so a due time is 1000 plus the delay. Time-outs
    // given to runUntil() do not follow this clock: one test below runs into its time-out without
    // ever advancing it.
    void SetUp() override
    {
        RunLoop::setMainThread();
        Clock::setVirtual(1000);
    }
    // The main loop outlives a test, so work already due is run here instead of in the next test.
    // The test body's locals are gone by now; work that refers to them has to run before the body
    // returns.
    void TearDown() override
    {
        RunLoop::main().runPending();
        Clock::setReal();
    }
};

} // namespace

TEST_F(RunLoopTest, WorkFromOtherThreadsRunsOnTheMainThreadInOrder)
{
    // Needs no lock: the worker only queues the closures, and the pushes happen on the main
    // thread.
    std::vector<int> order;
    std::atomic<bool> allQueued { false };
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            RunLoop::main().perform([&order, i] {
                EXPECT_TRUE(RunLoop::isMainThread());
                order.push_back(i);
            });
        allQueued = true;
    });
    // The last closure may run before the worker sets allQueued, which is why the flag is checked
    // only after join().
    EXPECT_EQ(RunLoop::main().runUntil([&] { return order.size() == 100; }, kPatience), RunLoopResult::Finished);
    worker.join();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(order[i], i);
    EXPECT_TRUE(allQueued);
}

TEST_F(RunLoopTest, DelayedWorkWaitsForTheVirtualClock)
{
    std::vector<std::string> ran;
    RunLoop& loop = RunLoop::main();
    // Queued in the opposite order of their due times, 1002 before 1001, so the result shows that
    // the due time decides and not the order of queuing.
    loop.perform([&] { ran.push_back("late"); }, 2.0);
    loop.perform([&] { ran.push_back("soon"); }, 1.0);
    loop.perform([&] { ran.push_back("now"); });
    EXPECT_EQ(loop.runPending(), 1);
    EXPECT_EQ(ran, std::vector<std::string> { "now" });
    Clock::advance(0.999);
    EXPECT_EQ(loop.runPending(), 0);
    Clock::advance(0.001);
    loop.runPending();
    EXPECT_EQ(ran, (std::vector<std::string> { "now", "soon" }));
    Clock::advance(5);
    loop.runPending();
    EXPECT_EQ(ran, (std::vector<std::string> { "now", "soon", "late" }));
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(RunLoopTest, RepeatingTimersFireOncePerDueTimeAndStopWhenInvalidated)
{
    int fired = 0;
    auto timer = Timer::scheduled(0.03, Repeats::Yes, [&](Timer&) { ++fired; });
    RunLoop& loop = RunLoop::main();
    loop.runPending();
    EXPECT_EQ(fired, 0);
    Clock::advance(0.03);
    loop.runPending();
    EXPECT_EQ(fired, 1);
    EXPECT_DOUBLE_EQ(timer->fireDate(), 1000.06);
    // Missed firings are dropped, and the timer keeps its phase.
    Clock::advance(0.1);
    // The clock stands at 1000.13 and the due times 1000.06, 1000.09 and 1000.12 have passed. One
    // firing stands for all three, and the next is 1000.15, still a multiple of 0.03 from the
    // start, not 1000.13 + 0.03.
    loop.runPending();
    EXPECT_EQ(fired, 2);
    EXPECT_NEAR(timer->fireDate(), 1000.15, 1e-9);
    timer->invalidate();
    Clock::advance(1);
    loop.runPending();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(RunLoopTest, OneShotTimersFireOnceAndATimerMayInvalidateItself)
{
    int once = 0;
    int selfStopping = 0;
    auto oneShot = RunLoop::main().addTimer(1, Repeats::No, [&](Timer& t) {
        ++once;
        // A one-shot timer is already invalid while its callback runs, so the callback cannot take
        // it for one that will fire again.
        EXPECT_FALSE(t.isValid());
    });
    auto repeating = RunLoop::main().addTimer(1, Repeats::Yes, [&](Timer& t) {
        // Second firing, at 1002. The clock goes on to 1005, so a timer that survived this call
        // would have counted to 5.
        if (++selfStopping == 2) t.invalidate();
    });
    for (int i = 0; i < 5; ++i) {
        Clock::advance(1);
        RunLoop::main().runPending();
    }
    EXPECT_EQ(once, 1);
    EXPECT_EQ(selfStopping, 2);
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_FALSE(repeating->isValid());
}

TEST_F(RunLoopTest, AdvancingTheClockWakesALoopWaitingOnAnotherThread)
{
    // Shared with the closure, which holds its own reference and so does not depend on this frame.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> waiting { false };
    std::shared_ptr<RunLoop> workerLoop;
    std::thread worker([&] {
        workerLoop = RunLoop::current().shared_from_this();
        EXPECT_FALSE(RunLoop::isMainThread());
        EXPECT_NE(&RunLoop::current(), &RunLoop::main());
        // Due at 1010 on a clock nobody else moves: unless the advance below reaches the worker's
        // loop, runUntil() there ends in a time-out. The flag is set just before the worker starts
        // to wait, so the advance may also come first; the work is then due at once and the result
        // is the same.
        workerLoop->perform([ran] { *ran = true; }, 10);
        waiting = true;
        EXPECT_EQ(workerLoop->runUntil([&] { return ran->load(); }, kPatience), RunLoopResult::Finished);
    });
    RunLoop::main().runUntil([&] { return waiting.load(); }, kPatience);
    Clock::advance(10);
    worker.join();
    EXPECT_TRUE(*ran);
}

TEST_F(RunLoopTest, PerformAndWaitRunsInlineOnItsOwnThreadAndWaitsElsewhere)
{
    int inlineRuns = 0;
    // Queued instead of run inline, this would wait for the very thread that is waiting.
    RunLoop::main().performAndWait([&] { ++inlineRuns; });
    EXPECT_EQ(inlineRuns, 1);

    std::atomic<bool> done { false };
    std::atomic<bool> sawMainThread { false };
    std::atomic<bool> sawException { false };
    std::thread worker([&] {
        RunLoop::main().performAndWait([&] { sawMainThread = RunLoop::isMainThread(); });
        try {
            // The exception is thrown on the main thread but has to surface here, in the thread
            // that waits, and must leave the main loop able to go on pumping.
            RunLoop::main().performAndWait([] { throw std::runtime_error("from the main thread"); });
        } catch (const std::runtime_error&) {
            sawException = true;
        }
        done = true;
    });
    // The worker's calls return only while this thread pumps; done is set last, so the loop keeps
    // serving until both calls have been answered.
    EXPECT_EQ(RunLoop::main().runUntil([&] { return done.load(); }, kPatience), RunLoopResult::Finished);
    worker.join();
    EXPECT_TRUE(sawMainThread);
    EXPECT_TRUE(sawException);
}

TEST_F(RunLoopTest, WorkQueuedOntoAnotherThreadsLoopRunsThere)
{
    std::shared_ptr<RunLoop> loop;
    std::atomic<bool> ready { false };
    std::thread::id ranOn;
    std::thread worker([&] {
        // Stored before ready is set, so the main thread sees the pointer once it sees the flag.
        // The shared pointer also keeps the loop alive after its thread has ended, which the last
        // call of this test needs.
        loop = RunLoop::current().shared_from_this();
        ready = true;
        loop->run();
    });
    RunLoop::main().runUntil([&] { return ready.load(); }, kPatience);
    // Taken before join(), after which get_id() no longer names the thread.
    std::thread::id workerId = worker.get_id();
    loop->performAndWait([&] {
        ranOn = std::this_thread::get_id();
        EXPECT_TRUE(loop->isCurrent());
    });
    EXPECT_FALSE(loop->isCurrent());
    // Ends run() on the worker; without it join() would block for good.
    loop->stop();
    worker.join();
    EXPECT_EQ(ranOn, workerId);
    // The thread is gone; its loop still takes work and simply never runs it.
    loop->perform([] { FAIL() << "ran on a loop whose thread has ended"; });
}

TEST_F(RunLoopTest, RunUntilGivesUpAfterItsTimeOut)
{
    EXPECT_EQ(RunLoop::main().runUntil([] { return false; }, 0.05), RunLoopResult::TimedOut);
    // A stop asked for while the loop is not running is kept: the next runUntil() answers Stopped
    // instead of waiting out its time.
    RunLoop::main().stop();
    EXPECT_EQ(RunLoop::main().runUntil([] { return false; }, kPatience), RunLoopResult::Stopped);
}

TEST(RealClock, DelayedWorkRunsWhenItsTimeComes)
{
    // Outside the fixture, so it names the main thread and picks the clock itself.
    RunLoop::setMainThread();
    Clock::setReal();
    bool ran = false;
    RunLoop::main().perform([&] { ran = true; }, 0.01);
    EXPECT_EQ(RunLoop::main().runUntil([&] { return ran; }, kPatience), RunLoopResult::Finished);
}

TEST_F(RunLoopTest, InvalidatingATimerWaitsForAFiringOnAnotherThread)
{
    std::atomic<bool> inCallback { false };
    std::atomic<bool> release { false };
    std::atomic<int> firings { 0 };
    std::shared_ptr<Timer> timer;
    std::shared_ptr<RunLoop> loop;
    std::atomic<bool> ready { false };
    std::thread worker([&] {
        loop = RunLoop::current().shared_from_this();
        timer = loop->addTimer(1, Repeats::Yes, [&](Timer&) {
            ++firings;
            inCallback = true;
            // Held open until the main thread has started invalidating.
            while (!release.load()) std::this_thread::yield();
        });
        ready = true;
        loop->run();
    });
    RunLoop::main().runUntil([&] { return ready.load(); }, kPatience);
    Clock::advance(1);
    RunLoop::main().runUntil([&] { return inCallback.load(); }, kPatience);
    // A third thread has to let the callback go, because invalidate() holds the main thread until
    // the running callback returns. A callback that invalidates its own timer, as in the one-shot
    // test, must not wait that way, or it would wait for itself.
    std::thread releaser([&] { release = true; });
    timer->invalidate();
    // Read after invalidate() has returned, so a later firing shows up as a difference. The clock
    // then passes several more due times, and the empty performAndWait() makes sure the worker's
    // loop has run work since the advance.
    int afterInvalidate = firings.load();
    Clock::advance(10);
    loop->performAndWait([] {});
    EXPECT_EQ(firings.load(), afterInvalidate);
    loop->stop();
    releaser.join();
    worker.join();
}

TEST_F(RunLoopTest, TurnObserversRunOnceAfterTheWorkOfATurn)
{
    RunLoop& loop = RunLoop::main();
    std::vector<std::string> events;
    const uint64_t id = loop.addTurnObserver([&] { events.push_back("turn"); });
    loop.perform([&] { events.push_back("a"); });
    loop.perform([&] {
        events.push_back("b");
        // Queued in the middle of a turn, yet it still runs before the observers, which see the
        // turn only when no due work is left.
        loop.perform([&] { events.push_back("c"); });
    });
    loop.runPending();
    EXPECT_EQ(events, (std::vector<std::string> { "a", "b", "c", "turn" }));

    // Work that an observer queues runs in the same pump without another round of observers.
    events.clear();
    const uint64_t queuing = loop.addTurnObserver([&] {
        // Trace: the first observer pushes "turn", this one finds one event and queues the work,
        // which then runs. A second round of observers would add another "turn". The size limit
        // keeps the queuing from going on without end.
        if (events.size() < 3) loop.perform([&] { events.push_back("queued"); });
    });
    loop.runPending();
    EXPECT_EQ(events, (std::vector<std::string> { "turn", "queued" }));

    // A pumping loop turns after its work and before it waits.
    events.clear();
    loop.removeTurnObserver(queuing);
    loop.perform([&] { events.push_back("x"); });
    EXPECT_EQ(loop.runUntil([&] { return events.size() >= 2; }, kPatience), RunLoopResult::Finished);
    EXPECT_EQ(events, (std::vector<std::string> { "x", "turn" }));

    loop.removeTurnObserver(id);
    events.clear();
    loop.perform([] {});
    loop.runPending();
    EXPECT_TRUE(events.empty());
}

TEST_F(RunLoopTest, AnIdleLoopTurnsAgainAfterEachWaitWhileACapIsHeld)
{
    // A source the loop cannot hear from (GLib's context) is looked at by a turn observer: with a cap held, an
    // idle loop keeps turning, however long nothing is queued.
    RunLoop& loop = RunLoop::main();
    int turns = 0;
    const uint64_t observer = loop.addTurnObserver([&] { ++turns; });
    EXPECT_EQ(loop.waitCap(), std::numeric_limits<double>::infinity());
    // The smallest cap held wins: with 5 and 0.001 an idle loop waits at most a millisecond, so
    // five turns come long before kPatience. The virtual clock stands still here, so the cap
    // cannot be measured on it. Each cap is taken back by the id it was given, and infinity means
    // that none is held.
    const uint64_t wide = loop.addWaitCap(5);
    const uint64_t narrow = loop.addWaitCap(0.001);
    EXPECT_EQ(loop.waitCap(), 0.001);
    EXPECT_EQ(loop.runUntil([&] { return turns >= 5; }, kPatience), RunLoopResult::Finished);

    loop.removeWaitCap(narrow);
    EXPECT_EQ(loop.waitCap(), 5);
    loop.removeWaitCap(wide);
    EXPECT_EQ(loop.waitCap(), std::numeric_limits<double>::infinity());
    loop.removeTurnObserver(observer);
}

TEST_F(RunLoopTest, SecondsUntilNextWorkNamesTheNearestDueTime)
{
    // A loop of its own, so that nothing queued on the main loop can shift the answers.
    RunLoop loop;
    EXPECT_EQ(loop.secondsUntilNextWork(), std::numeric_limits<double>::infinity());
    loop.perform([] {}, 2.5);
    EXPECT_DOUBLE_EQ(loop.secondsUntilNextWork(), 2.5);
    auto timer = loop.addTimer(0.5, Repeats::Yes, [](Timer&) {});
    EXPECT_DOUBLE_EQ(loop.secondsUntilNextWork(), 0.5);
    Clock::advance(0.2);
    // The timer is due at 1000.5 and the work at 1002.5. At 1000.2 that leaves 0.3, and 2.3 once
    // the timer no longer counts. Work without a delay makes the answer exactly 0.
    EXPECT_NEAR(loop.secondsUntilNextWork(), 0.3, 1e-9);
    timer->invalidate();
    EXPECT_NEAR(loop.secondsUntilNextWork(), 2.3, 1e-9);
    loop.perform([] {});
    EXPECT_EQ(loop.secondsUntilNextWork(), 0);
}

TEST_F(RunLoopTest, TheWakeHandlerHearsWorkFromEveryThreadUntilRemoved)
{
    RunLoop& loop = RunLoop::main();
    std::atomic<int> wakes { 0 };
    loop.setWakeHandler([&] { ++wakes; });
    // Immediate work, delayed work and a timer each wake once. The main thread is blocked in
    // join() meanwhile, so the handler runs off it and the counter has to be atomic.
    std::thread([&] {
        loop.perform([] {});
        loop.perform([] {}, 1.0);
        loop.addTimer(1.0, Repeats::No, [](Timer&) {});
    }).join();
    EXPECT_EQ(wakes.load(), 3);
    Clock::advance(1);
    EXPECT_EQ(wakes.load(), 4) << "time moving on may make work due";
    // An empty function removes the handler. It refers to the local counter, so it must not stay
    // set after this test.
    loop.setWakeHandler({});
    loop.perform([] {});
    EXPECT_EQ(wakes.load(), 4);
    Clock::advance(1);
    loop.runPending();
}

TEST_F(RunLoopTest, PerformOrRunRunsAtOnceOnTheLoopsThreadAndIsQueuedFromElsewhere)
{
    RunLoop& loop = RunLoop::main();
    std::vector<std::string> ran;
    loop.performOrRun([&] { ran.push_back("here"); });
    EXPECT_EQ(ran, std::vector<std::string> { "here" }) << "on the loop's own thread it runs before returning";

    std::atomic<bool> queued { false };
    std::atomic<bool> ranOnMain { false };
    std::thread worker([&] {
        loop.performOrRun([&] {
            ranOnMain = RunLoop::isMainThread();
            ran.push_back("there");
        });
        queued = true;
    });
    // Joined without pumping: performOrRun() has returned on the worker while its work is still
    // queued, so reading ran here races with nothing.
    worker.join();
    EXPECT_TRUE(queued);
    EXPECT_EQ(ran.size(), 1u) << "from another thread it waits for the loop";
    EXPECT_EQ(loop.runUntil([&] { return ran.size() == 2; }, kPatience), RunLoopResult::Finished);
    EXPECT_TRUE(ranOnMain);
}

// A waiter whose stop is requested takes its work back: the work never runs, even once the loop is pumped.
TEST_F(RunLoopTest, PerformAndWaitGivesUpItsWorkWhenStopped)
{
    std::stop_source stop;
    std::atomic<bool> ran { false };
    // -1 means the call has not returned, 0 that its work was given up, 1 that the work ran.
    std::atomic<int> answer { -1 };
    std::thread waiter([&] { answer = RunLoop::main().performAndWait([&] { ran = true; }, stop.get_token()); });
    // The work is queued before the stop: it waits for the main thread, which is not pumped yet.
    while (RunLoop::main().pendingCount() == 0) std::this_thread::yield();
    stop.request_stop();
    waiter.join();
    EXPECT_EQ(answer, 0);
    RunLoop::main().runPending();
    EXPECT_FALSE(ran);

    // The stop source is a temporary, gone without a stop having been requested, so this token can
    // never ask for one and the wait ends only when the work has run.
    std::thread again(
        [&] { answer = RunLoop::main().performAndWait([&] { ran = true; }, std::stop_source().get_token()); });
    EXPECT_EQ(RunLoop::main().runUntil([&] { return ran.load(); }, kPatience), RunLoopResult::Finished);
    again.join();
    EXPECT_EQ(answer, 1);
}

#ifndef NDEBUG
// Waiting for another thread while holding a lock is a deadlock waiting to happen: debug builds stop at the call.
TEST(RunLoopDeathTest, PerformAndWaitHoldingAProjectLockAborts)
{
    // This style starts the test program afresh for the child instead of going on from a bare
    // fork, which is unreliable once other threads exist. The child sets its main thread inside
    // the statement. On that thread performAndWait() would run inline and could not deadlock, yet
    // the lock check has to fire all the same.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            RunLoop::setMainThread();
            Mutex mutex;
            std::lock_guard lock(mutex);
            RunLoop::main().performAndWait([] {});
        },
        "performAndWait called holding 1 lock");
    // Once let go, the same call is fine.
    RunLoop::setMainThread();
    Mutex mutex;
    {
        std::lock_guard lock(mutex);
    }
    int ran = 0;
    EXPECT_TRUE(RunLoop::main().performAndWait([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
}
#endif
