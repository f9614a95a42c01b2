#pragma once
// The one way background work gets a thread of its own: a named, detached thread that BackgroundWork tracks.
// Nothing joins it; whoever needs its result hears of it (RunLoop::main().perform, a notification, a condition
// variable of its own). What the work touches must be kept alive by the work itself (captured shared pointers).
//
// The work gets a stop token: BackgroundWork::requestStop (at the end of a program) sets it. Work that runs long
// looks at it between steps, or registers a std::stop_callback that interrupts what it waits for.
#include <sys/types.h>

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace lumentra::fnd {

class Thread {
public:
    // A thread the program started and that has not ended yet.
    struct Record {
        std::string name; // as given to detachNewThread, whole
        pid_t id = 0; // the kernel's thread id, as /proc/<pid>/task lists it
    };

    using Work = std::function<void(std::stop_token)>;

    // Starts `work` on a new thread named `name` (the system keeps the first 15 bytes, which debuggers and `ps`
    // show), with a 64 KiB alternate signal stack, so that a crash handler runs even when the work overflows its
    // stack (threads that libraries start have none). An exception that leaves `work` is logged and ends the thread, never the process. Raises
    // std::system_error when no thread can be started; the work has not run then.
    static void detachNewThread(const std::string& name, Work work);
    static void detachNewThread(const std::string& name, std::function<void()> work);

    // The calling thread's name as the system keeps it ("" when it cannot be read).
    static std::string currentName();
    // True on a thread that detachNewThread started.
    static bool isTracked();
    // The stop token of the calling thread's work, as its work got it; on a thread that detachNewThread did not
    // start (the main thread), one that never stops. For a wait deep in a call that was not handed the token,
    // such as RunLoop::performAndWait, so that stopping the program's background work ends the wait.
    static std::stop_token currentStopToken();
    // Every thread detachNewThread started that is still running, oldest first. Any thread; a thread is listed
    // from before its work starts until after everything it kept per thread has gone.
    static std::vector<Record> liveThreads();
    // How many processors this process may run on (its affinity mask, which a container or `taskset` narrows),
    // at least 1: the count of threads worth running at once. std::thread::hardware_concurrency counts every
    // processor of the machine.
    static int availableProcessorCount();

private:
    struct Tracked;
    static Tracked& tracked();
};

} // namespace lumentra::fnd
