#pragma once
// The first analytics client: named events with text attributes, kept by the event store and uploaded by the
// telemetry subsystem. Until that store is in place, events go to the analytics sink.
#include <string>

#include "telemetry/sink/AnalyticsSink.h"

namespace lumentra {

class BeaconAnalytics {
public:
    // Records `event` with its attributes. Any thread.
    static void logEvent(const std::string& event, const AnalyticsAttributes& parameters);

    // Where reports go: "" sends nothing.
    static std::string serverURL();
    static void setServerURL(const std::string& url);
    // A saved answer read back instead of asking the server; "" for none.
    static std::string savedResponseURL();
    static void setSavedResponseURL(const std::string& url);
    static bool appCircleEnabled();
    static bool videoAdsEnabled();
    static bool appSpotEnabled();
    static bool reEngageEnabled();
    // Ends the background task the pause's send runs under, once.
    static void stopBackgroundTask();
};

} // namespace lumentra
