#include "ui/core/Application.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "foundation/Log.h"

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/core/ApplicationNotifications.h"

namespace lumentra::ui {

namespace {
constexpr const char* kIndicatorChange = "networkActivityIndicatorVisible";

extern "C" char** environ;

// Starts `xdg-open url` in a grandchild, so that nothing waits for the browser and no zombie is left.
bool openWithXdgOpen(const std::string& url)
{
    if (url.empty()) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        pid_t opener = 0;
        char* argv[] = { const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr };
        const int status = posix_spawnp(&opener, "xdg-open", nullptr, nullptr, argv, environ);
        _exit(status == 0 ? 0 : 127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    const bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!started) fnd::logf(fnd::LogLevel::Error, "xdg-open could not be started for %s", url.c_str());
    return started;
}
} // namespace

Application& Application::sharedApplication()
{
    static Application* application = new Application();
    return *application;
}

void Application::setNetworkActivityIndicatorVisible(bool visible)
{
    {
        std::lock_guard lock(m_indicatorMutex);
        if (m_networkActivityIndicatorVisible.exchange(visible) == visible) return;
        m_indicatorChanges.push_back(visible);
        // A thread already telling the observers tells them this change too, after the ones before it.
        if (m_indicatorTelling) return;
        m_indicatorTelling = true;
    }
    for (;;) {
        bool change = false;
        {
            std::lock_guard lock(m_indicatorMutex);
            if (m_indicatorChanges.empty()) {
                m_indicatorTelling = false;
                break;
            }
            change = m_indicatorChanges.front();
            m_indicatorChanges.pop_front();
        }
        m_indicatorObservers.post(
            kIndicatorChange, this, fnd::Value::dictionary({ { "new", fnd::Value::boolean(change) } }));
    }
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
    fnd::RunLoop::main().performOrRun([this] {
        fnd::NotificationCenter::defaultCenter().post(UIApplicationDidReceiveMemoryWarningNotification, this);
    });
}

bool Application::openURL(const std::string& url)
{
    return m_urlOpener ? m_urlOpener(url) : openWithXdgOpen(url);
}

Application::URLOpener Application::setURLOpener(URLOpener opener)
{
    return std::exchange(m_urlOpener, std::move(opener));
}

} // namespace lumentra::ui
