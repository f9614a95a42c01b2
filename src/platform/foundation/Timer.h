#pragma once
// A timer on a run loop (RunLoop::addTimer). The loop keeps a valid timer alive; invalidate() stops it for
// good, from any thread. Once invalidate() returns, the callback is not running on another thread and never
// starts again (a timer may invalidate itself from its own callback).
#include <functional>
#include <memory>

namespace lumentra::fnd {

enum class Repeats : bool { No = false, Yes = true };

class Timer {
public:
    using Callback = std::function<void(Timer&)>;

    // A timer on the calling thread's run loop (RunLoop::current()), first firing `interval` seconds from now.
    static std::shared_ptr<Timer> scheduled(double interval, Repeats repeats, Callback callback);

    Timer(double interval, Repeats repeats, Callback callback);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void invalidate();
    bool isValid() const;
    double interval() const;
    bool repeats() const;
    // When it fires next, in Clock seconds.
    double fireDate() const;

private:
    friend class RunLoop;
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace lumentra::fnd
