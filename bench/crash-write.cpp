// How long a crash takes to leave its log: a forked crasher with N busy threads stamps the clock into a pipe and
// faults at once; the time runs until the parent's waitpid returns (the log written, the process ended). Prints one
// JSON line per case with the median and maximum in milliseconds:
// - busy-16, busy-64: every thread answers;
// - blocked-16: as busy-16 plus a thread that blocks every signal (it costs the writer its 50 ms wait);
// - bare-16, bare-64: busy-16 and busy-64 without the reporter, the cost of dying alone on this machine;
// - unwinder-lock: a fault inside the unwinder's locked search of registered tables (the writer's unwinder walk
//   waits out its bound, then walks the frame records).
//
//   bench_crash_write [RUNS]   (21 by default)
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int64_t nowNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One crash: milliseconds from the fault to waitpid, or -1 when the child did not die by its fault.
double crashOnce(const std::string& home, std::string crash)
{
    const bool bare = crash.rfind("bare-", 0) == 0;
    if (bare) crash = "busy-" + crash.substr(5);
    int stamps[2];
    if (::pipe(stamps) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(stamps[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 2);
        ::dup2(quiet, 1);
        ::setenv("CRASHER_STAMP_FD", std::to_string(stamps[1]).c_str(), 1);
        if (bare) ::setenv("CRASHER_WITHOUT_REPORTER", "1", 1);
        ::execl(LUMENTRA_CRASHER_PATH, LUMENTRA_CRASHER_PATH, home.c_str(), crash.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(stamps[1]);
    int64_t fault = 0;
    const bool stamped = ::read(stamps[0], &fault, sizeof fault) == sizeof fault;
    int status = 0;
    ::waitpid(child, &status, 0);
    const int64_t ended = nowNanoseconds();
    ::close(stamps[0]);
    if (!stamped || !WIFSIGNALED(status)) return -1;
    return double(ended - fault) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    char folder[] = "/tmp/bench-crash-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    for (const char* crash : { "busy-16", "busy-64", "blocked-16", "bare-16", "bare-64", "unwinder-lock" }) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const double ms = crashOnce(folder, crash);
            if (ms < 0) {
                std::fprintf(stderr, "%s: the crasher did not die by its fault\n", crash);
                return 1;
            }
            times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        std::printf("{\"case\": \"%s\", \"runs\": %d, \"median_ms\": %.2f, \"max_ms\": %.2f}\n", crash, runs,
            times[times.size() / 2], times.back());
    }
    std::filesystem::remove_all(folder);
    return 0;
}
