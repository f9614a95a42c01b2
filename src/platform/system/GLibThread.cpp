/*
 * Runs one GLib main loop on a thread of its own and carries work and results between it and other
 * threads. The first use of context() starts the thread; invoke queues a function on it, and
 * invokeAndWait blocks until that function has run. connectToBus starts an asynchronous call there
 * and waits on a GLibCall, whose mutex and flag pass the result back. The callback holds the call
 * object by shared pointer, so a caller that gives up leaves it something valid to write to.
 */
#include "system/GLibThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gio/gio.h>
#include <mutex>

#include "foundation/Thread.h"

namespace lumentra::sys {

namespace {

struct Loop {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    // Never joined: the loop runs for the life of the process.
    fnd::Thread::Joinable thread;
};

Loop& sharedLoop()
{
    // The static's initialisation lets one thread build the loop while others wait. The object is
    // never deleted, so no destructor at exit touches a thread that still runs.
    static Loop* shared = [] {
        auto* loop = new Loop();
        loop->context = g_main_context_new();
        loop->loop = g_main_loop_new(loop->context, FALSE);
        // The pointers are captured by value, since sharedLoop() is still initialising here. Work
        // attached before the loop runs waits in the context.
        loop->thread = fnd::Thread::startJoinable(GLibThread::kName, [context = loop->context, mainLoop = loop->loop] {
            g_main_context_push_thread_default(context);
            g_main_loop_run(mainLoop);
            g_main_context_pop_thread_default(context);
        });
        return loop;
    }();
    return *shared;
}

// Work handed to the thread. GLib's own locks are not ones ThreadSanitizer sees, so the hand-over is published
// through an atomic of ours as well.
struct Handed {
    explicit Handed(std::function<void()> work)
        : work(std::move(work))
    {
        published.store(true, std::memory_order_release);
    }
    std::function<void()> work;
    std::atomic<bool> published { false };
};

gboolean runWork(gpointer data)
{
    auto* handed = static_cast<Handed*>(data);
    if (handed->published.load(std::memory_order_acquire)) handed->work();
    // G_SOURCE_REMOVE makes the work run once; GLib then calls deleteWork.
    return G_SOURCE_REMOVE;
}

void deleteWork(gpointer data)
{
    delete static_cast<Handed*>(data);
}

} // namespace

GMainContext* GLibThread::context()
{
    return sharedLoop().context;
}

bool GLibThread::isCurrent()
{
    return g_main_context_is_owner(context());
}

void GLibThread::invoke(std::function<void()> work)
{
    // Runs at once when the calling thread owns the context (the GLib thread), else from a source attached to it.
    g_main_context_invoke_full(
        context(), G_PRIORITY_DEFAULT, &runWork, new Handed(std::move(work)), &deleteWork);
}

void GLibThread::invokeAndWait(const std::function<void()>& work)
{
    // Waiting here on the GLib thread would block the loop that has to run the work.
    if (isCurrent()) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    invoke([&] {
        work();
        // done is set and notify_all called under the lock, because mutex, ran and done lie on the
        // waiter's stack: it cannot return and destroy them until this lock is released.
        std::lock_guard lock(mutex);
        done = true;
        ran.notify_all();
    });
    std::unique_lock lock(mutex);
    ran.wait(lock, [&] { return done; });
}

namespace {

// Making a connection, on the GLib thread.
struct Connecting : GLibCall {
    std::string address;
    GDBusConnection* connection = nullptr;
    GError* error = nullptr;
    // A connection that arrives after the caller gave up is still owned here and released with the
    // last hold.
    ~Connecting() override
    {
        if (connection) g_object_unref(connection);
        if (error) g_error_free(error);
    }
};

} // namespace

GDBusConnection* GLibThread::connectToBus(const std::string& address, std::string* error)
{
    auto connecting = std::make_shared<Connecting>();
    connecting->address = address;
    invoke([connecting] {
        g_dbus_connection_new_for_address(connecting->address.c_str(),
            GDBusConnectionFlags(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, connecting->cancellable(),
            [](GObject*, GAsyncResult* result, gpointer data) {
                // Takes over the heap-allocated shared pointer made below and frees it as the
                // callback ends.
                std::unique_ptr<std::shared_ptr<Connecting>> held(static_cast<std::shared_ptr<Connecting>*>(data));
                Connecting& connecting = **held;
                connecting.connection = g_dbus_connection_new_for_address_finish(result, &connecting.error);
                // finish() comes last: the waiter may read connection and error as soon as it
                // wakes.
                connecting.finish();
            },
            new std::shared_ptr<Connecting>(connecting));
    });
    // GDBus bounds the handshake itself; this bound is only a backstop.
    constexpr double kLongestConnect = 60;
    if (!connecting->wait(kLongestConnect)) {
        if (error) *error = "the bus did not answer";
        return nullptr;
    }
    if (!connecting->connection) {
        if (error) *error = connecting->error ? connecting->error->message : "unknown error";
        return nullptr;
    }
    GDBusConnection* connection = connecting->connection;
    // The reference passes to the caller; otherwise the destructor would release it.
    connecting->connection = nullptr;
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

struct GLibCall::Waiting {
    mutable std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

GLibCall::GLibCall()
    : m_waiting(std::make_unique<Waiting>())
    , m_cancellable(g_cancellable_new())
{
}

GLibCall::~GLibCall()
{
    g_object_unref(m_cancellable);
}

void GLibCall::finish()
{
    std::lock_guard lock(m_waiting->mutex);
    m_waiting->done = true;
    m_waiting->finished.notify_all();
}

bool GLibCall::isFinished() const
{
    std::lock_guard lock(m_waiting->mutex);
    return m_waiting->done;
}

bool GLibCall::wait(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    if (GLibThread::isCurrent()) {
        // The callback runs on this thread: iterate until it has, a time-out source ending each blocking turn.
        GSource* bound = g_timeout_source_new(guint(std::max(0.0, seconds) * 1000) + 1);
        // The source keeps firing, so that no blocking iteration waits without end: 0.25 seconds
        // give an interval of 251 ms, just past the deadline.
        g_source_set_callback(bound, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
        g_source_attach(bound, GLibThread::context());
        while (!isFinished() && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(GLibThread::context(), TRUE);
        g_source_destroy(bound);
        g_source_unref(bound);
    } else {
        std::unique_lock lock(m_waiting->mutex);
        m_waiting->finished.wait_until(lock, deadline, [&] { return m_waiting->done; });
    }
    // Asked once more, so that a finish() arriving just after the time-out still counts as
    // success.
    if (isFinished()) return true;
    g_cancellable_cancel(m_cancellable);
    return false;
}

} // namespace lumentra::sys
