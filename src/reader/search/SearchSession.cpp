/*
 * Lets search threads sleep until the shown pager is usable, with one mutex and one condition for
 * the pager, the closed flag and the generation. Writers change these under the lock and notify
 * after releasing it; the waiter tests them all again after each wake, so a needless wake does no
 * harm.
 */
#include "reader/search/SearchSession.h"

#include <chrono>

#include "engine/pager/epubPager.h"

namespace lumentra {

std::shared_ptr<SearchSession> SearchSession::create()
{
    auto session = std::make_shared<SearchSession>(Passkey {});
    // The callbacks must not own the session: it holds their observers, so a strong reference
    // would keep both alive.
    std::weak_ptr<SearchSession> weak = session;
    auto wakeUp = [weak](const fnd::Notification&) {
        if (auto alive = weak.lock()) alive->wake();
    };
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    session->m_loadedObserver = fnd::ScopedObserver(center, center.addObserver(PagerNotification::Loaded, wakeUp));
    session->m_failedObserver
        = fnd::ScopedObserver(center, center.addObserver(PagerNotification::CriticalError, wakeUp));
    return session;
}

SearchSession::~SearchSession() = default;

void SearchSession::publishPager(std::shared_ptr<epubPager> pager)
{
    {
        std::lock_guard lock(m_mutex);
        m_pager = std::move(pager);
    }
    m_changed.notify_all();
}

std::shared_ptr<epubPager> SearchSession::currentPager() const
{
    std::lock_guard lock(m_mutex);
    return m_pager;
}

void SearchSession::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed.store(true);
        m_pager.reset();
    }
    m_changed.notify_all();
}

uint64_t SearchSession::beginGeneration()
{
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        // fetch_add answers the old value, so the first generation begun is 1.
        generation = m_generation.fetch_add(1) + 1;
    }
    m_changed.notify_all();
    return generation;
}

void SearchSession::wake()
{
    // Taking the lock orders the wake after a waiter's test, so that no wake falls between its test and its sleep.
    {
        std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

std::shared_ptr<epubPager> SearchSession::waitForLoadedPager(std::stop_token stop, std::optional<uint64_t> generation)
{
    // This must stand before the lock: if stop was already requested, the callback runs here at
    // once and wake() takes the same mutex. On return the lock is released first, so destroying
    // the callback can wait for a wake() running on another thread.
    std::stop_callback onStop(stop, [this] { wake(); });
    std::unique_lock lock(m_mutex);
    bool counted = false;
    for (;;) {
        if (m_closed.load() || stop.stop_requested()) return nullptr;
        if (generation && *generation != m_generation.load()) return nullptr;
        if (m_pager) {
            // An aborted pager that is still shown is being replaced (a rotation, a font change): wait for the new
            // one. A failed one will not be.
            if (!m_pager->criticalError().empty()) return nullptr;
            if (m_pager->loadingComplete() && !m_pager->aborted()) return m_pager;
        }
        // Counts a call once however often it sleeps, and not at all if it returns without
        // sleeping.
        if (!counted) {
            counted = true;
            m_waiting.fetch_add(1);
        }
        m_changed.wait_for(lock, std::chrono::duration<double>(kWakeSeconds));
    }
}

SearchSession::RunningSearch::RunningSearch(std::shared_ptr<SearchSession> session)
    : m_session(std::move(session))
{
    m_session->m_running.fetch_add(1);
}

SearchSession::RunningSearch::~RunningSearch()
{
    m_session->m_running.fetch_sub(1);
}

} // namespace lumentra
