#pragma once
// The one way the program calls GLib. One thread, "GLib", started on first use and running for the life of the
// process, owns one GMainContext (its thread-default context) and runs that context's main loop. D-Bus connections
// are made there, exported objects are served and signals delivered there, and GDBus's and libsecret's
// asynchronous calls are started there, so that their callbacks run there too. Work run there starts calls and
// returns: it never blocks, since every user of GLib shares the thread.
//
// A caller on another thread hands work over with invoke(), and hears of the result through a GLibCall it waits on
// (bounded; at the bound the call's cancellable is cancelled) or through RunLoop::main().perform. Whatever a
// callback touches is held by the callback itself (a shared pointer in its user data), so that an owner may be
// destroyed, or stop waiting, while a call is in flight.
//
// The one other GLib context is WebKit's default one, which the main thread iterates (src/platform/web).
#include <functional>
#include <memory>
#include <string>

typedef struct _GMainContext GMainContext;
typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;

namespace lumentra::sys {

class GLibThread {
public:
    // The thread's name, as Thread::liveThreads() lists it.
    static constexpr const char* kName = "GLib";

    // The thread's context (starting the thread on first use).
    static GMainContext* context();
    // Runs `work` on the GLib thread: at once when called there, else queued. Any thread.
    static void invoke(std::function<void()> work);
    // Runs `work` on the GLib thread and returns once it has run (inline when called there). For work that does
    // not block: registrations, subscriptions, starting a call.
    static void invokeAndWait(const std::function<void()>& work);
    // True on the GLib thread.
    static bool isCurrent();

    // A new connection to the message bus at `address` (a D-Bus address), made on the GLib thread so that what it
    // delivers (its objects' calls, its signals) comes there; the caller waits for it. Null, with the reason in
    // `error`, when there is none. The caller owns the reference.
    static GDBusConnection* connectToBus(const std::string& address, std::string* error = nullptr);
};

// One asynchronous call started on the GLib thread, as its caller waits for it: the call's callback ends it with
// finish(); the caller waits, at most a bound, and at the bound the cancellable is cancelled and the caller goes
// on without the result. Held by shared pointer on both sides. Results a subclass keeps are written before
// finish() and read after a wait() that answered true.
class GLibCall {
public:
    GLibCall();
    virtual ~GLibCall();
    GLibCall(const GLibCall&) = delete;
    GLibCall& operator=(const GLibCall&) = delete;

    // The call's cancellable; the object keeps it.
    GCancellable* cancellable() const { return m_cancellable; }
    // Ends the wait. The GLib thread, once.
    void finish();
    // True once finish() was called.
    bool isFinished() const;
    // Waits until the call is finished (true), or until `seconds` of real time have passed: then cancels the
    // call and answers false. On the GLib thread itself the context is iterated meanwhile, so that the callback
    // can run.
    bool wait(double seconds);

private:
    struct Waiting;
    std::unique_ptr<Waiting> m_waiting;
    GCancellable* m_cancellable;
};

// A callback's own hold on what it touches, as its user data: holdForCallback() where the call is started, and
// takeFromCallback() once, in the callback (or in the user data's destroy notifier). The object lives while either
// side still holds it, so its owner may let go while the call is in flight.
template <class T>
void* holdForCallback(const std::shared_ptr<T>& object)
{
    return new std::shared_ptr<T>(object);
}
template <class T>
std::shared_ptr<T> takeFromCallback(void* data)
{
    std::unique_ptr<std::shared_ptr<T>> held(static_cast<std::shared_ptr<T>*>(data));
    return std::move(*held);
}

} // namespace lumentra::sys
