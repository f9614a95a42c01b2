/*
 * Holds strong references to sharers in one list under a mutex. A start adds the sharer and then
 * runs its share; the end of that share takes the entry out again and passes the reference to the
 * main run loop. The lock covers the list alone and is not held while a share starts.
 */
#include "share/ui/SHRShareFlow.h"

#include <algorithm>

#include "foundation/RunLoop.h"
#include "share/ui/SHRSharer.h"

namespace lumentra {

SHRShareFlow& SHRShareFlow::shared()
{
    // Never deleted, so a share that ends on another thread during process exit still finds a live
    // mutex and list.
    static SHRShareFlow* flow = new SHRShareFlow();
    return *flow;
}

void SHRShareFlow::start(const std::shared_ptr<SHRSharer>& sharer)
{
    if (!sharer) return;
    // Kept first, because share may end before it returns, and its letGo must find the entry; kept
    // afterwards, an ended sharer would stay in the list.
    keep(sharer);
    sharer->share();
}

void SHRShareFlow::keep(std::shared_ptr<SHRSharer> sharer)
{
    if (!sharer) return;
    std::lock_guard lock(m_mutex);
    if (std::find(m_running.begin(), m_running.end(), sharer) == m_running.end())
        m_running.push_back(std::move(sharer));
}

void SHRShareFlow::letGo(const SHRSharer& sharer)
{
    std::shared_ptr<SHRSharer> ended;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(
            m_running.begin(), m_running.end(), [&](const auto& running) { return running.get() == &sharer; });
        if (found == m_running.end()) return;
        // Moved out before the erase, so that no sharer is destroyed while m_mutex is held.
        ended = std::move(*found);
        m_running.erase(found);
    }
    // Reset inside the task, so the reference goes on the main thread wherever the closure itself
    // is destroyed.
    fnd::RunLoop::main().perform([ended = std::move(ended)]() mutable { ended.reset(); });
}

bool SHRShareFlow::isRunning(const SHRSharer& sharer) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(
        m_running.begin(), m_running.end(), [&](const auto& running) { return running.get() == &sharer; });
}

size_t SHRShareFlow::runningCount() const
{
    std::lock_guard lock(m_mutex);
    return m_running.size();
}

} // namespace lumentra
