#include "ui/Application.h"

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/ApplicationNotifications.h"

namespace lumentra::ui {

Application& Application::sharedApplication()
{
    static Application* application = new Application();
    return *application;
}

void Application::setNetworkActivityIndicatorVisible(bool visible)
{
    if (m_networkActivityIndicatorVisible.exchange(visible) != visible) fnd::RunLoop::main().wake();
}

void Application::simulateMemoryWarning()
{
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
