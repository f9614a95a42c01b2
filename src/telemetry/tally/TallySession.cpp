#include "telemetry/tally/TallySession.h"

namespace lumentra {

TallySession& TallySession::sharedTallySession()
{
    static TallySession* session = new TallySession();
    return *session;
}

void TallySession::tagEvent(const std::string& event, const AnalyticsAttributes& attributes)
{
    AnalyticsSink::shared()->record(AnalyticsClient::Tally, event, attributes);
}

} // namespace lumentra
