/*
 * Keeps a list of registrations and hands a posted notification to those that match, either
 * directly on the posting thread or queued on a run loop. Two levels of lock are used: the
 * centre's mutex guards the list and the token counter, and a registration's own mutex guards its
 * removed flag and the threads inside its callback. post copies the matching registrations and
 * then goes through deliver, which is where a removal made in the meantime takes effect.
 * ScopedObserver ties a token to an object's lifetime.
 */
#include "foundation/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "foundation/RunLoop.h"

namespace lumentra::fnd {

// One registration. The callback runs outside every lock; `running` lists the threads inside it, so that
// removal can wait for the others and never for its own thread.
struct NotificationCenter::Observer {
    ObserverToken token = 0;
    std::string name;
    const void* object = nullptr;
    NotificationCallback callback;
    // An observer called on a loop's thread; what is posted after that loop has gone reaches nobody.
    bool onLoop = false;
    std::weak_ptr<RunLoop> loop;

    std::mutex mutex;
    std::condition_variable idle;
    bool removed = false;
    // A thread stands here once per delivery in progress, so twice when a callback's own post
    // reaches the same observer again.
    std::vector<std::thread::id> running;

    bool matches(const Notification& n) const
    {
        return (name.empty() || name == n.name) && (!object || object == n.object);
    }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Allocated once and not destroyed, so that static objects torn down at exit can still reach
    // it.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(
    const std::string& name, const void* object, RunLoop& loop, NotificationCallback callback)
{
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->object = object;
    observer->callback = std::move(callback);
    observer->onLoop = true;
    // A loop that no shared_ptr owns gives an empty weak pointer here, and post then drops its
    // notifications.
    observer->loop = loop.weak_from_this();
    std::lock_guard lock(m_mutex);
    observer->token = m_nextToken++;
    m_observers.push_back(observer);
    return observer->token;
}

ObserverToken NotificationCenter::addObserver(
    const std::string& name, const void* object, NotificationCallback callback)
{
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->object = object;
    observer->callback = std::move(callback);
    std::lock_guard lock(m_mutex);
    observer->token = m_nextToken++;
    m_observers.push_back(observer);
    return observer->token;
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    std::shared_ptr<Observer> observer;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(
            m_observers.begin(), m_observers.end(), [token](const auto& o) { return o->token == token; });
        if (it == m_observers.end()) return;
        observer = *it;
        m_observers.erase(it);
    }
    std::unique_lock lock(observer->mutex);
    // Set under the mutex that deliver takes before it enters: a delivery either sees the flag and
    // leaves, or is already in `running` and is waited for below.
    observer->removed = true;
    auto self = std::this_thread::get_id();
    observer->idle.wait(lock, [&] {
        return std::all_of(
            observer->running.begin(), observer->running.end(), [self](std::thread::id id) { return id == self; });
    });
}

void NotificationCenter::post(const std::string& name, const void* object, const Value& userInfo)
{
    post(Notification { name, object, userInfo });
}

void NotificationCenter::post(const Notification& notification)
{
    // Matches are copied under the lock and called after it is released, so callbacks can post,
    // add or remove without deadlock. The shared pointers keep a registration alive even if it is
    // removed meanwhile.
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& observer : m_observers)
            if (observer->matches(notification)) targets.push_back(observer);
    }
    for (const auto& observer : targets) {
        if (!observer->onLoop) {
            deliver(*observer, notification);
            continue;
        }
        // Holding the registration (not the loop) keeps the callback until the queued delivery has looked at it.
        if (std::shared_ptr<RunLoop> loop = observer->loop.lock())
            loop->perform([observer, notification] { deliver(*observer, notification); });
    }
}

void NotificationCenter::deliver(Observer& observer, const Notification& notification)
{
    auto self = std::this_thread::get_id();
    {
        std::lock_guard lock(observer.mutex);
        if (observer.removed) return;
        observer.running.push_back(self);
    }
    // Leaves through a destructor, so that a callback that throws still takes its thread off the
    // list and wakes a waiting removeObserver.
    struct Leave {
        Observer& observer;
        std::thread::id self;
        ~Leave()
        {
            std::lock_guard lock(observer.mutex);
            auto& running = observer.running;
            // Takes off one entry only; an outer delivery on the same thread keeps its own.
            running.erase(std::find(running.begin(), running.end(), self));
            observer.idle.notify_all();
        }
    } leave { observer, self };
    observer.callback(notification);
}

ScopedObserver& ScopedObserver::operator=(ScopedObserver&& other) noexcept
{
    if (this != &other) {
        // The observer held so far is removed before the other's is taken over, and the source is
        // emptied so that one object alone removes the token.
        reset();
        m_center = other.m_center;
        m_token = other.m_token;
        other.m_center = nullptr;
        other.m_token = 0;
    }
    return *this;
}

void ScopedObserver::reset()
{
    if (m_center && m_token) m_center->removeObserver(m_token);
    m_center = nullptr;
    m_token = 0;
}

} // namespace lumentra::fnd
