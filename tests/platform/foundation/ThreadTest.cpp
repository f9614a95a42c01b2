// The list of the threads the program started: named as they were started, with the kernel's ids, from before
// their work runs until they end.
#include "foundation/Thread.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <gtest/gtest.h>

#include "foundation/BackgroundWork.h"

using namespace lumentra::fnd;

namespace {

// Name and id must match in the same record: the kernel may give an ended thread's id to another
// one, and a name alone would not tell which thread carries it.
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
        // The name is copied because the parameter refers to a temporary string that is gone
        // before the thread runs; seen refers to a local of the test, which outlives the thread.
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
        // Set under the mutex, so that a thread which has just found it false and is about to
        // sleep cannot miss the notification.
        release = true;
    }
    changed.notify_all();
    // Detached threads cannot be joined, so this wait is what shows that they have ended. It also
    // has to come before the test returns, since their work uses its locals.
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
    // These two start as the opposite of what is expected, so the checks fail if the work never
    // sets them.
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
    // The system keeps 15 bytes of a name and a terminating zero, so the last two letters of
    // "probe thread"'s first word and beyond are cut down to "prob"; the list above still matches
    // the whole name.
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
    // Moving hands over the duty to join: the source is left with no thread, and only the new
    // owner may call join().
    EXPECT_FALSE(thread.joinable());
    moved.join();
    EXPECT_FALSE(moved.joinable());
    EXPECT_FALSE(listed("a joinable probe thread", id)) << "join() returns once the thread is off the list";

    Thread::Joinable throwing = Thread::startJoinable("a throwing probe", [] { throw std::runtime_error("probe"); });
    // An exception leaving a thread's function would normally terminate the whole process, so
    // getting past this join() is itself the check.
    throwing.join();
}

// A thread a library starts (a bare pthread here, as GLib or SDL start theirs) is listed apart with the name the
// system keeps; the program's own threads and the main thread are not. The crash handler's table names a thread of
// ours in full, by its id, and nothing else.
TEST(ThreadList, ThreadsALibraryStartedAreListedApartAndOnlyOursHaveRecordedNames)
{
    // The pthread body must be a plain function pointer, so its lambda captures nothing and
    // reaches everything through this struct. The struct lives in the test's frame, and both
    // threads have to be joined before that frame ends.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool release = false;
        pid_t libraryId = 0;
    } shared;
    std::mutex& mutex = shared.mutex;
    std::condition_variable& changed = shared.changed;
    bool& release = shared.release;
    pid_t& libraryId = shared.libraryId;
    pid_t ownId = 0;
    auto* libraryBody = +[](void* argument) -> void* {
        Shared& state = *static_cast<Shared*>(argument);
        // Named before the id is published, so the main thread cannot find the thread in the list
        // without its name.
        pthread_setname_np(pthread_self(), "lib worker");
        std::unique_lock lock(state.mutex);
        state.libraryId = ::gettid();
        state.changed.notify_all();
        state.changed.wait(lock, [&] { return state.release; });
        return nullptr;
    };
    pthread_t library;
    ASSERT_EQ(pthread_create(&library, nullptr, libraryBody, &shared), 0);
    Thread::Joinable own = Thread::startJoinable("a thread of ours with a long name", [&] {
        std::unique_lock lock(mutex);
        ownId = ::gettid();
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(mutex);
        // Both ids start at zero, so a nonzero value means that the thread has started and
        // recorded itself.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return libraryId && ownId; }));
    }

    const std::vector<Thread::Record> others = Thread::libraryThreads();
    auto has = [&](pid_t id) {
        return std::find_if(others.begin(), others.end(), [&](const Thread::Record& r) { return r.id == id; });
    };
    // Asserted rather than expected, because the next line dereferences the result.
    ASSERT_NE(has(libraryId), others.end());
    EXPECT_EQ(has(libraryId)->name, "lib worker");
    EXPECT_EQ(has(ownId), others.end()) << "ours are listed by liveThreads()";
    // On Linux the main thread's kernel id equals the process id.
    EXPECT_EQ(has(::getpid()), others.end()) << "nor is the main thread a library's";

    char name[Thread::kMaxRecordedName + 1] = "untouched";
    EXPECT_TRUE(Thread::liveThreadName(ownId, name, sizeof name));
    EXPECT_STREQ(name, "a thread of ours with a long name");
    // Eight bytes hold seven characters and the terminating zero, so a short buffer gets a cut
    // name and the call still succeeds.
    char cut[8];
    EXPECT_TRUE(Thread::liveThreadName(ownId, cut, sizeof cut));
    EXPECT_STREQ(cut, "a threa");
    for (const pid_t other : { libraryId, ::getpid(), pid_t(0) }) {
        // Refilled each round so that the check after the call shows a refused lookup leaves the
        // buffer alone. The ids tried are the library's thread, the main thread and 0, which no
        // thread has.
        std::strcpy(name, "untouched");
        EXPECT_FALSE(Thread::liveThreadName(other, name, sizeof name)) << other;
        EXPECT_STREQ(name, "untouched");
    }

    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    own.join();
    pthread_join(library, nullptr);
    EXPECT_FALSE(Thread::liveThreadName(ownId, name, sizeof name)) << "an ended thread's slot is free";
}
