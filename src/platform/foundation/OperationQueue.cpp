/*
 * Runs queued operations on detached worker threads, started on demand and ended when nothing
 * waits. The bookkeeping sits in a State that the queue and its workers share by shared_ptr, so a
 * worker can finish even after the queue object has gone. Adding an operation or changing the
 * limit calls startWorkers, which reserves places in the worker count and starts threads; work()
 * then claims items one by one, runs them and takes them off the list. An item stays listed while
 * it runs, so an empty list means that all work is done. Operations are started and cancelled
 * without the queue's lock.
 */
#include "foundation/OperationQueue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "foundation/BackgroundWork.h"
#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "foundation/Operation.h"
#include "foundation/Thread.h"

namespace lumentra::fnd {

namespace {

class BlockOperation final : public Operation {
public:
    explicit BlockOperation(std::function<void(const Operation&)> block)
        : m_block(std::move(block))
    {
    }

private:
    void main() override
    {
        m_block(*this);
        // Frees what the block captured as soon as it has run, since callers may hold the
        // operation for much longer.
        m_block = nullptr;
    }
    std::function<void(const Operation&)> m_block;
};

int effectiveMaximum(int requested)
{
    if (requested != OperationQueue::kDefaultMaxConcurrentOperationCount) return requested;
    return Thread::availableProcessorCount();
}

} // namespace

struct OperationQueue::State {
    struct Item {
        std::shared_ptr<Operation> operation;
        // Set under the mutex by the worker that claims the item, so that no other worker takes it
        // too.
        bool started = false;
    };
    std::string name;
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    std::list<Item> items; // waiting and running, in the order added
    int maxConcurrent = 1;
    int requestedMaximum = kDefaultMaxConcurrentOperationCount;
    // Counts threads from the moment startWorkers reserves them, so it can be ahead of
    // workerThreads, which a thread joins once it runs.
    int workers = 0;
    std::vector<std::thread::id> workerThreads;
    uint64_t stopper = 0;
};

OperationQueue::OperationQueue(std::string name, int maxConcurrentOperationCount)
    : m_state(std::make_shared<State>())
{
    m_state->name = std::move(name);
    setMaxConcurrentOperationCount(maxConcurrentOperationCount);
    std::weak_ptr<State> weak = m_state;
    // The stopper holds the state weakly, so that its registration does not keep a destroyed
    // queue's state alive.
    m_state->stopper = BackgroundWork::addStopper([weak] {
        if (std::shared_ptr<State> state = weak.lock()) cancelAll(*state);
    });
}

OperationQueue::~OperationQueue()
{
    BackgroundWork::removeStopper(m_state->stopper);
    cancelAll(*m_state);
    {
        std::lock_guard lock(m_state->mutex);
        const auto& own = m_state->workerThreads;
        // Called on one of the queue's own workers: its item leaves the list only after the
        // operation returns, so waiting here could not succeed. The worker goes on with its own
        // reference to the state.
        if (std::find(own.begin(), own.end(), std::this_thread::get_id()) != own.end()) return;
    }
    if (!waitUntilAllOperationsAreFinished(BackgroundWork::kFinishSeconds))
        logf(LogLevel::Error, "operation queue \"%s\" went away with operations still running", m_state->name.c_str());
}

const std::string& OperationQueue::name() const
{
    return m_state->name;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        throw Exception(NSInvalidArgumentException, "*** -[NSOperationQueue addOperation:]: operation is nil");
    {
        std::lock_guard lock(operation->m_mutex);
        if (operation->m_inQueue || operation->m_state != Operation::State::Waiting)
            throw Exception(NSInvalidArgumentException,
                "*** -[NSOperationQueue addOperation:]: operation is already enqueued on a queue, executing or "
                "finished");
        // Not cleared afterwards, so an operation can join a queue once in its life. Testing and
        // setting under the operation's mutex lets only one of two competing calls through.
        operation->m_inQueue = true;
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->items.push_back({ std::move(operation), false });
    }
    startWorkers(m_state);
}

std::shared_ptr<Operation> OperationQueue::addOperationWithBlock(std::function<void(const Operation&)> block)
{
    auto operation = std::make_shared<BlockOperation>(std::move(block));
    addOperation(operation);
    return operation;
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<std::shared_ptr<Operation>> list;
    for (const State::Item& item : m_state->items) list.push_back(item.operation);
    return list;
}

size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->items.size();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(m_state->mutex);
    // Answers the value asked for, so the default comes back as -1 and not as the processor count.
    return m_state->requestedMaximum;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    // The default of -1 is kept; other values below 1 become 1, so 0 and -5 both give a serial
    // queue.
    if (count != kDefaultMaxConcurrentOperationCount) count = std::max(count, 1);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->requestedMaximum = count;
        m_state->maxConcurrent = effectiveMaximum(count);
    }
    startWorkers(m_state);
}

void OperationQueue::cancelAllOperations()
{
    cancelAll(*m_state);
}

// Waiting operations are only marked: they stay in the list until a worker takes them and start()
// finishes them without running main().
void OperationQueue::cancelAll(State& state)
{
    // cancel() may be a subclass's: it runs without the queue's lock.
    std::vector<std::shared_ptr<Operation>> operations;
    {
        std::lock_guard lock(state.mutex);
        for (const State::Item& item : state.items) operations.push_back(item.operation);
    }
    for (const std::shared_ptr<Operation>& operation : operations) operation->cancel();
}

bool OperationQueue::waitUntilAllOperationsAreFinished(double timeoutSeconds) const
{
    std::unique_lock lock(m_state->mutex);
    auto empty = [&] { return m_state->items.empty(); };
    if (std::isinf(timeoutSeconds)) {
        m_state->idle.wait(lock, empty);
        return true;
    }
    return m_state->idle.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), empty);
}

// Starts as many threads as there is room for operations that wait; each runs operations until none waits.
void OperationQueue::startWorkers(const std::shared_ptr<State>& state)
{
    int starting = 0;
    {
        std::lock_guard lock(state->mutex);
        // Running items count as well as waiting ones, because their workers are in `workers` too.
        // With a maximum of 4, three items and one worker, 3 are wanted and 2 are started.
        const int wanted = int(std::min<size_t>(size_t(state->maxConcurrent), state->items.size()));
        starting = std::max(0, wanted - state->workers);
        // Reserved before the threads exist, so that a second call running at the same time does
        // not start them again.
        state->workers += starting;
    }
    for (int i = 0; i < starting; ++i) {
        try {
            Thread::detachNewThread(state->name, [state] { work(state); });
        } catch (const std::exception& e) {
            logf(LogLevel::Error, "operation queue \"%s\": no thread: %s", state->name.c_str(), e.what());
            std::lock_guard lock(state->mutex);
            // Gives the reserved place back, so that a later call can try to start a thread again.
            --state->workers;
        }
    }
}

void OperationQueue::work(const std::shared_ptr<State>& state)
{
    {
        std::lock_guard lock(state->mutex);
        state->workerThreads.push_back(std::this_thread::get_id());
    }
    for (;;) {
        std::shared_ptr<Operation> operation;
        {
            std::lock_guard lock(state->mutex);
            auto next = std::find_if(
                state->items.begin(), state->items.end(), [](const State::Item& item) { return !item.started; });
            // A lowered maximum lets the threads beyond it end.
            if (next == state->items.end() || state->workers > state->maxConcurrent) {
                // Done under the same lock as the search, so no item is stranded: an operation
                // added before it is found, and one added after it sees the lower count and gets a
                // new thread. If the maximum drops from 4 to 2, two of four workers leave here, at
                // counts 4 and 3.
                --state->workers;
                auto& own = state->workerThreads;
                own.erase(std::find(own.begin(), own.end(), std::this_thread::get_id()));
                return;
            }
            next->started = true;
            operation = next->operation;
        }
        operation->start();
        // Declared after `operation`, so the lock is released first, and if this is the last
        // reference the operation's destructor runs outside it.
        std::lock_guard lock(state->mutex);
        state->items.remove_if([&](const State::Item& item) { return item.operation == operation; });
        state->idle.notify_all();
    }
}

} // namespace lumentra::fnd
