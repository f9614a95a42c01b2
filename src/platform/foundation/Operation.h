#pragma once
// One piece of work for an operation queue (OperationQueue.h): a subclass gives main(); the queue runs it once
// on one of its threads. A cancelled operation that has not started never runs main(); one that runs sees
// isCancelled() and ends early when it can.
//
// States move one way: waiting → executing → finished (or waiting → finished when cancelled first). Every
// accessor is safe from any thread.
#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

namespace lumentra::fnd {

class Operation : public std::enable_shared_from_this<Operation> {
public:
    Operation();
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Runs main() on the calling thread, unless the operation was cancelled or has run already. An exception
    // that leaves main() is logged; the operation is finished either way.
    void start();

    // Marks the operation cancelled. A subclass whose main() blocks overrides it to interrupt the wait as well,
    // and calls this one.
    virtual void cancel();

    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;

    // Waits until the operation is finished, at most `timeoutSeconds` of real time; true when it is.
    bool waitUntilFinished(double timeoutSeconds = std::numeric_limits<double>::infinity()) const;

protected:
    // The work; runs on the thread of start().
    virtual void main() = 0;

private:
    friend class OperationQueue;
    enum class State : unsigned char { Waiting, Executing, Finished };
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finished;
    State m_state = State::Waiting;
    std::atomic<bool> m_cancelled { false };
    bool m_inQueue = false; // under m_mutex
};

} // namespace lumentra::fnd
