#pragma once
// The application object: process-wide state that the screens and services share, and the end of the
// responder chain (touches that reach it stop there).
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Error.h"
#include "foundation/Mutex.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Value.h"

#include "ui/core/Responder.h"

namespace lumentra::ui {

class ApplicationDelegate;

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };
// The status bar's styles, with the platform's numbers.
enum class StatusBarStyle { Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };
// The kinds of push the application asks for, as a mask.
enum RemoteNotificationType : unsigned {
    RemoteNotificationTypeBadge = 1,
    RemoteNotificationTypeSound = 2,
    RemoteNotificationTypeAlert = 4
};

class Application : public Responder {
public:
    // Created on first use; never destroyed.
    static Application& sharedApplication();

    // The status bar's network activity indicator. Safe to read and set from any thread; a change wakes the
    // main loop, so that the windows show it in their next frame.
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivityIndicatorVisible.load(); }
    void setNetworkActivityIndicatorVisible(bool visible);

    // Called with the new state each time the indicator turns on or off (not when it is set to what it is), one
    // change at a time and in the order of the changes, on the thread that set it or, while another thread is
    // telling an earlier change, on that one (before its setter returns); no lock is held while it runs. The
    // status bar redraws from it. Any thread.
    fnd::ObserverToken addNetworkActivityIndicatorObserver(std::function<void(bool visible)> callback);
    void removeNetworkActivityIndicatorObserver(fnd::ObserverToken token);

    // Posts the memory-warning notification on the main thread (at once when called there), as the system
    // does when memory runs short. Any thread.
    void simulateMemoryWarning();

    // Hands `url` to the system's opener (a browser for web addresses); false when it cannot be handed on. The
    // opener runs `xdg-open` without waiting for it; tests put a recording opener in its place (TestDriver
    // does). An address of a scheme other than http, https and file is refused (false, the opener never sees
    // it) unless a program of the desktop takes that scheme (`xdg-mime query default x-scheme-handler/…`), so
    // that a caller can try another way. When the opener is asked and fails (no `xdg-open`), an alert says that
    // nothing on this computer opens the address (texts "Cannot Open" and "No program on this computer opens
    // %@." of the bundle's table) and the answer is false; a caller with another way to go on asks with
    // `alertWhenNothingOpens` false. Main thread.
    using URLOpener = std::function<bool(const std::string& url)>;
    bool openURL(const std::string& url, bool alertWhenNothingOpens = true);
    // Sets the opener; an empty one puts `xdg-open` back. Answers the opener it replaces.
    URLOpener setURLOpener(URLOpener opener);
    // Whether a program takes addresses of `scheme` (lower case); an empty one puts the `xdg-mime` query back.
    // Answers the lookup it replaces (tests).
    using SchemeHandlerLookup = std::function<bool(const std::string& scheme)>;
    SchemeHandlerLookup setSchemeHandlerLookup(SchemeHandlerLookup lookup);

    // The life cycle (ApplicationLifeCycle.cpp). Main thread.
    ApplicationDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    ApplicationState applicationState() const { return m_state; }
    // The launch: the delegate's launch handler, the did-finish-launching notification, then active.
    void finishLaunching(const fnd::Value& launchOptions);
    // Each transition tells the delegate, then posts its notification (object: the application); one that
    // does not fit the present state (becoming active while active, say) does nothing.
    void willResignActive();
    void didEnterBackground();
    void willEnterForeground();
    void didBecomeActive();
    void willTerminate();
    bool terminated() const { return m_terminated; }
    // What a desktop does to the application: its window minimised (resign active, enter the background),
    // restored (enter the foreground, become active), or closed, or the program asked to end by a key or a
    // signal (resign active, terminate). The host and the test driver call these.
    void windowMinimized();
    void windowRestored();
    void endRequested();

    // Hands the delegate a URL that another program opened the application with; false when there is no
    // delegate or it declines.
    bool deliverOpenURL(const std::string& url, const std::string& sourceApplication = "");
    void deliverDeviceToken(const fnd::Data& token);
    void deliverRegistrationError(const fnd::Error& error);
    void deliverRemoteNotification(const fnd::Value& payload);

    // The icon's badge number: kept for those who ask, shown nowhere.
    int applicationIconBadgeNumber() const { return m_badgeNumber; }
    void setApplicationIconBadgeNumber(int number) { m_badgeNumber = number; }
    StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(StatusBarStyle style) { m_statusBarStyle = style; }
    // Asks for pushes of the kinds in `types`: the registrar set (the push service) starts the registration,
    // whose token or failure comes back through deliverDeviceToken / deliverRegistrationError.
    void registerForRemoteNotificationTypes(unsigned types);
    unsigned registeredRemoteNotificationTypes() const { return m_remoteNotificationTypes; }
    using RemoteNotificationRegistrar = std::function<void(unsigned types)>;
    // Answers the registrar it replaces.
    RemoteNotificationRegistrar setRemoteNotificationRegistrar(RemoteNotificationRegistrar registrar);

    // Back to a fresh launch: no delegate, inactive, nothing registered (tests).
    void resetLifeCycle();

    // Work that goes on after the application leaves the foreground (ApplicationBackgroundTasks.cpp). Each begin
    // answers a fresh identifier, never 0 nor one used before; the task stays open until ended. Ending an id that
    // is not open (ended already, or never begun) is the caller's fault: it is logged and counted, nothing more.
    // When the program ends with tasks open (at terminate), or a test expires them, each open task's expiration
    // handler runs once, on the main thread; the handler is expected to end its task. Begin and end: any thread.
    static constexpr int64_t kBackgroundTaskInvalid = -1;
    int64_t beginBackgroundTask(std::function<void()> expirationHandler);
    void endBackgroundTask(int64_t task);
    // Main thread: runs the expiration handlers of the tasks open now and not yet expired.
    void expireBackgroundTasks();
    size_t openBackgroundTaskCount() const;
    // The ends of tasks that were not open, since the process began.
    int backgroundTaskFaults() const;

private:
    Application() = default;
    void postLifeCycle(const char* name);
    std::shared_ptr<ApplicationDelegate> m_delegate;
    ApplicationState m_state = ApplicationState::Inactive;
    bool m_terminated = false;
    int m_badgeNumber = 0;
    StatusBarStyle m_statusBarStyle = StatusBarStyle::Default;
    unsigned m_remoteNotificationTypes = 0;
    RemoteNotificationRegistrar m_registrar;
    std::atomic<bool> m_networkActivityIndicatorVisible { false };
    fnd::Mutex m_indicatorMutex; // guards the changes still to tell and who tells them
    std::deque<bool> m_indicatorChanges;
    bool m_indicatorTelling = false;
    fnd::NotificationCenter m_indicatorObservers;
    URLOpener m_urlOpener;
    struct BackgroundTask {
        std::function<void()> expirationHandler; // empty once it has run
    };
    mutable fnd::Mutex m_backgroundTasksMutex;
    std::map<int64_t, BackgroundTask> m_backgroundTasks;
    int64_t m_lastBackgroundTask = 0;
    int m_backgroundTaskFaults = 0;
    SchemeHandlerLookup m_schemeHandlerLookup;
};

} // namespace lumentra::ui
