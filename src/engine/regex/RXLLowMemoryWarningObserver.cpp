/*
 * Ties the application's memory warning to a flush of the expression cache, postponing the flush
 * while the cache lock is taken.
 */
#include "engine/regex/RXLLowMemoryWarningObserver.h"

#include <mutex>

#include "engine/regex/RegexCache.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

namespace lumentra {

namespace {

constexpr double kRetryDelay = 0.1;

} // namespace

void RXLLowMemoryWarningObserver::startObserving()
{
    fnd::NotificationCenter::defaultCenter().addObserver(UIApplicationDidReceiveMemoryWarningNotification,
        [](const fnd::Notification& notification) { lowMemoryWarning(notification); });
}

void RXLLowMemoryWarningObserver::lowMemoryWarning(const fnd::Notification& notification)
{
    std::unique_lock lock(rxl_cacheSpinLock, std::try_to_lock);
    if (lock.owns_lock()) {
        RegexCache::shared().flush();
        return;
    }
    // The notification is captured by value because the retry runs after this call has returned; a
    // retry that finds the lock taken schedules another.
    fnd::RunLoop::main().perform([notification] { lowMemoryWarning(notification); }, kRetryDelay);
}

} // namespace lumentra
