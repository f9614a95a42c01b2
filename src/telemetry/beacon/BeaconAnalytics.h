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
};

} // namespace lumentra
