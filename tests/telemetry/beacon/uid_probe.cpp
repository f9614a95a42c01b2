// Prints the shared UID and how it was found ("<uid> <status>"), as one application starting would read it.
// With "--together FOLDER COUNT" it first waits until COUNT probes have come that far (each leaves a mark in
// FOLDER), so that probes started together read the pasteboard at the same moment.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <string>
#include <unistd.h>

#include "foundation/Log.h"
#include "telemetry/beacon/BeaconSession.h"

namespace {

void waitForTheOthers(const std::string& folder, long count)
{
    std::FILE* mark = std::fopen((folder + "/ready-" + std::to_string(getpid())).c_str(), "w");
    if (mark) std::fclose(mark);
    for (;;) {
        long ready = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("ready-", 0) == 0) ++ready;
        if (ready >= count) return;
        sched_yield();
    }
}

} // namespace

int main(int argc, char** argv)
{
    lumentra::fnd::setLogLevel(lumentra::fnd::LogLevel::Off);
    if (argc == 4 && std::string(argv[1]) == "--together") waitForTheOthers(argv[2], std::strtol(argv[3], nullptr, 10));
    int status = 0;
    const std::string uid = lumentra::BeaconSession::getCFUUIDBasedUIDAndStatus(&status);
    std::printf("%s %d\n", uid.c_str(), status);
    return 0;
}
