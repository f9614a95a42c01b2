#include "library/service/LibraryThreads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "foundation/RunLoop.h"
#include "foundation/Thread.h"

namespace lumentra::library {

namespace {

// The library's threads still running. Each is also tracked by fnd::BackgroundWork, which the program's end waits for.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
};

Registry& registry()
{
    static Registry* shared = new Registry();
    return *shared;
}

} // namespace

void startBackground(const std::string& name, std::function<void()> work)
{
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        ++r.running;
    }
    auto ended = [&r] {
        std::lock_guard lock(r.mutex);
        --r.running;
        r.changed.notify_all();
    };
    try {
        // What the work held goes before the thread counts as ended, also when the work throws.
        fnd::Thread::detachNewThread(name, [work = std::move(work), ended]() mutable {
            try {
                work();
            } catch (...) {
                work = nullptr;
                ended();
                throw;
            }
            work = nullptr;
            ended();
        });
    } catch (...) {
        ended();
        throw;
    }
}

bool waitForBackgroundThreads(double timeoutSeconds)
{
    Registry& r = registry();
    auto allFinished = [&r] {
        std::lock_guard lock(r.mutex);
        return r.running == 0;
    };
    if (fnd::RunLoop::isMainThread())
        return fnd::RunLoop::main().runUntil(allFinished, timeoutSeconds) == fnd::RunLoopResult::Finished;
    std::unique_lock lock(r.mutex);
    return r.changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&r] { return r.running == 0; });
}

} // namespace lumentra::library
