#pragma once
// Named notifications, delivered synchronously on the posting thread to every observer registered for the
// name (and, when the observer gave one, for the posting object).
//
// An observer may instead name a run loop: it is then called on that loop's thread, queued there at each post
// (also when posted on that thread: the poster finishes first), and only while it is still registered and, when
// it gave one, its owner (held weakly) is still alive. This is how a notification posted on a loader's thread
// reaches a screen on the main thread.
//
// Removal is thread-safe and final: once removeObserver returns, that observer's callback is not running on
// any other thread and is never called again, deliveries still queued included. A callback may remove itself or any
// other observer; removing from inside a callback does not wait for callbacks on the calling thread itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace lumentra::fnd {

class RunLoop;

struct Notification {
    std::string name;
    // The posting object, compared by identity only; may be null.
    const void* object = nullptr;
    // A dictionary, or null.
    Value userInfo;
};

using NotificationCallback = std::function<void(const Notification&)>;
// Zero is never a token of a registered observer.
using ObserverToken = uint64_t;

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty `name` observes every name; a null `object` observes every poster.
    ObserverToken addObserver(const std::string& name, const void* object, NotificationCallback callback);
    ObserverToken addObserver(const std::string& name, NotificationCallback callback)
    {
        return addObserver(name, nullptr, std::move(callback));
    }
    // Delivered on `loop`'s thread (see above). The loop must outlive the registration (the main loop always
    // does); one whose thread has ended drops what is queued on it.
    ObserverToken addObserver(
        const std::string& name, const void* object, RunLoop& loop, NotificationCallback callback);
    // As above, and called with its owner only while the owner lives; the centre never keeps the owner alive.
    template <class Owner, class Callback>
    ObserverToken addObserver(
        const std::string& name, const void* object, RunLoop& loop, std::weak_ptr<Owner> owner, Callback callback)
    {
        return addObserver(name, object, loop,
            [owner = std::move(owner), callback = std::move(callback)](const Notification& notification) {
                if (std::shared_ptr<Owner> alive = owner.lock()) callback(*alive, notification);
            });
    }
    // Unknown or already removed tokens are ignored.
    void removeObserver(ObserverToken token);

    // Observers run in the order they were added; an observer added during a post is not called by it.
    void post(const std::string& name, const void* object = nullptr, const Value& userInfo = Value());
    void post(const Notification& notification);

private:
    struct Observer;
    static void deliver(Observer& observer, const Notification& notification);
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Observer>> m_observers;
    ObserverToken m_nextToken = 1;
};

// Removes its observer when it goes away; movable, not copyable.
class ScopedObserver {
public:
    ScopedObserver() = default;
    ScopedObserver(NotificationCenter& center, ObserverToken token)
        : m_center(&center)
        , m_token(token)
    {
    }
    ScopedObserver(ScopedObserver&& other) noexcept { *this = std::move(other); }
    ScopedObserver& operator=(ScopedObserver&& other) noexcept;
    ~ScopedObserver() { reset(); }
    void reset();
    ObserverToken token() const { return m_token; }

private:
    NotificationCenter* m_center = nullptr;
    ObserverToken m_token = 0;
};

} // namespace lumentra::fnd
