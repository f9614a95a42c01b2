/*
 * Runs one piece of work at most once and lets other threads follow it. start() moves the state
 * under the mutex but calls main() without it, so accessors and waiters are not blocked while the
 * work runs. Cancelling only raises an atomic flag, which start() reads before main() and the work
 * may poll.
 */
#include "foundation/Operation.h"

#include <chrono>
#include <cmath>
#include <exception>

#include "foundation/Log.h"

namespace lumentra::fnd {

Operation::Operation() = default;
Operation::~Operation() = default;

void Operation::start()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Waiting) return;
        // A cancel() that comes after this test does not stop main(); the work has to notice the
        // flag itself.
        m_state = isCancelled() ? State::Finished : State::Executing;
        if (m_state == State::Finished) {
            m_finished.notify_all();
            return;
        }
    }
    try {
        main();
    } catch (const std::exception& e) {
        logf(LogLevel::Error, "operation ended by an exception: %s", e.what());
    } catch (...) {
        log(LogLevel::Error, "operation ended by an exception");
    }
    std::lock_guard lock(m_mutex);
    m_state = State::Finished;
    m_finished.notify_all();
}

void Operation::cancel()
{
    m_cancelled.store(true);
}

bool Operation::isCancelled() const
{
    return m_cancelled.load();
}

bool Operation::isExecuting() const
{
    std::lock_guard lock(m_mutex);
    return m_state == State::Executing;
}

bool Operation::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_state == State::Finished;
}

bool Operation::waitUntilFinished(double timeoutSeconds) const
{
    std::unique_lock lock(m_mutex);
    auto finished = [&] { return m_state == State::Finished; };
    // An infinite duration cannot be converted to the clock's integer ticks, so it takes the
    // untimed wait.
    if (std::isinf(timeoutSeconds)) {
        m_finished.wait(lock, finished);
        return true;
    }
    return m_finished.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), finished);
}

} // namespace lumentra::fnd
