/*
 * Keeps the process-wide analytics settings and forwards events, errors and user details to the
 * current BeaconSession. Starting stores the key, creates a session from a copy of the settings,
 * sends on another thread and then subscribes to the application's notifications, which pause,
 * resume and end the session. The settings outlive a session, so one created after a long pause
 * gets the same values. One mutex guards the settings, while the background task's id is a
 * separate atomic. Work on the current session runs inside a catch-all that hands exceptions to
 * BeaconUtil instead of the caller.
 */
#include "telemetry/beacon/BeaconAnalytics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "foundation/ApplicationNotifications.h"
#include "foundation/Bundle.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Thread.h"
#include "telemetry/beacon/BeaconAutoIncrement.h"
#include "telemetry/beacon/BeaconFileCache.h"
#include "telemetry/beacon/BeaconHeartBeater.h"
#include "telemetry/beacon/BeaconPageViewDelegate.h"
#include "telemetry/beacon/BeaconSession.h"
#include "telemetry/beacon/BeaconUtil.h"
#include "ui/core/Application.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/presentation/AlertView.h"

namespace lumentra {

namespace {

constexpr const char* kAddressKey = "LumentraBeaconAddress";
constexpr const char* kAddressVariable = "LUMENTRA_BEACON_ADDRESS";
constexpr const char* kReportPath = "/aas.do";
// Marks that no task has been opened yet. stopBackgroundTask leaves kInvalidBackgroundTask behind
// instead, and takes both to mean there is nothing to end.
constexpr int64_t kNoBackgroundTask = 0;
constexpr int64_t kInvalidBackgroundTask = ui::Application::kBackgroundTaskInvalid;

struct Settings {
    std::optional<std::string> appVersion;
    std::string apiKey;
    std::optional<std::string> userID;
    std::optional<std::string> gender;
    // Passed to every new session even when never set, unlike the user ID and gender, which are
    // skipped while absent.
    int32_t age = -1;
    int32_t sessionContinueSeconds = BeaconAnalytics::kDefaultSessionContinueSeconds;
    bool reportsOnClose = true;
    bool reportsOnPause = true;
    bool eventLogging = true;
    std::optional<std::string> serverURL; // none: the configured one
    std::string savedResponseURL;
    bool appCircle = false;
    bool videoAds = false;
    bool appSpot = false;
    bool reEngage = false;
    bool sessionStarted = false;
    // The latest pause. It is absent until the first one, and resumeSession then takes the gap as
    // zero.
    std::optional<fnd::Date> pauseTime;
    BeaconAnalytics::ThreadStarter threadStarter;
    // Kept so that resetForTesting can unsubscribe the three handlers.
    std::vector<fnd::ObserverToken> observers;
};

// Guards everything in settings(). It is not recursive, so createAndSendSession copies what it
// needs and lets go before calling the setters, which lock it again.
std::mutex settingsMutex;
Settings& settings()
{
    // Allocated once and never freed, so a thread still running while the program exits finds the
    // settings intact.
    static auto* kept = new Settings();
    return *kept;
}
std::atomic<int64_t> backgroundTask { kNoBackgroundTask };

std::string configuredAddress()
{
    return fnd::Bundle::main().configurationString(kAddressKey, kAddressVariable);
}

// The configured address followed by the report path, or an empty string when none is configured.
// Trailing slashes are dropped first, so an address ending in three of them still gets a single
// slash before aas.do.
std::string reportURL(bool secure)
{
    std::string address = configuredAddress();
    if (address.empty()) return "";
    // Seven is the length of the plain scheme's prefix, which is swapped for the secure one. An
    // address that does not start with it is left as it is.
    if (secure && address.rfind("http://", 0) == 0) address = "https://" + address.substr(7);
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address + kReportPath;
}

// Runs the work through the injected starter if there is one, else on a detached thread. The
// starter is copied under the lock but called after its release, so one that runs the work at
// once, on the same thread, can still reach the settings without a deadlock.
void startThread(std::function<void()> work)
{
    BeaconAnalytics::ThreadStarter starter;
    {
        std::lock_guard lock(settingsMutex);
        starter = settings().threadStarter;
    }
    if (starter) {
        starter(std::move(work));
    } else {
        fnd::Thread::detachNewThread("beacon sender", std::move(work));
    }
}

// Runs `work` with the current session, catching whatever it throws.
template <class Work> void guarded(Work work)
{
    try {
        work();
    } catch (...) {
        BeaconUtil::handleException(std::current_exception());
    }
}

// Runs the work on the current session, or drops it silently when there is none. The shared
// pointer keeps that session alive until the work returns, even if another becomes current
// meanwhile.
template <class Work> void withSession(Work work)
{
    guarded([&] {
        if (std::shared_ptr<BeaconSession> session = BeaconSession::currentSession()) work(*session);
    });
}

void showAlert(const std::string& message)
{
    ui::AlertView::create("", message, {}, std::string("Cancel"), {})->show();
}

} // namespace

// The version is handed to a session only at its creation, so a call made while one exists changes
// nothing and shows an alert.
void BeaconAnalytics::setAppVersion(const std::string& version)
{
    guarded([&] {
        if (BeaconSession::currentSession()) {
            showAlert("BeaconAnalytics: Please call setAppVersion before startSession.");
            return;
        }
        BeaconUtil::debugLog("BeaconAnalytics: setAppVersion[%s]", version.c_str());
        std::lock_guard lock(settingsMutex);
        settings().appVersion = version;
    });
}

void BeaconAnalytics::startSession(const std::string& apiKey)
{
    guarded([&] {
        {
            std::lock_guard lock(settingsMutex);
            // Tested and set under one lock, so of two simultaneous calls just one goes on to
            // create a session.
            if (settings().sessionStarted) {
                BeaconUtil::debugLog("BeaconAnalytics: startSession called already. Returning.");
                showAlert("startSession has been called already. It should only be called once.");
                return;
            }
            BeaconUtil::debugLog("BeaconAnalytics: startSession called for the first time");
            settings().sessionStarted = true;
        }
        BeaconUtil::debugLog("BeaconAnalytics: Start session called with apiKey[%s]", apiKey.c_str());
        std::string key = apiKey;
        // Removes spaces anywhere in the key, not just at its ends, and no other kind of white
        // space: " ab c " becomes "abc".
        key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
        {
            std::lock_guard lock(settingsMutex);
            settings().apiKey = key;
        }
        BeaconUtil::debugLog("BeaconAnalytics: Trim white space and use apiKey[%s]", key.c_str());
        BeaconHeartBeater::createAndStartInstance(1.0);
        BeaconFileCache::createInstanceWithApiKey(key, BeaconSession::getAgentVersion());
        createAndSendSession();
        // Subscribed after the session is created. From here on, leaving the active state pauses
        // the session, coming back resumes or replaces it, and termination ends it.
        auto& center = fnd::NotificationCenter::defaultCenter();
        std::vector<fnd::ObserverToken> tokens {
            center.addObserver(fnd::UIApplicationWillTerminateNotification, [](const auto&) { endSession(); }),
            center.addObserver(fnd::UIApplicationWillResignActiveNotification, [](const auto&) { pauseSession(); }),
            center.addObserver(ui::UIApplicationDidBecomeActiveNotification, [](const auto&) { resumeSession(); }),
        };
        {
            std::lock_guard lock(settingsMutex);
            settings().observers = std::move(tokens);
        }
        BeaconUtil::debugLog("BeaconAnalytics: Finish starting session with apiKey[%s]", key.c_str());
    });
}

// Makes a fresh session from the stored settings, both at the start and when a pause lasted too
// long.
void BeaconAnalytics::createAndSendSession()
{
    guarded([] {
        Settings copy;
        {
            std::lock_guard lock(settingsMutex);
            const Settings& s = settings();
            copy.apiKey = s.apiKey;
            copy.appVersion = s.appVersion;
            copy.reportsOnClose = s.reportsOnClose;
            copy.reportsOnPause = s.reportsOnPause;
            copy.eventLogging = s.eventLogging;
            copy.age = s.age;
            copy.userID = s.userID;
            copy.gender = s.gender;
        }
        // Has to come before the setters below, which reach the session through currentSession().
        // They also write the same values back to the settings.
        BeaconSession::createActiveBeaconSession(copy.apiKey, copy.appVersion);
        setSessionReportsOnCloseEnabled(copy.reportsOnClose);
        setSessionReportsOnPauseEnabled(copy.reportsOnPause);
        setEventLoggingEnabled(copy.eventLogging);
        setAge(copy.age);
        if (copy.userID) setUserID(*copy.userID);
        if (copy.gender) setGender(*copy.gender);
        // Started last, so the new session already carries its settings when the sending begins.
        startThread(BeaconSession::sendSessionsToServerForAppCircle);
    });
}

// Notes the time even when there is no session, then pauses the session and, if it reports on
// pause, sends under a background task so that the work can go on after the application leaves the
// foreground.
void BeaconAnalytics::pauseSession()
{
    guarded([] {
        {
            std::lock_guard lock(settingsMutex);
            settings().pauseTime = fnd::Date::now();
        }
        std::shared_ptr<BeaconSession> session = BeaconSession::currentSession();
        if (!session) return;
        session->pauseSession();
        session->endSessionAndSend(false, false);
        if (!session->sessionReportsOnPauseEnabled()) return;
        // An earlier task may still be open. It is ended before its id is overwritten, since
        // nothing could end it afterwards.
        stopBackgroundTask();
        BeaconUtil::debugLog("BeaconAnalytics: start background task");
        // The block is what the application calls when the allowed time runs out; it ends the task
        // through the shared id.
        backgroundTask.store(ui::Application::sharedApplication().beginBackgroundTask([] { stopBackgroundTask(); }));
        // The task is opened before the thread starts, so the sending is covered from its first
        // step.
        startThread(BeaconSession::sendSessionsToServerForSessionPause);
    });
}

// Continues the paused session after a short gap, or saves it and starts a new one after a long
// gap.
void BeaconAnalytics::resumeSession()
{
    guarded([] {
        std::optional<fnd::Date> pauseTime;
        int64_t continueMillis = 0;
        {
            std::lock_guard lock(settingsMutex);
            pauseTime = settings().pauseTime;
            // Widened before the multiplication, because a 32-bit product would overflow from
            // 2147484 seconds up.
            continueMillis = static_cast<int64_t>(settings().sessionContinueSeconds) * 1000;
        }
        // Rounded to the millisecond: dates this far from their epoch carry errors below it, which truncation would
        // turn into a whole millisecond less at the interval's edge.
        const int64_t gap = pauseTime
            ? std::llround((fnd::Date::now().secondsSinceReferenceDate - pauseTime->secondsSinceReferenceDate) * 1000)
            : 0;
        std::shared_ptr<BeaconSession> session = BeaconSession::currentSession();
        if (!session) return;
        // The limit itself still counts as short: with 10 seconds allowed, a gap of 10000 ms
        // resumes the session and 10001 ms replaces it.
        if (gap <= continueMillis) {
            session->resumeSession();
            return;
        }
        // The old session is saved before createAndSendSession puts another in its place.
        session->saveSession();
        createAndSendSession();
        BeaconAutoIncrement::instance().resetAll();
    });
}

void BeaconAnalytics::endSession()
{
    withSession([](BeaconSession& session) { session.endSession(); });
}

// Reached from a new pause, the expiry handler and the test reset, in any order and even with no
// task open.
void BeaconAnalytics::stopBackgroundTask()
{
    // Whoever swaps a live id out ends that task; the other caller finds it gone.
    const int64_t task = backgroundTask.exchange(kInvalidBackgroundTask);
    if (task == kNoBackgroundTask || task == kInvalidBackgroundTask) return;
    BeaconUtil::debugLog("BeaconAnalytics: stop background task");
    ui::Application::sharedApplication().endBackgroundTask(task);
}

void BeaconAnalytics::logEvent(const std::string& name)
{
    // The typed empty set picks the overload that also records to the shared sink.
    logEvent(name, AnalyticsAttributes {});
}

void BeaconAnalytics::logEvent(const std::string& name, const AnalyticsAttributes& parameters)
{
    // Recorded whether or not a session exists, and outside the catch-all, so an exception from
    // the sink reaches the caller.
    AnalyticsSink::shared()->record(AnalyticsClient::Beacon, name, parameters);
    fnd::Dictionary items;
    for (const auto& [key, value] : parameters) items[key] = fnd::Value(value);
    withSession([&](BeaconSession& session) {
        // An empty set goes to the session as a default Value, not as an empty dictionary.
        session.recordEvent(name, items.empty() ? fnd::Value() : fnd::Value::dictionary(std::move(items)), false);
    });
}

// Goes to the session alone; unlike the overload taking attributes, it leaves the shared sink out.
void BeaconAnalytics::logEvent(const std::string& name, const fnd::Value& parameters, bool timed)
{
    withSession([&](BeaconSession& session) { session.recordEvent(name, parameters, timed); });
}

void BeaconAnalytics::endTimedEvent(const std::string& name, const fnd::Value& parameters)
{
    withSession([&](BeaconSession& session) { session.endTimedEvent(name, parameters); });
}

// Errors in all three forms go only to the session, and are dropped when there is none.
void BeaconAnalytics::logError(const std::string& errorId, const std::string& message, std::exception_ptr exception)
{
    withSession([&](BeaconSession& session) { session.recordError(errorId, message, exception); });
}

void BeaconAnalytics::logError(const std::string& errorId, const std::string& message, const std::string& exceptionText)
{
    withSession([&](BeaconSession& session) { session.recordError(errorId, message, exceptionText); });
}

void BeaconAnalytics::logError(
    const std::string& errorId, const std::string& message, const std::optional<fnd::Error>& error)
{
    withSession([&](BeaconSession& session) { session.recordError(errorId, message, error); });
}

void BeaconAnalytics::logPageView()
{
    withSession([](BeaconSession& session) { session.maybeIncrementPageView(); });
}

void BeaconAnalytics::logAllPageViews(ui::ViewController& controller)
{
    // Needs no session, so a controller can be given its delegate before startSession.
    guarded([&] { BeaconPageViewDelegate::createDelegateOnTarget(controller); });
}

// Also kept in the settings, so an ID set before the start is applied when createAndSendSession
// makes a session, and again for each later one.
void BeaconAnalytics::setUserID(const std::string& userID)
{
    withSession([&](BeaconSession& session) { session.setUserID(userID); });
    BeaconUtil::debugLog("BeaconAnalytics: setUserID[%s]", userID.c_str());
    std::lock_guard lock(settingsMutex);
    settings().userID = userID;
}

void BeaconAnalytics::setGender(const std::string& gender)
{
    withSession([&](BeaconSession& session) { session.setGender(gender); });
    BeaconUtil::debugLog("BeaconAnalytics: setGender[%s]", gender.c_str());
    std::lock_guard lock(settingsMutex);
    settings().gender = gender;
}

void BeaconAnalytics::setAge(int32_t age)
{
    {
        // The inner block releases the lock before the session is called, so session code that
        // asks for a setting cannot deadlock.
        std::lock_guard lock(settingsMutex);
        settings().age = age;
    }
    withSession([&](BeaconSession& session) { session.setAge(age); });
}

void BeaconAnalytics::setEventLoggingEnabled(bool enabled)
{
    {
        std::lock_guard lock(settingsMutex);
        settings().eventLogging = enabled;
    }
    withSession([&](BeaconSession& session) { session.setEventLoggingEnabled(enabled); });
}

void BeaconAnalytics::setSessionReportsOnCloseEnabled(bool enabled)
{
    {
        std::lock_guard lock(settingsMutex);
        settings().reportsOnClose = enabled;
    }
    withSession([&](BeaconSession& session) { session.setSessionReportsOnCloseEnabled(enabled); });
}

// pauseSession asks the session for this flag, not the settings. The value therefore goes to both:
// to the session for the next pause, to the settings for later sessions.
void BeaconAnalytics::setSessionReportsOnPauseEnabled(bool enabled)
{
    {
        std::lock_guard lock(settingsMutex);
        settings().reportsOnPause = enabled;
    }
    withSession([&](BeaconSession& session) { session.setSessionReportsOnPauseEnabled(enabled); });
}

// Not kept in the settings, unlike the age or gender: without a session the position is dropped,
// and createAndSendSession does not pass it to a new one.
void BeaconAnalytics::setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy)
{
    withSession([&](BeaconSession& session) {
        session.setLatitude(latitude, longitude, horizontalAccuracy, verticalAccuracy);
    });
}

// Read at each resume, so a change also applies to a pause already under way.
void BeaconAnalytics::setSessionContinueSeconds(int32_t seconds)
{
    std::lock_guard lock(settingsMutex);
    settings().sessionContinueSeconds = seconds;
}

// Goes to BeaconSession itself rather than the current session, so it can be called before
// startSession.
void BeaconAnalytics::setMaxSessionsSaved(int32_t maximum)
{
    BeaconSession::setMaxSessions(maximum);
}

void BeaconAnalytics::setDebugLogEnabled(bool enabled)
{
    BeaconUtil::setDebugLogEnabled(enabled);
}

void BeaconAnalytics::setShowErrorInLogEnabled(bool enabled)
{
    BeaconUtil::setShowErrorInLogEnabled(enabled);
}

std::string BeaconAnalytics::getBeaconAgentVersion()
{
    return BeaconSession::getAgentVersion();
}

std::optional<std::string> BeaconAnalytics::appVersion()
{
    std::lock_guard lock(settingsMutex);
    return settings().appVersion;
}

// A URL that was set wins, even an empty one. Otherwise it is built from the configuration on each
// call, with the scheme as configured.
std::string BeaconAnalytics::serverURL()
{
    {
        std::lock_guard lock(settingsMutex);
        if (settings().serverURL) return *settings().serverURL;
    }
    return reportURL(false);
}

void BeaconAnalytics::setServerURL(const std::string& url)
{
    std::lock_guard lock(settingsMutex);
    settings().serverURL = url;
}

// Replaces whatever setServerURL stored with a URL built from the configuration. Turning it off
// keeps the configured scheme, so an address configured as secure stays secure.
void BeaconAnalytics::setSecureTransportEnabled(bool enabled)
{
    setServerURL(reportURL(enabled));
}

std::string BeaconAnalytics::savedResponseURL()
{
    std::lock_guard lock(settingsMutex);
    return settings().savedResponseURL;
}

void BeaconAnalytics::setSavedResponseURL(const std::string& url)
{
    std::lock_guard lock(settingsMutex);
    settings().savedResponseURL = url;
}

// Defines a getter and a setter for one flag, each holding the lock for that single access. These
// flags live in the settings only and are not passed on to the session.
#define LUMENTRA_BEACON_FLAG(getter, setter, field)                                                                    \
    bool BeaconAnalytics::getter()                                                                                     \
    {                                                                                                                  \
        std::lock_guard lock(settingsMutex);                                                                           \
        return settings().field;                                                                                       \
    }                                                                                                                  \
    void BeaconAnalytics::setter(bool enabled)                                                                         \
    {                                                                                                                  \
        std::lock_guard lock(settingsMutex);                                                                           \
        settings().field = enabled;                                                                                    \
    }
LUMENTRA_BEACON_FLAG(appCircleEnabled, setAppCircleEnabled, appCircle)
LUMENTRA_BEACON_FLAG(videoAdsEnabled, setVideoAdsEnabled, videoAds)
LUMENTRA_BEACON_FLAG(appSpotEnabled, setAppSpotEnabled, appSpot)
LUMENTRA_BEACON_FLAG(reEngageEnabled, setReEngageEnabled, reEngage)
#undef LUMENTRA_BEACON_FLAG

void BeaconAnalytics::setThreadStarterForTesting(ThreadStarter starter)
{
    // Applies to threads started from now on; an empty starter brings back the detached threads.
    std::lock_guard lock(settingsMutex);
    settings().threadStarter = std::move(starter);
}

// Puts the settings, notifications, background task and session back to their starting state, so
// that startSession can run again in the same process.
void BeaconAnalytics::resetForTesting()
{
    std::vector<fnd::ObserverToken> observers;
    {
        std::lock_guard lock(settingsMutex);
        // Moved out first, because the assignment below would discard the tokens still needed for
        // unsubscribing.
        observers = std::move(settings().observers);
        settings() = Settings();
    }
    // Done after the lock is released, since the handlers take it themselves.
    for (fnd::ObserverToken token : observers) fnd::NotificationCenter::defaultCenter().removeObserver(token);
    // A task a test left open is the application's for the rest of the process: end it.
    stopBackgroundTask();
    // stopBackgroundTask leaves the invalid id behind; this restores the value the process started
    // with.
    backgroundTask.store(kNoBackgroundTask);
    BeaconSession::resetForTesting();
}

} // namespace lumentra
