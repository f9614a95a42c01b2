#pragma once
// Thread is the one way the program runs work off the main thread. No code starts a thread any other way
// (std::thread, std::async, pthread_create, g_thread_new; scripts/check-thread-starts checks it), so that every
// thread the program starts is named, listed by liveThreads() (and so named in a crash log) and has the alternate
// signal stack the crash handler runs on. The ways, from the lightest:
// - Work in the background that nobody waits for: an OperationQueue (OperationQueue.h), serial (at most one
//   operation at once, in the order added) or concurrent; its threads come from detachNewThread and end when it has
//   nothing left to run. A named thread of its own for one long piece of work: detachNewThread. BackgroundWork
//   tracks both, and asks them to stop at the end of the program.
// - A thread its owner ends and waits for (the loop of a connection the owner holds): startJoinable.
// - Coming back: RunLoop::main().perform (RunLoop.h) runs a result on the main thread, where the screens live.
// Nothing joins a detached thread; whoever needs its result hears of it (RunLoop::main().perform, a notification, a
// condition variable of its own). What the work touches must be kept alive by the work itself (captured shared
// pointers).
//
// The work gets a stop token: BackgroundWork::requestStop (at the end of a program) sets it. Work that runs long
// looks at it between steps, or registers a std::stop_callback that interrupts what it waits for.
//
// Threads that libraries start for themselves (GLib's workers, WebKit's, SDL's, Mesa's, curl's resolver) are
// theirs: libraryThreads() lists them apart.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace lumentra::fnd {

class Thread {
public:
    // A thread the program started and that has not ended yet.
    struct Record {
        std::string name; // as given to detachNewThread or startJoinable, whole
        pid_t id = 0; // the kernel's thread id, as /proc/<pid>/task lists it
    };

    using Work = std::function<void(std::stop_token)>;

    // Starts `work` on a new thread named `name` (the system keeps the first 15 bytes, which debuggers and `ps`
    // show), with a 64 KiB alternate signal stack, so that a crash handler runs even when the work overflows its
    // stack (threads that libraries start have none). An exception that leaves `work` is logged and ends the thread, never the process. Raises
    // std::system_error when no thread can be started; the work has not run then.
    static void detachNewThread(const std::string& name, Work work);
    static void detachNewThread(const std::string& name, std::function<void()> work);

    // A thread that its owner ends and then waits for, where the owner must not go on (or be destroyed) before
    // the thread has ended: the loop of a connection the owner holds, the watch of a service the owner stops.
    // Named, listed by liveThreads() and given an alternate signal stack as a detached thread is, but not
    // BackgroundWork's: its owner ends it, so BackgroundWork neither counts it nor asks it to stop, and its
    // currentStopToken() never stops. An owner that lives as long as the process may keep it running to the end.
    class Joinable {
    public:
        Joinable();
        Joinable(Joinable&& other) noexcept;
        // Waits for the thread this one held, if any, first.
        Joinable& operator=(Joinable&& other) noexcept;
        // join().
        ~Joinable();
        // True from the start until join().
        bool joinable() const;
        // Waits until the thread has ended, everything it kept per thread gone; nothing when it is not joinable.
        // Never from the thread itself.
        void join();

    private:
        friend class Thread;
        struct Handle;
        std::unique_ptr<Handle> m_handle;
    };
    // Starts `work` on a new thread named `name` as detachNewThread does (the same alternate stack; an exception
    // that leaves `work` is logged and ends the thread), and answers the handle its owner waits on. Raises
    // std::system_error when no thread can be started.
    static Joinable startJoinable(const std::string& name, std::function<void()> work);

    // The calling thread's name as the system keeps it ("" when it cannot be read).
    static std::string currentName();
    // True on a thread that detachNewThread started (not on a Joinable's).
    static bool isTracked();
    // The stop token of the calling thread's work, as its work got it; on a thread that detachNewThread did not
    // start (the main thread), one that never stops. For a wait deep in a call that was not handed the token,
    // such as RunLoop::performAndWait, so that stopping the program's background work ends the wait.
    static std::stop_token currentStopToken();
    // Every thread detachNewThread or startJoinable started that is still running, oldest first. Any thread; a
    // thread is listed from before its work starts until after everything it kept per thread has gone.
    static std::vector<Record> liveThreads();
    // Every other thread of the process: those the libraries it uses started (GLib, WebKit, SDL, Mesa, curl …),
    // named as the system keeps them (the first 15 bytes), by kernel id. Neither the main thread nor one that
    // liveThreads() lists, nor one of ours that has just ended; a thread of ours that is starting may show here
    // for a moment, under its starter's name. Empty when /proc/self/task cannot be read.
    static std::vector<Record> libraryThreads();
    // The name a thread that liveThreads() lists was started with, by its kernel id, copied into `buffer` (cut to
    // `capacity` - 1 bytes, at most kMaxRecordedName, and terminated); false for any
    // other thread. Async-signal-safe: it reads a table of fixed size that threads fill as they start and clear as
    // they end, and neither allocates nor locks, for a crash handler. More than kNameSlots threads at once leave
    // the later ones out of the table (liveThreads() still lists them).
    static bool liveThreadName(pid_t id, char* buffer, size_t capacity);
    static constexpr size_t kMaxRecordedName = 63;
    static constexpr size_t kNameSlots = 512;

    // How many processors this process may run on (its affinity mask, which a container or `taskset` narrows),
    // at least 1: the count of threads worth running at once. std::thread::hardware_concurrency counts every
    // processor of the machine.
    static int availableProcessorCount();

private:
    struct Tracked;
    static Tracked& tracked();
};

} // namespace lumentra::fnd
