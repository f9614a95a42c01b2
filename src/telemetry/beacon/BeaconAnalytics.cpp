#include "telemetry/beacon/BeaconAnalytics.h"

namespace lumentra {

void BeaconAnalytics::logEvent(const std::string& event, const AnalyticsAttributes& parameters)
{
    AnalyticsSink::shared()->record(AnalyticsClient::Beacon, event, parameters);
}

} // namespace lumentra
