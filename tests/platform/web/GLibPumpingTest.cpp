// GLib's main context run by the main run loop while a GLibPumping lives: what another thread adds to the context,
// a time-out of the context and a source added by work of the main loop wake the waiting loop, and a context with
// nothing to do leaves it asleep. No display is needed: the context is GLib's alone. Also run under
// ThreadSanitizer (the poller's thread hands wake-ups to the main thread).
#include "web/WebContext.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"

namespace lumentra {
namespace {

// Real time for a wake-up that should come at once; never reached when the code works.
constexpr double kPatience = 20;

struct Ran {
    int count = 0;
    bool onMainThread = true;
};

gboolean noteRun(gpointer data)
{
    auto* ran = static_cast<Ran*>(data);
    ++ran->count;
    ran->onMainThread = ran->onMainThread && fnd::RunLoop::isMainThread();
    return G_SOURCE_REMOVE;
}

class GLibPumpingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::RunLoop::setMainThread();
        // What earlier tests left in the context is run first.
        while (g_main_context_iteration(nullptr, FALSE)) { }
        m_pumping = std::make_unique<web::GLibPumping>();
        fnd::RunLoop::main().runPending();
    }
    void TearDown() override { m_pumping.reset(); }

    // The host's way of running the main loop: a turn (queued work, the turn observers, the work they queued), then
    // a wait that only the loop's wake handler ends.
    bool runAsTheHostDoes(const std::function<bool()>& done)
    {
        fnd::RunLoop& loop = fnd::RunLoop::main();
        std::mutex mutex;
        std::condition_variable woken;
        bool wake = false;
        loop.setWakeHandler([&] {
            std::lock_guard lock(mutex);
            wake = true;
            woken.notify_all();
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
        bool finished = false;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                wake = false;
            }
            loop.runPending();
            if ((finished = done())) break;
            std::unique_lock lock(mutex);
            if (!woken.wait_until(lock, deadline, [&] { return wake; })) break;
        }
        loop.setWakeHandler({});
        return finished;
    }

    std::unique_ptr<web::GLibPumping> m_pumping;
};

TEST_F(GLibPumpingTest, ASourceAnotherThreadAddsRunsOnTheMainThreadWhileTheLoopWaits)
{
    Ran ran;
    std::thread([&] { g_idle_add(noteRun, &ran); }).join();
    // The loop's waits end only to ask the predicate, which runs no turn: only the poller's wake-up brings one.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return ran.count == 1; }, kPatience) == fnd::RunLoopResult::Finished);
    EXPECT_TRUE(ran.onMainThread);
}

TEST_F(GLibPumpingTest, TheContextsTimeOutWakesTheWaitingLoop)
{
    Ran ran;
    g_timeout_add(50, noteRun, &ran);
    for (const bool asTheHost : { false, true }) {
        SCOPED_TRACE(asTheHost ? "the host's turns" : "runUntil");
        const int before = ran.count;
        if (asTheHost) g_timeout_add(50, noteRun, &ran);
        const auto done = [&] { return ran.count == before + 1; };
        EXPECT_TRUE(asTheHost ? runAsTheHostDoes(done)
                              : fnd::RunLoop::main().runUntil(done, kPatience) == fnd::RunLoopResult::Finished);
    }
}

// A source the main loop's work adds after the turn's observers ran wakes nobody by itself (the context belongs to
// the main thread): the context is asked again after that work.
TEST_F(GLibPumpingTest, ASourceAddedByWorkQueuedFromADispatchRunsUnderTheHostsTurns)
{
    static Ran ran;
    ran = {};
    g_idle_add(
        [](gpointer) -> gboolean {
            fnd::RunLoop::main().perform([] { g_idle_add(noteRun, &ran); });
            return G_SOURCE_REMOVE;
        },
        nullptr);
    EXPECT_TRUE(runAsTheHostDoes([&] { return ran.count == 1; }));
}

TEST_F(GLibPumpingTest, AContextWithNothingToDoLeavesTheLoopAsleep)
{
    // A source that waits on nothing that comes (a pipe nobody writes) and a time-out far away.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    GIOChannel* channel = g_io_channel_unix_new(ends[0]);
    const guint watch = g_io_add_watch(channel, G_IO_IN, [](GIOChannel*, GIOCondition, gpointer) -> gboolean { return TRUE; }, nullptr);
    const guint far = g_timeout_add_seconds(3600, [](gpointer) -> gboolean { return TRUE; }, nullptr);
    fnd::RunLoop& loop = fnd::RunLoop::main();
    loop.runPending();
    int turns = 0;
    const uint64_t observer = loop.addTurnObserver([&] { ++turns; });
    loop.runUntil([] { return false; }, 1);
    loop.removeTurnObserver(observer);
    EXPECT_LE(turns, 2);
    g_source_remove(far);
    g_source_remove(watch);
    g_io_channel_unref(channel);
    close(ends[0]);
    close(ends[1]);
}

TEST_F(GLibPumpingTest, WritingToAWatchedDescriptorWakesTheLoop)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    GIOChannel* channel = g_io_channel_unix_new(ends[0]);
    static Ran ran;
    ran = {};
    const guint watch = g_io_add_watch(
        channel, G_IO_IN,
        [](GIOChannel* source, GIOCondition, gpointer) -> gboolean {
            char byte;
            EXPECT_EQ(read(g_io_channel_unix_get_fd(source), &byte, 1), 1);
            ++ran.count;
            return TRUE;
        },
        nullptr);
    fnd::RunLoop::main().runPending();
    std::thread([&] { EXPECT_EQ(write(ends[1], "x", 1), 1); }).join();
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return ran.count == 1; }, kPatience) == fnd::RunLoopResult::Finished);
    // Read once, the descriptor is quiet again: no further wake-up dispatches the watch.
    fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(ran.count, 1);
    g_source_remove(watch);
    g_io_channel_unref(channel);
    close(ends[0]);
    close(ends[1]);
}

} // namespace
} // namespace lumentra
