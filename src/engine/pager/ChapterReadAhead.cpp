/*
 * Runs chapter parses on one detached thread and hands each result to whoever asks for it by path.
 * readAhead queues a request and starts the thread on first use; serve takes the oldest request
 * not started, parses it unlocked and stores the parser or the exception in it; take waits for
 * that and removes the request. Queue, requests and flags are shared under one mutex, and one
 * condition variable announces every change to them. When take returns nothing, the caller has to
 * parse the file itself.
 */
#include "engine/pager/ChapterReadAhead.h"

#include <algorithm>
#include <stop_token>
#include <system_error>

#include "engine/chapter/epubXMLParser.h"
#include "foundation/Thread.h"

namespace lumentra {

// Held by both the owner and the thread, so it outlives whichever ends first.
struct ChapterReadAhead::Shared {
    struct Request {
        std::string path;
        bool started = false;
        bool done = false;
        std::shared_ptr<epubXMLParser> parser;
        std::exception_ptr failure;
    };

    explicit Shared(Parse parse)
        : parse(std::move(parse))
    {
    }

    const Parse parse;
    std::mutex mutex;
    std::condition_variable changed;
    // Oldest first; a request leaves when it is taken or dropped, its parse then belongs to no one.
    std::deque<std::shared_ptr<Request>> requests;
    bool threadStarted = false;
    bool ending = false; // the owner is gone
    bool stopped = false; // the thread has ended: nothing asked for from now on is parsed

    void serve(const std::stop_token& stop)
    {
        // Registered before the mutex is locked: if stop was already requested, the callback runs
        // right here and would deadlock on a mutex this thread held. Its own locking keeps the
        // wake-up from falling between the wait's test and its sleep.
        const std::stop_callback wake(stop, [this] {
            std::lock_guard lock(mutex);
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] {
                return ending || stop.stop_requested()
                    || std::any_of(requests.begin(), requests.end(), [](const auto& r) { return !r->started; });
            });
            if (ending || stop.stop_requested()) {
                // Requests still queued will never be done; this flag releases the takers waiting
                // for them.
                stopped = true;
                changed.notify_all();
                return;
            }
            const auto next = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return !r->started; });
            // A reference of its own, since readAhead or the destructor may drop the request from
            // the queue during the parse.
            const std::shared_ptr<Request> request = *next;
            request->started = true;
            // Unlocked for the parse, so that readAhead and take are not held up by it.
            lock.unlock();
            std::shared_ptr<epubXMLParser> parser;
            std::exception_ptr failure;
            try {
                parser = parse(request->path);
            } catch (...) {
                // An exception leaving the thread would end the process; it is kept for take to
                // rethrow.
                failure = std::current_exception();
            }
            lock.lock();
            request->parser = std::move(parser);
            request->failure = failure;
            request->done = true;
            changed.notify_all();
        }
    }
};

std::shared_ptr<ChapterReadAhead> ChapterReadAhead::createWhereItHelps(Parse parse)
{
    if (fnd::Thread::availableProcessorCount() < 2) return nullptr;
    return std::make_shared<ChapterReadAhead>(std::move(parse));
}

ChapterReadAhead::ChapterReadAhead(Parse parse)
    : m_shared(std::make_shared<Shared>(std::move(parse)))
{
}

ChapterReadAhead::~ChapterReadAhead()
{
    std::lock_guard lock(m_shared->mutex);
    // Does not wait for the thread, which sees the flag once its current parse returns.
    m_shared->ending = true;
    m_shared->requests.clear();
    m_shared->changed.notify_all();
}

bool ChapterReadAhead::readAhead(const std::string& path)
{
    Shared& s = *m_shared;
    std::unique_lock lock(s.mutex);
    if (std::any_of(s.requests.begin(), s.requests.end(), [&](const auto& r) { return r->path == path; })) return true;
    if (s.stopped) return false;
    if (!s.threadStarted) {
        try {
            fnd::Thread::detachNewThread(
                "chapter reader", [shared = m_shared](std::stop_token stop) { shared->serve(stop); });
        } catch (const std::system_error&) {
            // threadStarted stays false, so the next call tries again.
            return false;
        }
        s.threadStarted = true;
    }
    // Finished parses not yet taken count too. With two kept, asking for a, b and c drops a; a
    // take waiting for a is woken below and returns nothing.
    if (s.requests.size() >= kMostKept) s.requests.pop_front();
    auto request = std::make_shared<Shared::Request>();
    request->path = path;
    s.requests.push_back(std::move(request));
    s.changed.notify_all();
    return true;
}

std::optional<std::shared_ptr<epubXMLParser>> ChapterReadAhead::take(const std::string& path)
{
    Shared& s = *m_shared;
    std::unique_lock lock(s.mutex);
    const auto found
        = std::find_if(s.requests.begin(), s.requests.end(), [&](const auto& r) { return r->path == path; });
    if (found == s.requests.end()) return std::nullopt;
    // Kept by pointer, because the iterator may not survive changes to the deque during the wait.
    const std::shared_ptr<Shared::Request> request = *found;
    // While this waits, the request may be dropped for a newer one or taken by another thread laying out the same
    // chapter: a parse is handed to one taker only, and the others parse for themselves.
    const auto held = [&] { return std::find(s.requests.begin(), s.requests.end(), request); };
    s.changed.wait(lock, [&] { return request->done || s.stopped || held() == s.requests.end(); });
    const auto still = held();
    if (still == s.requests.end()) return std::nullopt;
    // Removed before any rethrow, so a failure is raised once and the path can be asked for again.
    s.requests.erase(still);
    s.changed.notify_all();
    if (!request->done) return std::nullopt;
    if (request->failure) std::rethrow_exception(request->failure);
    // A null parser from the parse is passed on as a result, distinct from nothing.
    return request->parser;
}

} // namespace lumentra
