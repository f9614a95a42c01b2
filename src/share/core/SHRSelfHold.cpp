/*
 * Keeps an object alive through a mutex-guarded shared reference to itself, which is let go on the
 * main run loop.
 */
#include "share/core/SHRSelfHold.h"

#include "foundation/RunLoop.h"

namespace lumentra {

void SHRSelfHold::hold(std::shared_ptr<const void> self)
{
    std::lock_guard lock(m_mutex);
    if (!m_self) m_self = std::move(self);
}

void SHRSelfHold::release()
{
    std::shared_ptr<const void> self;
    {
        std::lock_guard lock(m_mutex);
        // Taken out under the lock but posted after it, so the run loop is never entered with the
        // mutex held.
        self = std::move(m_self);
        m_self.reset();
    }
    if (self) fnd::RunLoop::main().perform([self = std::move(self)]() mutable { self.reset(); });
}

bool SHRSelfHold::isHeld() const
{
    std::lock_guard lock(m_mutex);
    return m_self != nullptr;
}

} // namespace lumentra
