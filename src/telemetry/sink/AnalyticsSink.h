#pragma once
// Where the two analytics clients hand their events. The real clients of the telemetry subsystem replace the
// default sink, which writes one log line an event; tests put a recorder in its place. Thread-safe: events may
// come from any thread, and the sink may be replaced while they do.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace lumentra {

// The client an event was given to.
enum class AnalyticsClient : uint8_t { Beacon, Tally };

// An event's attributes: names to texts.
using AnalyticsAttributes = std::map<std::string, std::string>;

class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void record(AnalyticsClient client, const std::string& event, const AnalyticsAttributes& attributes) = 0;

    // The sink in use; never null.
    static std::shared_ptr<AnalyticsSink> shared();
    // Null restores the default sink.
    static void install(std::shared_ptr<AnalyticsSink> sink);
};

} // namespace lumentra
