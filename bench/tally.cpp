// Tags N events with two Cyrillic attributes into the Tally client's store under HOME, one after another on the main
// thread, and prints one JSON line: the events a second and the 50th, 99th percentile and longest time a call held
// the thread, in milliseconds. Then writes the stored lines to LINES, one record a line, for the comparison run.
//
//   bench_tally HOME N LINES
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/RunLoop.h"
#include "telemetry/tally/TallyDatabase.h"
#include "telemetry/tally/TallySession.h"

using namespace lumentra;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_tally HOME N LINES\n");
        return 64;
    }
    fnd::RunLoop::setMainThread();
    fnd::AppHome::setRoot(argv[1]);
    const int count = std::atoi(argv[2]);
    TallyDatabase database;
    TallySession session(database);
    session.acceptApplicationKey("1tu67g56k90b4c12z1l8f96-3p5r56q3-3e4t-92t8-k1h4-39e3z0b67d93");
    session.open();
    const int64_t before = database.eventCount();

    using Clock = std::chrono::steady_clock;
    std::vector<double> held;
    held.reserve(static_cast<size_t>(count));
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const AnalyticsAttributes attributes { { "Название", "Война и мир, том " + std::to_string(i) },
            { "Автор", "Лев Николаевич Толстой" } };
        const auto begun = Clock::now();
        session.tagEvent("Открыта книга", attributes);
        held.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (database.eventCount() - before != count) {
        std::fprintf(
            stderr, "stored %lld of %d events\n", static_cast<long long>(database.eventCount() - before), count);
        return 1;
    }
    std::sort(held.begin(), held.end());
    auto percentile = [&](double p) { return held[std::min(held.size() - 1, static_cast<size_t>(p * held.size()))]; };
    std::printf("{\"events\":%d,\"per_second\":%.1f,\"p50_ms\":%.3f,\"p99_ms\":%.3f,\"max_ms\":%.3f}\n", count,
        count / seconds, percentile(0.5), percentile(0.99), held.back());

    std::ofstream lines(argv[3], std::ios::binary);
    lines << database.uploadBlobString();
    return 0;
}
