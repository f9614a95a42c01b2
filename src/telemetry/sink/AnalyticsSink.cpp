/*
 * Holds the process's current sink behind a mutex and falls back to one that logs each event as a
 * line.
 */
#include "telemetry/sink/AnalyticsSink.h"

#include <mutex>

#include "foundation/Log.h"

namespace lumentra {

namespace {

class LogSink final : public AnalyticsSink {
public:
    void record(AnalyticsClient client, const std::string& event, const AnalyticsAttributes& attributes) override
    {
        std::string line = client == AnalyticsClient::Beacon ? "Beacon event " : "Tally event ";
        line += event;
        // The map is sorted by name, so equal attributes give equal lines: "Tally event open a=1
        // b=2".
        for (const auto& [name, value] : attributes) line += " " + name + "=" + value;
        fnd::log(fnd::LogLevel::Info, line);
    }
};

std::mutex g_mutex;
std::shared_ptr<AnalyticsSink> g_sink;

std::shared_ptr<AnalyticsSink> defaultSink()
{
    static const auto* sink = new std::shared_ptr<AnalyticsSink>(std::make_shared<LogSink>());
    return *sink;
}

} // namespace

std::shared_ptr<AnalyticsSink> AnalyticsSink::shared()
{
    std::lock_guard lock(g_mutex);
    // Returns a shared owner, so a sink replaced meanwhile lives until its callers finish.
    return g_sink ? g_sink : defaultSink();
}

void AnalyticsSink::install(std::shared_ptr<AnalyticsSink> sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

} // namespace lumentra
