/*
 * Runs queued work, delayed work and timers on the thread that pumps a loop, by a clock that is
 * either the steady clock or a number moved by hand. Queuing adds an entry under the loop's mutex,
 * raises wakeCount and calls notify, which wakes a waiting pump. The pump takes one piece at a
 * time through runOne, which first moves due items into the queue; with nothing left to run it
 * calls the turn observers, and only then waits. Work, timer callbacks and observers run with the
 * loop's mutex released. Where a loop's and a timer's mutex are both held, the loop's is taken
 * first.
 */
#include "foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/Assert.h"
#include "foundation/Clock.h"
#include "foundation/Mutex.h"
#include "foundation/Thread.h"

namespace lumentra::fnd {

// ---- Clock ----

namespace {

// Guards the three doubles below. The flag is atomic as well, so real time is read without this
// lock.
std::mutex g_clockMutex;
std::atomic<bool> g_virtual { false };
double g_virtualNow = 0;
double g_virtualStart = 0;
double g_wallAtVirtualStart = 0;

double realWallNow()
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1e6;
}

// The steady clock does not jump when the system time is changed, so delays measured with it hold.
// Its zero point has no meaning as a date.
double realNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Every live loop, so that advancing the virtual clock can wake the threads waiting for it.
std::mutex g_registryMutex;
std::set<RunLoop*> g_loops;

void wakeAllLoops()
{
    // Held across the wakes, so that no loop can finish its destructor while it is being woken. A
    // wake handler reached from here must therefore not create or destroy a loop.
    std::lock_guard lock(g_registryMutex);
    for (RunLoop* loop : g_loops) loop->wake();
}

} // namespace

double Clock::now()
{
    if (!g_virtual.load()) return realNow();
    std::lock_guard lock(g_clockMutex);
    return g_virtualNow;
}

void Clock::setVirtual(double start)
{
    {
        std::lock_guard lock(g_clockMutex);
        g_virtualNow = start;
        g_virtualStart = start;
        g_wallAtVirtualStart = realWallNow();
        g_virtual = true;
    }
    // A pump may be waiting for a moment worked out from the old clock; waking it makes it work
    // out the wait again. The clock lock is released first, because a wake handler may read the
    // clock.
    wakeAllLoops();
}

void Clock::setReal()
{
    // Stored due times are not converted, here or in setVirtual: delayed work and timers keep the
    // numbers they got from the clock in force when they were added.
    g_virtual = false;
    wakeAllLoops();
}

bool Clock::isVirtual()
{
    return g_virtual.load();
}

double Clock::wallSecondsSince1970()
{
    if (!g_virtual.load()) return realWallNow();
    std::lock_guard lock(g_clockMutex);
    // With a virtual start of 100 and a virtual now of 160, this is the wall time noted at the
    // start plus 60 seconds.
    return g_wallAtVirtualStart + (g_virtualNow - g_virtualStart);
}

void Clock::advance(double seconds)
{
    if (!g_virtual.load()) return;
    {
        std::lock_guard lock(g_clockMutex);
        // A negative step counts as 0, so advancing cannot move the virtual time back.
        g_virtualNow += std::max(0.0, seconds);
    }
    wakeAllLoops();
}

// ---- Timer ----

struct Timer::State {
    double interval = 0;
    Repeats repeats = Repeats::No;
    Callback callback;

    std::mutex mutex;
    std::condition_variable idle;
    bool valid = true;
    // A firing is queued on the loop and has not run yet.
    bool pending = false;
    double fireDate = 0;
    // Threads now inside the callback, one entry per call: a callback that pumps its loop and is
    // fired again inside it is listed twice.
    std::vector<std::thread::id> firing;
};

Timer::Timer(double interval, Repeats repeats, Callback callback)
    : m_state(std::make_unique<State>())
{
    // fireTimer divides by the interval, so zero and negative values are raised to a small
    // positive one.
    m_state->interval = std::max(interval, 0.0001);
    m_state->repeats = repeats;
    m_state->callback = std::move(callback);
}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduled(double interval, Repeats repeats, Callback callback)
{
    return RunLoop::current().addTimer(interval, repeats, std::move(callback));
}

// Once this returns, the callback is not running on another thread and will not start again, so
// the caller may release what it uses. Entries with the caller's own id are passed over, or a
// callback that invalidates its own timer would wait for itself. The caller must not hold a lock
// the callback needs, or the wait cannot end.
void Timer::invalidate()
{
    std::unique_lock lock(m_state->mutex);
    m_state->valid = false;
    auto self = std::this_thread::get_id();
    m_state->idle.wait(lock, [&] {
        return std::all_of(
            m_state->firing.begin(), m_state->firing.end(), [self](std::thread::id id) { return id == self; });
    });
}

bool Timer::isValid() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->valid;
}

double Timer::interval() const
{
    return m_state->interval;
}
bool Timer::repeats() const
{
    return m_state->repeats == Repeats::Yes;
}

double Timer::fireDate() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->fireDate;
}

// ---- RunLoop ----

namespace {

std::atomic<bool> g_mainThreadSet { false };
std::mutex g_mainThreadMutex;
std::thread::id g_mainThread;

thread_local std::shared_ptr<RunLoop> t_loop;

// How long a pumping thread waits before it asks its predicate again when nothing wakes it: the predicate
// may watch state that another thread changes without queuing work.
constexpr double kPredicatePollSeconds = 0.02;
// A bound on work that keeps queuing more work inside one runPending.
constexpr int kMaxPendingRun = 100000;
// Larger than any finite due time, so std::min needs no special case for an empty schedule.
constexpr double kNever = std::numeric_limits<double>::infinity();

std::thread::id mainThreadId()
{
    std::lock_guard lock(g_mainThreadMutex);
    return g_mainThread;
}

} // namespace

// `mutex` guards the fields here except the wake handler, which has its own lock; what changes
// inside a timer is guarded by that timer's mutex.
struct RunLoop::State {
    mutable std::mutex mutex;
    std::condition_variable wakeup;
    // Raised by whatever a waiting pump must notice. The pump notes the value before it waits and
    // sleeps until it differs, which also tells a real wake from a spurious one.
    uint64_t wakeCount = 0;
    std::deque<Work> queue;
    // Delayed work by due time; equal times keep the order they were queued in.
    std::multimap<double, Work> delayed;
    std::vector<std::shared_ptr<Timer>> timers;
    // A default id matches no running thread, so isCurrent answers false until current,
    // setMainThread or runOne fills this in.
    std::thread::id owner;
    bool stopRequested = false;
    std::vector<std::pair<uint64_t, Work>> turnObservers;
    uint64_t nextObserverId = 1;
    std::map<uint64_t, double> waitCaps;
    uint64_t nextWaitCapId = 1;
    bool inTurnObservers = false;
    // Its own lock, so that removing the handler can wait for a call in progress without holding the loop.
    std::mutex wakeHandlerMutex;
    Work wakeHandler;
};

// One firing of a timer, run on the loop's thread. An invalidated timer does not fire; a one-shot timer is
// invalid from the moment it fires.
void RunLoop::fireTimer(const std::shared_ptr<Timer>& timer)
{
    Timer::State& state = *timer->m_state;
    auto self = std::this_thread::get_id();
    {
        // The check of `valid` and the entry in `firing` fall under one hold of the lock. An
        // invalidate therefore comes either before, and the callback does not run, or after, and
        // finds the entry to wait for.
        std::lock_guard lock(state.mutex);
        state.pending = false;
        if (!state.valid) return;
        if (state.repeats == Repeats::Yes) {
            // Missed firings are dropped: the next one is the first whole interval after now, as a timer
            // that could not fire on time behaves on the platform.
            double now = Clock::now();
            double behind = std::max(0.0, now - state.fireDate);
            // With interval 1, fireDate 10 and now 12.5, behind is 2.5, floor gives 2, and the
            // next date is 10 + 3 = 13. A firing exactly on time moves on by one interval.
            state.fireDate += (std::floor(behind / state.interval) + 1) * state.interval;
        } else {
            state.valid = false;
        }
        state.firing.push_back(self);
    }
    // Takes the entry out and wakes invalidate even when the callback throws. Only one entry is
    // erased, so an outer firing on the same thread stays listed.
    struct Leave {
        Timer::State& state;
        std::thread::id self;
        ~Leave()
        {
            std::lock_guard lock(state.mutex);
            state.firing.erase(std::find(state.firing.begin(), state.firing.end(), self));
            state.idle.notify_all();
        }
    } leave { state, self };
    state.callback(*timer);
}

// Moves delayed work and timer firings that are due to the end of the queue; answers when the next waiting
// item falls due (Clock time), or kNever.
double RunLoop::collectDueLocked(double now)
{
    // The caller holds the loop's mutex. Due delayed work joins the queue ahead of due timers,
    // whatever their dates, and both go behind work already queued.
    auto& queue = m_state->queue;
    auto& delayed = m_state->delayed;
    auto& timers = m_state->timers;
    while (!delayed.empty() && delayed.begin()->first <= now) {
        queue.push_back(std::move(delayed.begin()->second));
        delayed.erase(delayed.begin());
    }
    double next = delayed.empty() ? kNever : delayed.begin()->first;
    for (auto it = timers.begin(); it != timers.end();) {
        // This copy keeps the timer and its mutex alive when erase drops the list's pointer. It is
        // declared before the lock, so it is let go after the unlock.
        std::shared_ptr<Timer> timer = *it;
        Timer::State& ts = *timer->m_state;
        std::lock_guard timerLock(ts.mutex);
        // An invalidated timer whose firing is still queued stays in the list until fireTimer has
        // cleared `pending`; a later pass removes it.
        if (!ts.valid && !ts.pending) {
            it = timers.erase(it);
            continue;
        }
        if (ts.valid && !ts.pending) {
            if (ts.fireDate <= now) {
                // At most one firing per timer waits in the queue, so a loop that falls behind
                // does not pile them up.
                ts.pending = true;
                queue.push_back([timer] { fireTimer(timer); });
            } else {
                next = std::min(next, ts.fireDate);
            }
        }
        ++it;
    }
    return next;
}

RunLoop::RunLoop()
    : m_state(std::make_unique<State>())
{
    std::lock_guard lock(g_registryMutex);
    g_loops.insert(this);
}

RunLoop::~RunLoop()
{
    std::lock_guard lock(g_registryMutex);
    g_loops.erase(this);
}

RunLoop& RunLoop::main()
{
    // The pointer is never freed, so the loop is still there while static objects are destroyed at
    // exit.
    static std::shared_ptr<RunLoop>* loop = new std::shared_ptr<RunLoop>(std::make_shared<RunLoop>());
    return **loop;
}

RunLoop& RunLoop::current()
{
    // Asked first, or the main thread would get a second loop beside main() and its work would be
    // split between them.
    if (isMainThread()) return main();
    if (!t_loop) {
        t_loop = std::make_shared<RunLoop>();
        std::lock_guard lock(t_loop->m_state->mutex);
        t_loop->m_state->owner = std::this_thread::get_id();
    }
    return *t_loop;
}

void RunLoop::setMainThread()
{
    {
        // The id is stored before the flag is set, so a thread that sees the flag also finds an
        // id. The block ends before the loop's mutex is taken, which keeps the two locks from
        // nesting.
        std::lock_guard lock(g_mainThreadMutex);
        g_mainThread = std::this_thread::get_id();
        g_mainThreadSet = true;
    }
    RunLoop& loop = main();
    std::lock_guard lock(loop.m_state->mutex);
    loop.m_state->owner = std::this_thread::get_id();
}

bool RunLoop::isMainThread()
{
    return g_mainThreadSet.load() && mainThreadId() == std::this_thread::get_id();
}

void RunLoop::perform(Work work)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(std::move(work));
        ++m_state->wakeCount;
    }
    notify();
}

void RunLoop::perform(Work work, double delaySeconds)
{
    if (delaySeconds <= 0) {
        perform(std::move(work));
        return;
    }
    double due = Clock::now() + delaySeconds;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->delayed.emplace(due, std::move(work));
        ++m_state->wakeCount;
    }
    notify();
}

// Work run inline overtakes what is already queued; where the order matters, use perform.
void RunLoop::performOrRun(Work work)
{
    if (isCurrent())
        work();
    else
        perform(std::move(work));
}

bool RunLoop::performAndWait(Work work, std::stop_token stop)
{
#ifndef NDEBUG
    if (Mutex::heldByCurrentThread() > 0) {
        // Straight to standard error: the log may be silenced, and this ends the process.
        std::fprintf(stderr, "*** performAndWait called holding %d lock(s) (on \"%s\")\n", Mutex::heldByCurrentThread(),
            Thread::currentName().c_str());
        std::abort();
    }
#endif
    // Queuing and waiting here would never end: the thread that has to run the work would be the
    // one waiting for it.
    if (isCurrent()) {
        work();
        return true;
    }
    enum class Stage : uint8_t { Waiting, Running, Finished, Withdrawn };
    struct Completion {
        std::mutex mutex;
        std::condition_variable_any done;
        Stage stage = Stage::Waiting;
        std::exception_ptr error;
    };
    // Shared with the queued closure, because after a withdrawal the closure stays in the queue
    // and reads the stage when the caller has long returned.
    auto completion = std::make_shared<Completion>();
    perform([completion, work = std::move(work)] {
        {
            std::lock_guard lock(completion->mutex);
            // Both sides change the stage under this mutex, so when a stop meets the start of the
            // work, one of them clearly comes first: the work is withdrawn unrun, or it is waited
            // for to its end.
            if (completion->stage == Stage::Withdrawn) return;
            completion->stage = Stage::Running;
        }
        // An exception is kept here instead of leaving through the pump, and is thrown again on
        // the waiting thread.
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(completion->mutex);
        completion->error = error;
        completion->stage = Stage::Finished;
        completion->done.notify_all();
    });
    std::unique_lock lock(completion->mutex);
    // The work may hold the caller's locals by reference: once it runs, only its end lets the caller go.
    completion->done.wait(lock, stop, [&] { return completion->stage == Stage::Finished; });
    // Only a stop request ends the first wait at this stage. If the work is already running, the
    // second wait follows, which ignores the token.
    if (completion->stage == Stage::Waiting) {
        completion->stage = Stage::Withdrawn;
        return false;
    }
    completion->done.wait(lock, [&] { return completion->stage == Stage::Finished; });
    if (completion->error) std::rethrow_exception(completion->error);
    return true;
}

std::shared_ptr<Timer> RunLoop::addTimer(double interval, Repeats repeats, Timer::Callback callback)
{
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(callback));
    {
        // The date is set before the timer joins the list; with its initial date of 0, a pump
        // could take it as due at once.
        std::lock_guard timerLock(timer->m_state->mutex);
        timer->m_state->fireDate = Clock::now() + timer->m_state->interval;
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->timers.push_back(timer);
        ++m_state->wakeCount;
    }
    notify();
    return timer;
}

bool RunLoop::runOne()
{
    Work work;
    {
        std::lock_guard lock(m_state->mutex);
        // Whichever thread pumps becomes the owner, so isCurrent answers true inside the work it
        // runs.
        m_state->owner = std::this_thread::get_id();
        collectDueLocked(Clock::now());
        if (m_state->queue.empty()) return false;
        work = std::move(m_state->queue.front());
        m_state->queue.pop_front();
    }
    // The piece has left the queue and the mutex is free, so work that pumps this loop again goes
    // on with the next piece.
    work();
    return true;
}

int RunLoop::runPending()
{
    if (this == &main()) {
        if (!g_mainThreadSet.load()) setMainThread();
        LUMENTRA_ASSERT_MAIN_THREAD();
    }
    // Counted across both rounds below, so one call runs at most kMaxPendingRun pieces; the rest
    // stay queued.
    int ran = 0;
    while (ran < kMaxPendingRun && runOne()) ++ran;
    runTurnObservers();
    // Work the observers queued belongs to this turn too; it does not start another round of them.
    while (ran < kMaxPendingRun && runOne()) ++ran;
    return ran;
}

RunLoopResult RunLoop::pump(const std::function<bool()>* done, double timeoutSeconds)
{
    using namespace std::chrono;
    if (this == &main()) {
        if (!g_mainThreadSet.load()) setMainThread();
        LUMENTRA_ASSERT_MAIN_THREAD();
    }
    const auto start = steady_clock::now();
    // Infinity cannot be converted to a clock duration, so an unbounded pump takes the largest
    // time point instead.
    const bool bounded = std::isfinite(timeoutSeconds);
    const auto deadline = bounded ? start + duration_cast<steady_clock::duration>(duration<double>(timeoutSeconds))
                                  : steady_clock::time_point::max();
    // The turn's observers have run since the last piece of work.
    bool turnEnded = false;
    for (;;) {
        // Each pass does one thing and starts over, so a predicate made true by one piece of work
        // ends the pump before the next piece runs. It is asked without the mutex and may
        // therefore use the loop.
        if (done && (*done)()) return RunLoopResult::Finished;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->stopRequested) {
                // The request is used up here: one stop ends one pump, which among nested pumps is
                // the innermost.
                m_state->stopRequested = false;
                return RunLoopResult::Stopped;
            }
        }
        if (runOne()) {
            turnEnded = false;
            continue;
        }
        if (!turnEnded) {
            turnEnded = true;
            // Observers may queue work or make the predicate true, so the loop starts over instead
            // of waiting. The flag holds them back until more work has run or a capped wait has
            // ended.
            runTurnObservers();
            continue;
        }

        // The mutex stays held from here until the wait releases it. Anything queued, or a clock
        // moved, after this look must raise wakeCount under the same mutex, so the wait notices
        // it.
        std::unique_lock lock(m_state->mutex);
        double next = collectDueLocked(Clock::now());
        if (!m_state->queue.empty() || m_state->stopRequested) continue;
        auto realNowPoint = steady_clock::now();
        if (realNowPoint >= deadline) return RunLoopResult::TimedOut;
        // The wait ends at the earliest limit. With 5 s of time-out left, a predicate to poll and
        // an item due in 0.3 s, that is the poll after 0.02 s.
        auto wakeAt = deadline;
        if (done)
            wakeAt = std::min(
                wakeAt, realNowPoint + duration_cast<steady_clock::duration>(duration<double>(kPredicatePollSeconds)));
        // Under the virtual clock, time moves only by Clock::advance, which wakes the loop.
        if (!Clock::isVirtual() && next != kNever) {
            double wait = std::max(0.0, next - Clock::now());
            wakeAt = std::min(wakeAt, realNowPoint + duration_cast<steady_clock::duration>(duration<double>(wait)));
        }
        const double cap = waitCapLocked();
        if (std::isfinite(cap))
            wakeAt = std::min(wakeAt, realNowPoint + duration_cast<steady_clock::duration>(duration<double>(cap)));
        uint64_t seen = m_state->wakeCount;
        m_state->wakeup.wait_until(lock, wakeAt, [&] { return m_state->wakeCount != seen; });
        // What the capped source brought is seen to by the turn observers.
        if (std::isfinite(cap)) turnEnded = false;
    }
}

RunLoopResult RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    return pump(&done, timeoutSeconds);
}

void RunLoop::run()
{
    pump(nullptr, kNever);
}

// Work still queued is left in place for a later pump.
void RunLoop::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopRequested = true;
        ++m_state->wakeCount;
    }
    notify();
}

bool RunLoop::isCurrent() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->owner == std::this_thread::get_id();
}

size_t RunLoop::pendingCount() const
{
    std::lock_guard lock(m_state->mutex);
    size_t count = m_state->queue.size() + m_state->delayed.size();
    for (const auto& timer : m_state->timers)
        if (timer->isValid()) ++count;
    return count;
}

void RunLoop::wake()
{
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->wakeCount;
    }
    notify();
}

// Call this after raising wakeCount and with the loop's mutex released, since the handler may ask
// the loop for its state. The handler runs under its own lock, which is how setWakeHandler waits
// for a call in progress; it must not queue work on this loop or replace itself, as that lock is
// not recursive.
void RunLoop::notify()
{
    m_state->wakeup.notify_all();
    std::lock_guard lock(m_state->wakeHandlerMutex);
    if (m_state->wakeHandler) m_state->wakeHandler();
}

void RunLoop::setWakeHandler(Work handler)
{
    std::lock_guard lock(m_state->wakeHandlerMutex);
    m_state->wakeHandler = std::move(handler);
}

uint64_t RunLoop::addWaitCap(double seconds)
{
    uint64_t id;
    {
        std::lock_guard lock(m_state->mutex);
        id = m_state->nextWaitCapId++;
        m_state->waitCaps.emplace(id, std::max(0.0, seconds));
        ++m_state->wakeCount;
    }
    // A wait already under way learns of the cap.
    notify();
    return id;
}

// No wake is needed: a wait under way ends at its old cap at the latest, and the next one is
// worked out afresh.
void RunLoop::removeWaitCap(uint64_t id)
{
    std::lock_guard lock(m_state->mutex);
    m_state->waitCaps.erase(id);
}

double RunLoop::waitCap() const
{
    std::lock_guard lock(m_state->mutex);
    return waitCapLocked();
}

double RunLoop::waitCapLocked() const
{
    double cap = kNever;
    for (const auto& entry : m_state->waitCaps) cap = std::min(cap, entry.second);
    return cap;
}

uint64_t RunLoop::addTurnObserver(Work observer)
{
    std::lock_guard lock(m_state->mutex);
    const uint64_t id = m_state->nextObserverId++;
    m_state->turnObservers.emplace_back(id, std::move(observer));
    return id;
}

void RunLoop::removeTurnObserver(uint64_t id)
{
    std::lock_guard lock(m_state->mutex);
    auto& observers = m_state->turnObservers;
    std::erase_if(observers, [id](const auto& entry) { return entry.first == id; });
}

// Runs each observer once; an observer that pumps this loop again does not start another round inside it.
void RunLoop::runTurnObservers()
{
    std::vector<std::pair<uint64_t, Work>> observers;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->inTurnObservers || m_state->turnObservers.empty()) return;
        m_state->inTurnObservers = true;
        // Copied so that observers run without the mutex and may add or remove others. One added
        // during the round first runs in the next.
        observers = m_state->turnObservers;
    }
    // Clears the flag even when an observer throws; left set, it would keep the observers from
    // ever running again.
    struct Leave {
        State& state;
        ~Leave()
        {
            std::lock_guard lock(state.mutex);
            state.inTurnObservers = false;
        }
    } leave { *m_state };
    // Not a structured binding: clang before 16 cannot capture one in a lambda.
    for (auto& entry : observers) {
        const uint64_t id = entry.first;
        bool stillAdded;
        {
            std::lock_guard lock(m_state->mutex);
            const auto& current = m_state->turnObservers;
            // The copy may still hold an observer that an earlier one in this round has removed;
            // that one must not be called.
            stillAdded = std::any_of(current.begin(), current.end(), [id](const auto& e) { return e.first == id; });
        }
        if (stillAdded) entry.second();
    }
}

// Only looks, and moves nothing into the queue. An item overdue by 2 seconds gives max(0, -2) = 0.
// A pending timer found with the queue empty has just been taken off it to run, so it counts as
// work now.
double RunLoop::secondsUntilNextWork() const
{
    std::lock_guard lock(m_state->mutex);
    const double now = Clock::now();
    if (!m_state->queue.empty()) return 0;
    double next = kNever;
    if (!m_state->delayed.empty()) next = m_state->delayed.begin()->first;
    for (const auto& timer : m_state->timers) {
        std::lock_guard timerLock(timer->m_state->mutex);
        if (timer->m_state->pending) return 0;
        if (timer->m_state->valid) next = std::min(next, timer->m_state->fireDate);
    }
    return next == kNever ? kNever : std::max(0.0, next - now);
}

} // namespace lumentra::fnd
