#pragma once
// Every thread that Thread::detachNewThread starts (operation queues start theirs the same way) is tracked here
// from its start until its last thread-local object is gone, and so is work that runs without a thread of its own
// while a Hold lives (an HTTP transfer on the one transfer loop), so that a program, or a test, can stop its background
// work and wait for it before the process tears down what that work still uses.
//
// A program calls finish() at the end of main. A program that leaves otherwise (exit(), or a main that does not
// call it) still waits: the first tracked thread registers finish() with atexit, though objects made after that
// registration may already be gone by then.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace lumentra::fnd {

namespace detail {
// The HTTP transfer loop (net/TransferLoop.h), whose one thread outlives background work, cancels the transfers
// made before a requestStop() through a stopper of its own.
uint64_t addTransferLoopStopper(std::function<void()> stopper);
} // namespace detail

class BackgroundWork {
    struct Entry;

public:
    // How long finish() waits by default, in seconds of real time.
    static constexpr double kFinishSeconds = 20;

    // Tracked threads that have not ended yet.
    static size_t runningCount();
    // Their names, in the order they started; for messages.
    static std::vector<std::string> runningNames();

    // Asks every tracked thread to stop (its stop token is set, and the callbacks registered on it run on the
    // calling thread) and cancels the operations of every operation queue. Does not wait; threads started
    // afterwards are not asked.
    static void requestStop();
    // Waits until no tracked thread runs but the caller itself, at most `timeoutSeconds` of real time; true when
    // none runs.
    static bool waitUntilIdle(double timeoutSeconds);
    // requestStop(), then waitUntilIdle(); logs the threads still running when the time is up. True when none
    // runs.
    static bool finish(double timeoutSeconds = kFinishSeconds);

    // Work that runs without a thread of its own, counted as background work as long as this lives (runningCount,
    // runningNames, waitUntilIdle); requestStop sets its stop token as it would a thread's.
    class Hold {
    public:
        explicit Hold(const std::string& name);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        std::stop_token stopToken() const;

    private:
        std::shared_ptr<Entry> m_entry;
    };

private:
    friend class Thread;
    friend class OperationQueue;
    friend uint64_t detail::addTransferLoopStopper(std::function<void()> stopper);
    struct Registry;
    static Registry& registry();
    // A thread about to start, and its stop token; ended() once its last thread-local object is gone.
    static std::shared_ptr<Entry> started(const std::string& name);
    static std::stop_token stopToken(const Entry& entry);
    static void ended(const std::shared_ptr<Entry>& entry);
    // What else requestStop() stops (an operation queue cancelling its operations), until removed.
    static uint64_t addStopper(std::function<void()> stopper);
    static void removeStopper(uint64_t id);
};

} // namespace lumentra::fnd
