#pragma once
// Running the crasher program and reading what it leaves.
#include <string>

namespace lumentra::test {

struct CrasherRun {
    int signal = 0; // the signal that ended it, 0 when it exited
    int exitStatus = -1;
    std::string standardOutput;
    std::string standardError;
    std::string log; // the crash log's bytes, "" when there is none
    std::string logPath;
    bool timedOut = false; // it had not ended by its bound and was killed
};

// Runs the crasher in a fresh home under `home` with the sanitizers' own signal handlers off. A child that has not
// ended within `boundSeconds` (a dying process that hangs) is killed and reported as timed out.
CrasherRun runCrasher(const std::string& home, const std::string& crash, int boundSeconds = 120);
std::string crasherPath();

// The log decoded by protoc as text (its head cut), or "" when protoc refuses it.
std::string protocDecode(const std::string& log);

} // namespace lumentra::test
