/*
 * Keeps the shared network indicator flag, telling observers and waking the main loop when it
 * changes, and posts simulated memory warnings on the main thread.
 */
#include "ui/Application.h"

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/ApplicationNotifications.h"

namespace lumentra::ui {

namespace {
constexpr const char* kIndicatorChange = "networkActivityIndicatorVisible";
} // namespace

Application& Application::sharedApplication()
{
    static Application* application = new Application();
    return *application;
}

void Application::setNetworkActivityIndicatorVisible(bool visible)
{
    // Held across both the exchange and the post, so that changes from two threads are announced
    // in the order they took effect.
    std::lock_guard lock(m_indicatorMutex);
    // The exchange returns the old value: setting true twice posts and wakes once.
    if (m_networkActivityIndicatorVisible.exchange(visible) == visible) return;
    m_indicatorObservers.post(
        kIndicatorChange, this, fnd::Value::dictionary({ { "new", fnd::Value::boolean(visible) } }));
    // The windows draw it at their next update: a main loop that waits for events is woken for it.
    fnd::RunLoop::main().wake();
}

fnd::ObserverToken Application::addNetworkActivityIndicatorObserver(std::function<void(bool visible)> callback)
{
    return m_indicatorObservers.addObserver(
        kIndicatorChange, [callback = std::move(callback)](const fnd::Notification& change) {
            callback(change.userInfo.get("new").asBool());
        });
}

void Application::removeNetworkActivityIndicatorObserver(fnd::ObserverToken token)
{
    m_indicatorObservers.removeObserver(token);
}

void Application::simulateMemoryWarning()
{
    // Capturing this is sound even when the post runs later, since the shared application is never
    // destroyed.
    auto post = [this] {
        fnd::NotificationCenter::defaultCenter().post(UIApplicationDidReceiveMemoryWarningNotification, this);
    };
    if (fnd::RunLoop::isMainThread()) {
        post();
    } else {
        fnd::RunLoop::main().perform(post);
    }
}

} // namespace lumentra::ui
