/*
 * Moves the application through its life cycle and passes outside events on to the delegate. A
 * transition first checks the present state, then sets the new one, tells the delegate and posts
 * the notification, so delegate and observers already read the new state. Inactive lies between
 * active and background in both directions, which is why the window and end calls chain two
 * transitions. The state has no lock and belongs to the main thread.
 */
#include <utility>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "ui/core/Application.h"
#include "ui/core/ApplicationDelegate.h"
#include "ui/core/ApplicationNotifications.h"

namespace lumentra::ui {

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void Application::postLifeCycle(const char* name)
{
    fnd::NotificationCenter::defaultCenter().post(name, this);
}

void Application::finishLaunching(const fnd::Value& launchOptions)
{
    // Both are set before the delegate hears, because didBecomeActive below does nothing unless
    // the state is inactive and not terminated.
    m_state = ApplicationState::Inactive;
    m_terminated = false;
    // The local copy keeps the delegate alive through the call, even if its handler replaces or
    // resets it. The handler's answer does not affect the launch.
    if (auto delegate = m_delegate) delegate->didFinishLaunchingWithOptions(*this, launchOptions);
    postLifeCycle(UIApplicationDidFinishLaunchingNotification);
    didBecomeActive();
}

void Application::willResignActive()
{
    if (m_state != ApplicationState::Active || m_terminated) return;
    m_state = ApplicationState::Inactive;
    if (auto delegate = m_delegate) delegate->applicationWillResignActive(*this);
    postLifeCycle(UIApplicationWillResignActiveNotification);
}

void Application::didEnterBackground()
{
    if (m_state != ApplicationState::Inactive || m_terminated) return;
    m_state = ApplicationState::Background;
    if (auto delegate = m_delegate) delegate->applicationDidEnterBackground(*this);
    postLifeCycle(UIApplicationDidEnterBackgroundNotification);
}

void Application::willEnterForeground()
{
    if (m_state != ApplicationState::Background || m_terminated) return;
    m_state = ApplicationState::Inactive;
    if (auto delegate = m_delegate) delegate->applicationWillEnterForeground(*this);
    postLifeCycle(UIApplicationWillEnterForegroundNotification);
}

void Application::didBecomeActive()
{
    if (m_state != ApplicationState::Inactive || m_terminated) return;
    m_state = ApplicationState::Active;
    if (auto delegate = m_delegate) delegate->applicationDidBecomeActive(*this);
    postLifeCycle(UIApplicationDidBecomeActiveNotification);
}

void Application::willTerminate()
{
    if (m_terminated) return;
    // Set before anyone is told, so a handler that asks for the end again returns at the check
    // above, and no later transition gets through.
    m_terminated = true;
    if (auto delegate = m_delegate) delegate->applicationWillTerminate(*this);
    postLifeCycle(UIApplicationWillTerminateNotification);
    // The program ends after this: work still running in the background is told its time is up.
    expireBackgroundTasks();
}

void Application::windowMinimized()
{
    // This order is needed: didEnterBackground refuses while the state is still active.
    willResignActive();
    didEnterBackground();
}

void Application::windowRestored()
{
    willEnterForeground();
    didBecomeActive();
}

void Application::endRequested()
{
    // From the background this does nothing, and only the termination is told.
    willResignActive();
    willTerminate();
}

bool Application::deliverOpenURL(const std::string& url, const std::string& sourceApplication)
{
    auto delegate = m_delegate;
    return delegate && delegate->openURL(*this, url, sourceApplication);
}

void Application::deliverDeviceToken(const fnd::Data& token)
{
    if (auto delegate = m_delegate) delegate->didRegisterForRemoteNotificationsWithDeviceToken(*this, token);
}

void Application::deliverRegistrationError(const fnd::Error& error)
{
    if (auto delegate = m_delegate) delegate->didFailToRegisterForRemoteNotificationsWithError(*this, error);
}

void Application::deliverRemoteNotification(const fnd::Value& payload)
{
    if (auto delegate = m_delegate) delegate->didReceiveRemoteNotification(*this, payload);
}

void Application::registerForRemoteNotificationTypes(unsigned types)
{
    // Recorded first, so the types are kept even when there is no registrar to call.
    m_remoteNotificationTypes = types;
    if (m_registrar)
        m_registrar(types);
    else
        fnd::log(fnd::LogLevel::Info, "No push service to register with");
}

Application::RemoteNotificationRegistrar Application::setRemoteNotificationRegistrar(
    RemoteNotificationRegistrar registrar)
{
    return std::exchange(m_registrar, std::move(registrar));
}

void Application::resetLifeCycle()
{
    // Open background tasks and the URL opener are left as they are.
    m_delegate.reset();
    m_state = ApplicationState::Inactive;
    m_terminated = false;
    m_badgeNumber = 0;
    m_statusBarStyle = StatusBarStyle::Default;
    m_remoteNotificationTypes = 0;
    m_registrar = {};
}

} // namespace lumentra::ui
