// Background work: named tracked threads, operation queues with a bound on concurrency, cancellation, and the
// wait at the end of a program.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>

#include "foundation/BackgroundWork.h"
#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "foundation/Operation.h"
#include "foundation/OperationQueue.h"
#include "foundation/Thread.h"
#include "support/TestSupport.h"

using namespace lumentra;
using namespace lumentra::fnd;

namespace {

// A bound for waits on other threads; never reached when the code works.
constexpr auto kWorkPatience = std::chrono::seconds(60);

// Operations hold here until the test opens it, so that the test sees them all running at once.
class Gate {
public:
    // The count and the peak change under the same lock before the wait, so a caller that sees
    // inside() reach N knows N operations are held here. The wait ends after kWorkPatience even if
    // nobody opens the gate, so a failing test does not hang.
    void enter()
    {
        std::unique_lock lock(m_mutex);
        ++m_inside;
        // Noted on entry, because a later reading of m_inside could miss a short overlap between
        // two operations.
        m_peak = std::max(m_peak, m_inside);
        m_changed.notify_all();
        m_changed.wait_for(lock, kWorkPatience, [&] { return m_open; });
        --m_inside;
    }
    // Returns false when the time runs out first. More than count inside also satisfies it, so a
    // test that needs the exact number checks inside() or peak() as well.
    bool waitForInside(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWorkPatience, [&] { return m_inside >= count; });
    }
    // The gate stays open for good: an operation that enters later finds the predicate true and
    // passes without blocking. That is how operations still queued behind the maximum get through
    // after one call.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int inside()
    {
        std::lock_guard lock(m_mutex);
        return m_inside;
    }
    int peak()
    {
        std::lock_guard lock(m_mutex);
        return m_peak;
    }

private:
    std::mutex m_mutex;
    // Shared by operations waiting for the gate to open and by the test waiting for a head count.
    // Hence notify_all: notify_one could wake a waiter whose condition is still false and leave
    // the right one asleep.
    std::condition_variable m_changed;
    int m_inside = 0;
    int m_peak = 0;
    bool m_open = false;
};

// Counts arrivals; the test waits (bounded) for a number of them.
class Arrivals {
public:
    void arrive()
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    // The count never goes down, so arrivals from before the call are included and the wait cannot
    // miss one.
    bool waitFor(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWorkPatience, [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// What an operation that blocks does: waits until it is cancelled (bounded).
bool waitForCancel(const Operation& operation)
{
    // The deadline turns a cancellation that never comes into a false result instead of an endless
    // loop.
    const auto until = std::chrono::steady_clock::now() + kWorkPatience;
    while (!operation.isCancelled() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    return operation.isCancelled();
}

// TearDown runs after the locals of the test body are gone. A test whose work captures them by
// reference must therefore wait for that work itself; the check here only reports work that is
// still running.
class BackgroundWorkTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(BackgroundWork::waitUntilIdle(60)) << "work left running by the test"; }
};

} // namespace

TEST_F(BackgroundWorkTest, AQueueRunsNoMoreThanItsMaximumAtOnceAndStartsInTheOrderAdded)
{
    for (int maximum : { 1, 2, 3 }) {
        SCOPED_TRACE(maximum);
        OperationQueue queue("bounded", maximum);
        Gate gate;
        std::mutex orderMutex;
        std::vector<int> started;
        // Seven operations exceed every maximum tried, so some are left waiting while the gate is
        // shut.
        for (int i = 0; i < 7; ++i)
            queue.addOperationWithBlock([&, i](const Operation&) {
                {
                    // The inner block releases orderMutex before the gate. Held across enter(), it
                    // would stop a second operation from getting that far, and waitForInside(2)
                    // would time out.
                    std::lock_guard lock(orderMutex);
                    started.push_back(i);
                }
                gate.enter();
            });
        ASSERT_TRUE(gate.waitForInside(maximum));
        EXPECT_EQ(gate.inside(), maximum);
        // The count covers running and waiting operations: with a maximum of 2, two are at the
        // gate and five wait, which makes 7.
        EXPECT_EQ(queue.operationCount(), 7u);
        {
            std::lock_guard lock(orderMutex);
            // Operations started together run on different threads and may record themselves in
            // either order. With a maximum of 2, started may hold 0, 1 or 1, 0, so only membership
            // is checked here; the exact order is compared for a maximum of 1.
            for (int i = 0; i < maximum; ++i) EXPECT_NE(std::find(started.begin(), started.end(), i), started.end());
        }
        gate.open();
        ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished(60));
        EXPECT_EQ(queue.operationCount(), 0u);
        // Also covers the operations that ran after the gate opened: they must not have pushed the
        // overlap above the maximum.
        EXPECT_EQ(gate.peak(), maximum);
        if (maximum == 1) {
            EXPECT_EQ(started, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }));
        }
    }
}

TEST_F(BackgroundWorkTest, RaisingTheMaximumStartsWaitingOperationsAtOnce)
{
    OperationQueue queue("raised", 1);
    Gate gate;
    for (int i = 0; i < 3; ++i) queue.addOperationWithBlock([&](const Operation&) { gate.enter(); });
    ASSERT_TRUE(gate.waitForInside(1));
    // The first operation is still held at the gate, so no finishing operation can start the other
    // two. Only the raise from 1 to 3 can bring the count inside to 3.
    queue.setMaxConcurrentOperationCount(3);
    EXPECT_TRUE(gate.waitForInside(3));
    gate.open();
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished(60));
}

TEST_F(BackgroundWorkTest, CancellingSkipsWaitingOperationsAndTellsRunningOnes)
{
    OperationQueue queue("cancelled", 1);
    std::atomic<bool> sawCancel { false };
    std::atomic<bool> waitingRan { false };
    Arrivals started;
    auto running = queue.addOperationWithBlock([&](const Operation& self) {
        started.arrive();
        sawCancel = waitForCancel(self);
    });
    auto waiting = queue.addOperationWithBlock([&](const Operation&) { waitingRan = true; });
    // Cancelling before the first operation has begun could skip it like the second one, and
    // sawCancel would stay false.
    ASSERT_TRUE(started.waitFor(1));
    EXPECT_TRUE(running->isExecuting());
    // Lists the running operation as well as the waiting one, in the order added.
    EXPECT_EQ(queue.operations(), (std::vector<std::shared_ptr<Operation>> { running, waiting }));
    queue.cancelAllOperations();
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished(60));
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(waitingRan);
    // An operation cancelled before it starts still becomes finished, though its block never runs;
    // otherwise waiting for the whole queue could not end.
    EXPECT_TRUE(waiting->isFinished() && waiting->isCancelled());
    EXPECT_TRUE(running->isFinished());
}

TEST_F(BackgroundWorkTest, AnOperationJoinsOneQueueOnce)
{
    OperationQueue first("first", 1), second("second", 1);
    Gate gate;
    auto operation = first.addOperationWithBlock([&](const Operation&) { gate.enter(); });
    ASSERT_TRUE(gate.waitForInside(1));
    // The operation is held at the gate during both attempts, so its own queue and a foreign one
    // must each refuse it while it runs.
    for (OperationQueue* queue : { &first, &second }) {
        try {
            queue->addOperation(operation);
            ADD_FAILURE() << "added twice";
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), NSInvalidArgumentException);
        }
    }
    gate.open();
    EXPECT_TRUE(operation->waitUntilFinished(60));
}

TEST_F(BackgroundWorkTest, ADetachedThreadIsNamedTrackedAndSurvivesItsWorksException)
{
    // Keeps anything logged about the exception thrown below out of the test's output.
    setLogLevel(LogLevel::Off);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> names;
    bool tracked = false;
    Thread::detachNewThread("a name longer than fifteen", [&] {
        std::lock_guard lock(mutex);
        names.push_back(Thread::currentName());
        tracked = Thread::isTracked();
        changed.notify_all();
    });
    Thread::detachNewThread("thrower", [&]() -> void {
        {
            std::lock_guard lock(mutex);
            names.push_back(Thread::currentName());
            changed.notify_all();
        }
        // Leaving the function of a plain std::thread this way would call std::terminate and end
        // the whole test program.
        throw std::runtime_error("left the work");
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kWorkPatience, [&] { return names.size() == 2; }));
    }
    // Both names being present does not mean that both threads have ended. This wait comes before
    // the count is checked and before the locals they refer to go away.
    EXPECT_TRUE(BackgroundWork::waitUntilIdle(60));
    setLogLevel(LogLevel::Info);
    // The two threads may record their names in either order. The long name comes back as its
    // first 15 characters, the most that Linux keeps for a thread.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "a name longer t", "thrower" }));
    EXPECT_TRUE(tracked);
    EXPECT_FALSE(Thread::isTracked());
    EXPECT_EQ(BackgroundWork::runningCount(), 0u);
}

TEST_F(BackgroundWorkTest, StoppingEndsThreadsAndQueuesThatWaitForIt)
{
    std::atomic<int> stopped { 0 };
    Arrivals started;
    Thread::detachNewThread("waits for stop", [&](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        started.arrive();
        // The predicate is always false, so a notification cannot end the wait: only a stop
        // request or the timeout does. The check that follows tells the two apart.
        woken.wait_for(lock, stop, kWorkPatience, [] { return false; });
        if (stop.stop_requested()) ++stopped;
    });
    // As process-wide queues are: never destroyed, so only stopping can end what it runs.
    auto* queue = new OperationQueue("waits for cancel", 1);
    queue->addOperationWithBlock([&](const Operation& self) {
        started.arrive();
        if (waitForCancel(self)) ++stopped;
    });
    ASSERT_TRUE(started.waitFor(2));
    // One for the detached thread and one for the operation the queue is running.
    EXPECT_EQ(BackgroundWork::runningCount(), 2u);
    // Nothing else in the test asks either of them to stop, so both counts in stopped come from
    // this call.
    EXPECT_TRUE(BackgroundWork::finish(60));
    EXPECT_EQ(stopped.load(), 2);
    EXPECT_EQ(BackgroundWork::runningCount(), 0u);
    EXPECT_EQ(queue->operationCount(), 0u);
    delete queue;
}

TEST_F(BackgroundWorkTest, AProgramThatLeavesMainWaitsForItsBackgroundWork)
{
    test::TempDir dir;
    // The probe starts a thread and an operation that each write their file only once asked to stop, then
    // leaves main without waiting itself: only the wait at the end of the process lets them finish.
    ASSERT_EQ(test::run(test::shellQuote(LUMENTRA_EXIT_PROBE) + " " + test::shellQuote(dir.path())), 0);
    // The probe writes its text in five flushed steps, so a process that ended too early could
    // leave a missing or shortened file. Its exit status of 0 already showed that both pieces of
    // work had begun.
    EXPECT_EQ(test::readFile(dir.file("thread")), "stopped and written in full");
    EXPECT_EQ(test::readFile(dir.file("operation")), "stopped and written in full");
}

// Threads worth running at once are counted from the processors the process may use, which a container or
// `taskset` narrows, not from every processor of the machine.
TEST(ThreadTest, AvailableProcessorsFollowTheAffinityMask)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(Thread::availableProcessorCount(), CPU_COUNT(&all));
    int pinned = 0;
    // Linux keeps the affinity mask per thread, so narrowing it in a short-lived thread leaves the
    // test runner's own mask alone. If the mask cannot be set, pinned stays 0 and the final check
    // fails.
    std::thread([&] {
        int first = 0;
        while (!CPU_ISSET(first, &all)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (::sched_setaffinity(0, sizeof one, &one) == 0) pinned = Thread::availableProcessorCount();
    }).join();
    EXPECT_EQ(pinned, 1);
}
