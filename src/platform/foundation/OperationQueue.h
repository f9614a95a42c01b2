#pragma once
// A queue of operations (Operation.h) run in the order they were added, at most a given number at once, each on a
// thread that the queue starts through Thread::detachNewThread and that ends when the queue has nothing left to
// run: an idle queue holds no thread. BackgroundWork tracks those threads and cancels every queue's operations
// when it is asked to stop.
//
// Every member is safe from any thread, including from inside an operation of the same queue.
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace lumentra::fnd {

class Operation;

class OperationQueue {
public:
    // As many operations at once as the machine has processors.
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;

    explicit OperationQueue(std::string name, int maxConcurrentOperationCount = kDefaultMaxConcurrentOperationCount);
    // Cancels every operation, then waits for those running (unless called from one of them, which would wait
    // for itself).
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& name() const;

    // Queues the operation; one already in a queue, executing or finished is refused with
    // NSInvalidArgumentException.
    void addOperation(std::shared_ptr<Operation> operation);
    // Queues `block` as an operation and answers it; the block sees its operation, to ask isCancelled().
    std::shared_ptr<Operation> addOperationWithBlock(std::function<void(const Operation&)> block);

    // The operations waiting and running, in the order they were added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    size_t operationCount() const;

    int maxConcurrentOperationCount() const;
    // kDefaultMaxConcurrentOperationCount, or at least 1. More room starts waiting operations at once.
    void setMaxConcurrentOperationCount(int count);

    // Cancels every operation in the queue: those waiting finish without running, those running see
    // isCancelled().
    void cancelAllOperations();
    // Waits until no operation is waiting or running, at most `timeoutSeconds` of real time; true when none is.
    bool waitUntilAllOperationsAreFinished(double timeoutSeconds = std::numeric_limits<double>::infinity()) const;

private:
    friend class BackgroundWork;
    struct State;
    static void work(const std::shared_ptr<State>& state);
    static void startWorkers(const std::shared_ptr<State>& state);
    static void cancelAll(State& state);

    std::shared_ptr<State> m_state;
};

} // namespace lumentra::fnd
