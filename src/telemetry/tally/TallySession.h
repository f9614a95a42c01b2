#pragma once
// The second analytics client's session: named events with text attributes, sent in its session reports by
// the telemetry subsystem. Until those reports are in place, events go to the analytics sink.
#include <string>

#include "telemetry/sink/AnalyticsSink.h"

namespace lumentra {

class TallySession {
public:
    // Created on first use; never destroyed.
    static TallySession& sharedTallySession();

    // The hardware address of the machine's first Ethernet-type link as lower-case hexadecimal without
    // separators, or "" when it has none: the text whose digest is the device id. Any thread.
    static std::string macAddress();

    // Records `event` with its attributes. Any thread.
    void tagEvent(const std::string& event, const AnalyticsAttributes& attributes);

private:
    TallySession() = default;
};

} // namespace lumentra
