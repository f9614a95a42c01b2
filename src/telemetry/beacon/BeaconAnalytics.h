#pragma once
// The face of the second analytics client: started once at launch, it records events, errors, page views and user
// attributes into the current session, follows the application's activity (resign-active pauses and reports,
// become-active resumes or, after the continue interval, starts a new session, terminate ends), and keeps the
// process-wide settings every new session is given. Every recording also reaches the analytics sink.
//
// Reports go to the address configured as Info.plist "LumentraBeaconAddress" ("http://host[:port]"), overridden
// by $LUMENTRA_BEACON_ADDRESS, plus "/aas.do"; without one nothing is built or sent and saved sessions wait.
// Recording operations catch whatever the session throws and hand it to BeaconUtil::handleException.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "telemetry/sink/AnalyticsSink.h"

namespace lumentra {

namespace ui {
class ViewController;
}

class BeaconAnalytics {
public:
    static constexpr int32_t kDefaultSessionContinueSeconds = 10;

    // Refused with an alert once a session exists.
    static void setAppVersion(const std::string& version);
    // Once per process (a second call shows an alert): spaces are removed from the key, the heart-beat and file
    // cache start, the first session is made and the saved ones sent, and the life-cycle notifications observed.
    static void startSession(const std::string& apiKey);
    static void createAndSendSession();
    // Main thread: the application's activity.
    static void pauseSession();
    static void resumeSession();
    static void endSession();
    // Ends the application's background task the pause's report runs under; each task is ended once, whichever of
    // the sender's thread and the expiration handler (main thread) comes first.
    static void stopBackgroundTask();

    static void logEvent(const std::string& name);
    static void logEvent(const std::string& name, const AnalyticsAttributes& parameters);
    static void logEvent(const std::string& name, const fnd::Value& parameters, bool timed);
    static void endTimedEvent(const std::string& name, const fnd::Value& parameters);
    static void logError(const std::string& errorId, const std::string& message, std::exception_ptr exception);
    // The exception as text ("name: reason").
    static void logError(const std::string& errorId, const std::string& message, const std::string& exceptionText);
    // An error object, recorded as "localized description: localized failure reason".
    static void logError(
        const std::string& errorId, const std::string& message, const std::optional<fnd::Error>& error);
    static void logPageView();
    // Counts every screen a navigation controller shows, or every tab a tab bar controller selects.
    static void logAllPageViews(ui::ViewController& controller);

    static void setUserID(const std::string& userID);
    static void setGender(const std::string& gender);
    static void setAge(int32_t age);
    static void setEventLoggingEnabled(bool enabled);
    static void setSessionReportsOnCloseEnabled(bool enabled);
    static void setSessionReportsOnPauseEnabled(bool enabled);
    static void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);
    static void setSessionContinueSeconds(int32_t seconds);
    static void setMaxSessionsSaved(int32_t maximum);
    static void setDebugLogEnabled(bool enabled);
    static void setShowErrorInLogEnabled(bool enabled);
    static std::string getBeaconAgentVersion();
    static std::optional<std::string> appVersion();

    // Where reports go: "" sends nothing. At first the configured address + "/aas.do".
    static std::string serverURL();
    static void setServerURL(const std::string& url);
    // The configured address's "https" twin for true, the plain one for false.
    static void setSecureTransportEnabled(bool enabled);
    // A saved answer read back instead of asking the server; "" for none.
    static std::string savedResponseURL();
    static void setSavedResponseURL(const std::string& url);
    static bool appCircleEnabled();
    static bool videoAdsEnabled();
    static bool appSpotEnabled();
    static bool reEngageEnabled();
    static void setAppCircleEnabled(bool enabled);
    static void setVideoAdsEnabled(bool enabled);
    static void setAppSpotEnabled(bool enabled);
    static void setReEngageEnabled(bool enabled);
    static bool udidEnabled() { return true; }
    static bool sendUsageInfo() { return true; }

    // How reports leave the calling thread; at first a detached thread each. Tests may run them in place.
    using ThreadStarter = std::function<void(std::function<void()> work)>;
    static void setThreadStarterForTesting(ThreadStarter starter);
    // Tests: back to the state before startSession, observers removed, settings at their first values.
    static void resetForTesting();
};

} // namespace lumentra
