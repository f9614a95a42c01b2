#pragma once
// What the application tells its delegate: the launch, the life cycle, a URL handed over by another program,
// the push registration's token or failure and a push received. Every call comes on the main thread.
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"

namespace lumentra::ui {

class Application;

// The launch options' keys: the URL the application was started to open (a string) and the push payload it
// was started from (a dictionary).
inline constexpr const char* UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* UIApplicationLaunchOptionsRemoteNotificationKey
    = "UIApplicationLaunchOptionsRemoteNotificationKey";

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // `launchOptions`: null when the start brought nothing, else a dictionary of the keys above.
    virtual bool didFinishLaunchingWithOptions(Application&, const fnd::Value& launchOptions) { return true; }
    virtual void applicationDidBecomeActive(Application&) { }
    virtual void applicationWillResignActive(Application&) { }
    virtual void applicationDidEnterBackground(Application&) { }
    virtual void applicationWillEnterForeground(Application&) { }
    virtual void applicationWillTerminate(Application&) { }

    virtual bool openURL(Application&, const std::string& url, const std::string& sourceApplication) { return false; }

    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const fnd::Data& deviceToken) { }
    virtual void didFailToRegisterForRemoteNotificationsWithError(Application&, const fnd::Error&) { }
    virtual void didReceiveRemoteNotification(Application&, const fnd::Value& payload) { }
};

} // namespace lumentra::ui
