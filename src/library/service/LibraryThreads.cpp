#include "library/service/LibraryThreads.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <pthread.h>
#include <thread>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"

namespace lumentra::library {

namespace {

struct Worker {
    std::thread thread;
    bool finished = false;
};

// Ended threads are joined by the next start or wait, so a long-running process keeps no more than the
// threads that are running.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::list<Worker> workers;

    // Takes the finished threads out of the list; they are joined outside the lock.
    std::list<Worker> takeFinishedLocked()
    {
        std::list<Worker> done;
        for (auto it = workers.begin(); it != workers.end();) {
            auto next = std::next(it);
            if (it->finished) done.splice(done.end(), workers, it);
            it = next;
        }
        return done;
    }
    bool allFinishedLocked() const
    {
        for (const Worker& worker : workers)
            if (!worker.finished) return false;
        return true;
    }
};

Registry& registry()
{
    static Registry* shared = new Registry();
    return *shared;
}

void joinAll(std::list<Worker>& done)
{
    for (Worker& worker : done)
        if (worker.thread.joinable()) worker.thread.join();
}

} // namespace

void startBackground(const std::string& name, std::function<void()> work)
{
    Registry& r = registry();
    std::list<Worker> done;
    std::unique_lock lock(r.mutex);
    done = r.takeFinishedLocked();
    Worker& worker = r.workers.emplace_back();
    Worker* slot = &worker;
    worker.thread = std::thread([slot, name, work = std::move(work)]() mutable {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        try {
            work();
        } catch (const std::exception& e) {
            fnd::logf(fnd::LogLevel::Error, "Library thread %s ended with an exception: %s", name.c_str(), e.what());
        }
        work = nullptr; // what the work held goes before the thread counts as ended
        Registry& r = registry();
        {
            std::lock_guard lock(r.mutex);
            slot->finished = true;
        }
        r.changed.notify_all();
    });
    lock.unlock();
    joinAll(done);
}

bool waitForBackgroundThreads(double timeoutSeconds)
{
    Registry& r = registry();
    auto allFinished = [&r] {
        std::lock_guard lock(r.mutex);
        return r.allFinishedLocked();
    };
    bool finished;
    if (fnd::RunLoop::isMainThread()) {
        finished = fnd::RunLoop::main().runUntil(allFinished, timeoutSeconds) == fnd::RunLoopResult::Finished;
    } else {
        std::unique_lock lock(r.mutex);
        finished = r.changed.wait_for(
            lock, std::chrono::duration<double>(timeoutSeconds), [&r] { return r.allFinishedLocked(); });
    }
    std::list<Worker> done;
    {
        std::lock_guard lock(r.mutex);
        done = r.takeFinishedLocked();
    }
    joinAll(done);
    return finished;
}

} // namespace lumentra::library
