// The analytics report's body for 50 saved sessions of 1,000 events with 10 parameters each, checksum included,
// in bytes per second (the goal is 100 MB/s or more). Everything the sessions write goes to a temporary home.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/AppHome.h"
#include "foundation/Log.h"
#include "telemetry/beacon/BeaconSession.h"

using namespace lumentra;

namespace {

std::vector<fnd::Data> savedRecords()
{
    std::vector<fnd::Data> records;
    for (int s = 0; s < 50; ++s) {
        auto session = BeaconSession::create("K7RW2MQX9TDN4BHC6PJA", "1");
        fnd::Dictionary parameters;
        for (int p = 0; p < 10; ++p)
            parameters["Параметр " + std::to_string(p)] = fnd::Value("значение " + std::to_string(p));
        // The remainder keeps the set of names at 90: event 90 takes the name of event 0 again, so
        // names 0 to 9 occur 12 times in a session and the others 11.
        for (int e = 0; e < 1000; ++e)
            session->recordEvent("Событие " + std::to_string(e % 90), fnd::Value::dictionary(parameters));
        session->endSessionAndSend(false, false);
        records.push_back(session->data());
    }
    return records;
}

void BM_ReportBody(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; being
    // static, the records are built once, before the timed loop.
    static const std::vector<fnd::Data> records = savedRecords();
    BeaconSession::createActiveBeaconSession("K7RW2MQX9TDN4BHC6PJA", std::string("1"));
    size_t bytes = 0;
    for (auto _ : state) {
        fnd::Data body = BeaconSession::dataForSessions(records, false, false, false, false);
        bytes += body.size();
        benchmark::DoNotOptimize(body.data());
    }
    // The sum covers all iterations, which the library divides by the measured time to give the
    // rate.
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReportBody)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    char home[] = "/tmp/lumentra-bench-XXXXXX";
    // mkdtemp writes the final name over the X's, so the array must be writable.
    if (!mkdtemp(home)) return 1;
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::AppHome::setRoot(home);
    setenv("LUMENTRA_PASTEBOARD_DIR", (std::string(home) + "/pasteboards").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Pending writes must end before the home they go to is removed.
    BeaconSession::flushPendingWritesForTesting();
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return 0;
}
