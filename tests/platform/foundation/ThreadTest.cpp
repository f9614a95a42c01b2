// The list of the threads the program started: named as they were started, with the kernel's ids, from before
// their work runs until they end.
#include "foundation/Thread.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "foundation/BackgroundWork.h"

using namespace lumentra::fnd;

namespace {

bool listed(const std::string& name, pid_t id)
{
    auto threads = Thread::liveThreads();
    return std::any_of(
        threads.begin(), threads.end(), [&](const Thread::Record& r) { return r.name == name && r.id == id; });
}

} // namespace

TEST(ThreadList, ListsTheThreadsStartedWithTheirNamesAndKernelIdsUntilTheyEnd)
{
    std::mutex mutex;
    std::condition_variable changed;
    struct Seen {
        pid_t id = 0;
        bool listedInside = false;
    };
    Seen first, second;
    bool release = false;
    int started = 0;
    auto work = [&](Seen& seen, const std::string& name) {
        return [&, name] {
            std::unique_lock lock(mutex);
            seen.id = ::gettid();
            seen.listedInside = listed(name, seen.id);
            ++started;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        };
    };
    Thread::detachNewThread("list probe one", std::function<void()>(work(first, "list probe one")));
    Thread::detachNewThread(
        "a name longer than fifteen bytes", std::function<void()>(work(second, "a name longer than fifteen bytes")));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return started == 2; }));
    }
    EXPECT_TRUE(first.listedInside);
    EXPECT_TRUE(second.listedInside) << "the whole name, not the system's 15 bytes";
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.id, ::gettid());
    EXPECT_FALSE(listed("list probe one", ::gettid())) << "a thread the program did not start is not listed";

    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(BackgroundWork::waitUntilIdle(20));
    EXPECT_FALSE(listed("list probe one", first.id));
    EXPECT_FALSE(listed("a name longer than fifteen bytes", second.id));
}

// A thread its owner waits for: listed and named as any other, not background work, gone from the list once
// join() returns, and an exception that leaves its work ends only the thread.
TEST(ThreadList, AJoinableThreadIsListedUntilJoinedAndIsNotBackgroundWork)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    pid_t id = 0;
    bool listedInside = false;
    bool trackedInside = true;
    bool stoppable = true;
    std::string systemName;
    Thread::Joinable thread = Thread::startJoinable("a joinable probe thread", [&] {
        std::unique_lock lock(mutex);
        id = ::gettid();
        listedInside = listed("a joinable probe thread", id);
        trackedInside = Thread::isTracked();
        stoppable = Thread::currentStopToken().stop_possible();
        systemName = Thread::currentName();
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return started; }));
    }
    EXPECT_TRUE(thread.joinable());
    EXPECT_TRUE(listedInside);
    EXPECT_EQ(systemName, "a joinable prob");
    EXPECT_FALSE(trackedInside) << "its owner ends it, not BackgroundWork";
    EXPECT_FALSE(stoppable);
    for (const std::string& name : BackgroundWork::runningNames()) EXPECT_NE(name, "a joinable probe thread");

    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    Thread::Joinable moved = std::move(thread);
    EXPECT_FALSE(thread.joinable());
    moved.join();
    EXPECT_FALSE(moved.joinable());
    EXPECT_FALSE(listed("a joinable probe thread", id)) << "join() returns once the thread is off the list";

    Thread::Joinable throwing = Thread::startJoinable("a throwing probe", [] { throw std::runtime_error("probe"); });
    throwing.join();
}
