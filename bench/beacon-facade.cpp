// The analytics facade's calls on the main thread while the report server (tests/peers/beacon_peer.py) answers
// every report 5 s after it came: 1,000 logEvent calls, then pauses and resumes, each call timed. Prints one JSON
// line: the calls' 99th percentile and maximum in milliseconds (the goal: no call over 16 ms at the 99th percentile)
// and the terminate's endSession in milliseconds (the goal: at most 5 s). Everything goes to a temporary home.
//
//   bench_beacon_facade [PAUSES]   (20 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "peers/HttpPeer.h"
#include "support/TestSupport.h"
#include "telemetry/beacon/BeaconAnalytics.h"
#include "telemetry/beacon/BeaconSession.h"

using namespace lumentra;

namespace {

using Clock = std::chrono::steady_clock;

template <class Call> double millisecondsOf(Call call)
{
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The value `p` per cent of the calls stay at or under.
double percentile(std::vector<double> values, int p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * static_cast<size_t>(p) / 100)];
}

} // namespace

int main(int argc, char** argv)
{
    const int pauses = argc > 1 ? std::atoi(argv[1]) : 20;
    char home[] = "/tmp/lumentra-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::RunLoop::setMainThread();
    fnd::AppHome::setRoot(home);
    fnd::Bundle::setMainBundlePath(test::bundleDir());
    setenv("LUMENTRA_PASTEBOARD_DIR", (std::string(home) + "/pasteboards").c_str(), 1);
    setenv("BEACON_PEER_DELAY", "5", 1);
    double endMilliseconds = 0;
    std::vector<double> logs, pausing, resuming;
    {
        test::HttpPeer peer("beacon_peer.py");
        setenv("LUMENTRA_BEACON_ADDRESS", peer.url("").c_str(), 1);
        BeaconAnalytics::startSession("K7RW2MQX9TDN4BHC6PJA");
        for (int i = 0; i < 1000; ++i) {
            logs.push_back(millisecondsOf([&] {
                BeaconAnalytics::logEvent("Открыта книга", { { "Название", "Книга " + std::to_string(i) } });
            }));
        }
        for (int i = 0; i < pauses; ++i) {
            pausing.push_back(millisecondsOf([] { BeaconAnalytics::pauseSession(); }));
            resuming.push_back(millisecondsOf([] { BeaconAnalytics::resumeSession(); }));
        }
        // The senders still waiting for their replies finish first: the end's own report then meets the slow
        // server rather than a network lock already taken.
        std::this_thread::sleep_for(std::chrono::seconds(6));
        endMilliseconds = millisecondsOf([] { BeaconAnalytics::endSession(); });
        BeaconSession::flushPendingWritesForTesting();
    }
    std::vector<double> calls = logs;
    calls.insert(calls.end(), pausing.begin(), pausing.end());
    calls.insert(calls.end(), resuming.begin(), resuming.end());
    std::printf("{\"calls\": %zu, \"p99_ms\": %.3f, \"max_ms\": %.3f, \"log_p99_ms\": %.3f, "
                "\"pause_p99_ms\": %.3f, \"resume_p99_ms\": %.3f, \"end_session_ms\": %.1f}\n",
        calls.size(), percentile(calls, 99), percentile(calls, 100), percentile(logs, 99), percentile(pausing, 99),
        percentile(resuming, 99), endMilliseconds);
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return 0;
}
