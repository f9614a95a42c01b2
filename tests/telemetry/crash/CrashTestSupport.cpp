/*
 * Runs the crasher as a child process, polls until it ends or its time is up, then gathers its
 * exit state, output and crash log into one result. The child's output files and the log all lie
 * under the home given, so runs need separate homes. The log's bytes can then go to protocDecode,
 * which reads them without the program's own decoder.
 */
#include "telemetry/crash/CrashTestSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/TestSupport.h"

namespace lumentra::test {

std::string crasherPath()
{
    return LUMENTRA_CRASHER_PATH;
}

CrasherRun runCrasher(const std::string& home, const std::string& crash, int boundSeconds)
{
    CrasherRun run;
    const std::string out = home + "/stdout", err = home + "/stderr";
    std::string asan = "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                       "use_sigaltstack=0:detect_leaks=0:allow_user_segv_handler=1";
    // The sanitizer lets the later of two equal options win, so these settings go after the
    // inherited ones.
    if (const char* inherited = std::getenv("ASAN_OPTIONS")) asan = std::string(inherited) + ":" + asan;
    const pid_t child = ::fork();
    if (child == 0) {
        // Output goes to files, so the child cannot block on a full pipe while the parent only
        // polls.
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        // execl returns only on failure; the child then leaves with 127, without running the exit
        // handlers copied from the parent.
        const std::string path = crasherPath();
        ::execl(path.c_str(), path.c_str(), home.c_str(), crash.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            // After this kill the signal field normally reads SIGKILL, so check timedOut before
            // taking it for the crash's own signal.
            run.timedOut = true;
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    run.standardOutput = readFile(out);
    run.standardError = readFile(err);
    // Follows from the crasher's identifier, org.lumentra/crasher, with its slash made an
    // underscore; the two must change together.
    run.logPath = home + "/Library/Caches/org.lumentra.crashreporter/org.lumentra_crasher/live_report.qvcrash";
    if (std::filesystem::exists(run.logPath)) run.log = readFile(run.logPath);
    return run;
}

std::string protocDecode(const std::string& log)
{
    TempDir dir;
    // The head is cut off unchecked, and a log of eight bytes or fewer gives an empty message.
    writeFile(dir.file("message"), log.size() > 8 ? log.substr(8) : "");
    std::string text;
    const int status = run("protoc --decode=qvcrash.CrashReport -I " + shellQuote(sourceDir() + "/src/telemetry/crash")
            + " qvcrash.proto < " + shellQuote(dir.file("message")) + " 2>&1",
        &text);
    return status == 0 ? text : "";
}

} // namespace lumentra::test
