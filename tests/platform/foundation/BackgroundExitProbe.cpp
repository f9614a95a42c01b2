// A program that leaves its background work running when main returns: a tracked thread and a queued operation
// that each wait until asked to stop, then write FOLDER/thread and FOLDER/operation in several steps.
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/Operation.h"
#include "foundation/OperationQueue.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"

using namespace lumentra::fnd;

namespace {

constexpr auto kPatience = std::chrono::seconds(60);

void writeSlowly(const std::string& path)
{
    std::ofstream out(path);
    for (const char* word : { "stopped ", "and ", "written ", "in ", "full" }) {
        out << word << std::flush;
        std::this_thread::yield();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    RunLoop::setMainThread();
    const std::string folder = argv[1];
    std::mutex mutex;
    std::condition_variable started;
    int running = 0;
    auto arrived = [&] {
        std::lock_guard lock(mutex);
        ++running;
        started.notify_all();
    };

    Thread::detachNewThread("exit probe", [folder, arrived](std::stop_token stop) {
        std::mutex own;
        std::condition_variable_any woken;
        std::unique_lock lock(own);
        arrived();
        woken.wait_for(lock, stop, kPatience, [] { return false; });
        if (stop.stop_requested()) writeSlowly(folder + "/thread");
    });
    // Process-wide queues are never destroyed, so nothing but the end of the process waits for this one.
    static OperationQueue* queue = new OperationQueue("exit probe", 1);
    queue->addOperationWithBlock([folder, arrived](const Operation& self) {
        arrived();
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (!self.isCancelled() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        if (self.isCancelled()) writeSlowly(folder + "/operation");
    });

    std::unique_lock lock(mutex);
    started.wait_for(lock, kPatience, [&] { return running == 2; });
    return running == 2 ? 0 : 1;
}
