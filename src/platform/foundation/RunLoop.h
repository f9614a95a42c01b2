#pragma once
// A run loop: a thread's queue of work (performs, delayed performs and timers) run in order on that thread
// while the thread pumps it.
//
// The main loop belongs to the main thread: the thread that called setMainThread() (every program's main does,
// first thing), or else the first thread that pumps RunLoop::main(); debug builds abort when another thread pumps
// it. Other threads may keep a loop of their own (current()) and pump it; work may be
// queued onto any loop from any thread. Waiting is on condition variables; nothing sleeps. Time is Clock time,
// so under the virtual clock delayed work runs only after Clock::advance.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

#include "foundation/Timer.h"

namespace lumentra::fnd {

enum class RunLoopResult : uint8_t { Finished, TimedOut, Stopped };

class RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    using Work = std::function<void()>;

    // The main loop; never destroyed.
    static RunLoop& main();
    // The calling thread's loop (the main loop on the main thread), created on first use. Hold it with
    // shared_from_this() to queue work onto it from elsewhere: a loop whose thread has ended accepts work and
    // never runs it.
    static RunLoop& current();
    // Makes the calling thread the main thread.
    static void setMainThread();
    static bool isMainThread();

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Queues `work` to run on this loop's thread after the work already queued. Any thread.
    void perform(Work work);
    // Queues `work` to run once `delaySeconds` of Clock time have passed (0 or less: as perform).
    void perform(Work work, double delaySeconds);
    // Runs `work` at once when called on this loop's thread, else queues it as perform does: the one way to
    // hand work to a loop from code that may already be on it.
    void performOrRun(Work work);
    // Runs `work` on this loop's thread and returns when it has run: inline when called on that thread,
    // else queued and waited for. Exceptions thrown by `work` reach the caller. A stop requested on `stop`
    // while `work` still waits in the queue takes it back: it never runs, and the answer is false (work already
    // running is waited for). Without a stop token it waits as long as the loop's thread takes to get to it.
    // Never call it holding a lock the loop's thread may want (debug builds abort when the caller holds an
    // fnd::Mutex).
    bool performAndWait(Work work, std::stop_token stop = {});

    // A timer on this loop, first firing `interval` seconds from now. The interval is at least 0.0001 s.
    std::shared_ptr<Timer> addTimer(double interval, Repeats repeats, Timer::Callback callback);

    // Pumps on the calling thread (which becomes this loop's thread) until `done` answers true, or until
    // `timeoutSeconds` of real time have passed. `done` is asked before each piece of work and, while the loop
    // is idle, every 20 ms, so it may watch state that other threads change. The time-out is real even under
    // the virtual clock: it bounds a test that waits for another thread.
    RunLoopResult runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // Runs everything due now (queued performs, due delayed performs and timers) without waiting; answers
    // how many pieces of work ran. Work queued by that work runs too.
    int runPending();
    // Pumps until stop() is called (from any thread, or from the loop's own work). A stop() also ends a
    // runUntil in progress (answering Stopped); a stop() with nobody pumping ends the next pump at once.
    void run();
    void stop();

    // True when called on the thread that pumps this loop (or, for a loop that has not been pumped yet, the
    // thread it belongs to).
    bool isCurrent() const;
    // Work queued, delayed work and valid timers waiting; for tests.
    size_t pendingCount() const;

    // Wakes the thread pumping this loop (Clock::advance uses it).
    void wake();

    // Work run on this loop's thread once per turn of the loop: when the work due now has run, before the loop
    // waits (and at the end of runPending). The window uses it to lay out, display and composite once per turn.
    // Observers run in the order added; work they queue runs in the same pump. Answers an id for removal.
    uint64_t addTurnObserver(Work observer);
    void removeTurnObserver(uint64_t id);

    // Clock seconds until the next delayed perform or timer falls due: 0 when work waits now, infinity when
    // nothing is scheduled. For a loop that waits on something else (the host's event queue) and for tests that
    // step the virtual clock from one due time to the next.
    double secondsUntilNextWork() const;
    // Caps each wait of this loop at `seconds` of real time while the cap is held, for a thread that also serves
    // a source that cannot wake the loop (the web view's GLib main context, when its poller cannot be had and a
    // turn observer iterates it on every turn): a wait that ends takes a turn, so that the turn observers run
    // again. Caps from several holders: the smallest
    // counts. Answers an id for removal. Any thread.
    uint64_t addWaitCap(double seconds);
    void removeWaitCap(uint64_t id);
    // The smallest cap held, in seconds of real time; infinity when none is. For a loop that waits on something
    // else (the host's event queue).
    double waitCap() const;

    // Called from any thread each time work is queued on this loop or it is woken, so that a thread that waits
    // on another queue (the host's events) can be woken as well. Once setWakeHandler returns, the old handler is
    // not running and is not called again. An empty handler removes it.
    void setWakeHandler(Work handler);

private:
    struct State;
    bool runOne();
    void runTurnObservers();
    void notify();
    RunLoopResult pump(const std::function<bool()>* done, double timeoutSeconds);
    double collectDueLocked(double now);
    double waitCapLocked() const;
    static void fireTimer(const std::shared_ptr<Timer>& timer);

    std::unique_ptr<State> m_state;
};

} // namespace lumentra::fnd
