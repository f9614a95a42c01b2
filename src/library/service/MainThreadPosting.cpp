#include "library/service/MainThreadPosting.h"

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

namespace lumentra {

void postNotificationOnMainThreadAndWait(const std::string& name, const void* object, const fnd::Value& userInfo)
{
    fnd::Notification notification { name, object, userInfo };
    fnd::RunLoop::main().performAndWait(
        [&notification] { fnd::NotificationCenter::defaultCenter().post(notification); });
}

void postNotificationOnMainThread(const std::string& name, const void* object, const fnd::Value& userInfo)
{
    if (fnd::RunLoop::isMainThread()) {
        fnd::NotificationCenter::defaultCenter().post(name, object, userInfo);
        return;
    }
    // The poster's user info shares its containers with the caller, who may change them once this returns.
    fnd::Notification notification { name, object, userInfo.deepCopy() };
    fnd::RunLoop::main().perform(
        [notification = std::move(notification)] { fnd::NotificationCenter::defaultCenter().post(notification); });
}

} // namespace lumentra
