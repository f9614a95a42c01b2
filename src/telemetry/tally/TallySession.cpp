#include "telemetry/tally/TallySession.h"

#include "system/DeviceFacts.h"

namespace lumentra {

TallySession& TallySession::sharedTallySession()
{
    static TallySession* session = new TallySession();
    return *session;
}

std::string TallySession::macAddress()
{
    return sys::hardwareAddress();
}

void TallySession::tagEvent(const std::string& event, const AnalyticsAttributes& attributes)
{
    AnalyticsSink::shared()->record(AnalyticsClient::Tally, event, attributes);
}

} // namespace lumentra
