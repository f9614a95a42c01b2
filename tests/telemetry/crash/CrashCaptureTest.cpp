// A crasher program enables the reporter and dies one way per run; the log it leaves is read by protoc and by
// QVCrashReport and checked against what the child was: its signal, its faulting function (through addr2line), its
// mapped files and their build ids (readelf).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "foundation/Text.h"
#include "support/TestSupport.h"
#include "telemetry/crash/CrashTestSupport.h"
#include "telemetry/crash/QVCrashReport.h"

namespace lumentra {
namespace {

struct Mapping {
    uint64_t start;
    uint64_t offset;
};

// The child's /proc/self/maps: where each file is mapped from its offset 0.
std::map<std::string, std::vector<Mapping>> readMaps(const std::string& path)
{
    std::map<std::string, std::vector<Mapping>> files;
    std::istringstream lines(test::readFile(path));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, name;
        fields >> range >> permissions >> offset >> device >> inode >> name;
        if (name.empty() || name[0] != '/') continue;
        files[name].push_back(
            { std::stoull(range.substr(0, range.find('-')), nullptr, 16), std::stoull(offset, nullptr, 16) });
    }
    return files;
}

std::string buildId(const std::string& file)
{
    std::string notes;
    test::run("readelf -n " + test::shellQuote(file) + " 2>/dev/null", &notes);
    const size_t at = notes.find("Build ID: ");
    if (at == std::string::npos) return "";
    return notes.substr(at + 10, notes.find('\n', at) - at - 10);
}

std::string functionAt(const std::string& file, uint64_t offset)
{
    std::string output;
    std::ostringstream address;
    address << std::hex << "0x" << offset;
    test::run("addr2line -f -e " + test::shellQuote(file) + " " + address.str(), &output);
    return output.substr(0, output.find('\n'));
}

const QVCrashReportThreadInfo* crashedThread(const QVCrashReport& report)
{
    for (const auto& thread : report.threads())
        if (thread.crashed()) return &thread;
    return nullptr;
}

// The crasher's functions that a thread's frames pass through, innermost first. Past the first frame each pc is a
// return address: the call before it may be its function's last instruction, so its function is the one of the
// byte before. An optimiser's split-off cold part of a function ("main.cold") counts as the function.
std::vector<std::string> crasherFunctionsOf(const QVCrashReport& report, const QVCrashReportThreadInfo& thread)
{
    std::vector<std::string> functions;
    for (size_t i = 0; i < thread.stackFrames().size(); ++i) {
        const uint64_t pc = thread.stackFrames()[i].instructionPointer();
        const QVCrashReportBinaryImageInfo* image = report.imageForAddress(pc);
        if (!image || image->imageName() != test::crasherPath()) continue;
        const std::string function = functionAt(image->imageName(), pc - image->imageBaseAddress() - (i > 0 ? 1 : 0));
        functions.push_back(function.substr(0, function.find('.')));
    }
    return functions;
}

struct CrashCase {
    const char* crash;
    int signal;
    const char* name;
    const char* code;
    // The function the crashed thread's pc is in; null when it faults inside the C library, whose callers' frames
    // must then lead back to the crasher.
    const char* function;
    const char* exceptionName;
    const char* exceptionReason;
    // The crashed thread's frames alone fill the log's size cap, leaving no room for the other threads.
    bool fillsCap = false;
    // A crasher function that the crashed thread's frames must pass through, when its pc is in the C library.
    const char* caller = nullptr;
};

const CrashCase kCrashCases[] = {
    { "null", SIGSEGV, "SIGSEGV", "SEGV_MAPERR", "crashNullWrite", nullptr, nullptr },
    { "abort", SIGABRT, "SIGABRT", "#-6", nullptr, nullptr, nullptr, false, "crashAbort" },
    { "divide", SIGFPE, "SIGFPE", "FPE_INTDIV", "crashDivideByZero", nullptr, nullptr },
    // Optimised code and the C library keep no frame pointers: the unwind tables lead from the raise in the
    // uncaught-exception hook, through the C++ runtime, back to the throw.
    { "runtime-error", SIGTRAP, "SIGTRAP", "#-6", nullptr, "std::runtime_error", "the shelf is on fire", false,
        "main" },
    { "exception", SIGTRAP, "SIGTRAP", "#-6", nullptr, "InvalidBookException", "Invalid book", false, "main" },
    // A frame pointer gone wild: the walk ends at the frame it cannot leave, and the log is still written.
    { "smashed-frame", SIGSEGV, "SIGSEGV", "SEGV_MAPERR", "crashSmashedFrame", nullptr, nullptr },
    // The main thread's stack ends in an unmapped gap, a thread's in a guard page.
    { "overflow", SIGSEGV, "SIGSEGV", "SEGV_MAPERR", "crashRecurse", nullptr, nullptr, true },
    { "thread-overflow", SIGSEGV, "SIGSEGV", "SEGV_ACCERR", "crashRecurse", nullptr, nullptr, true },
    { "bus", SIGBUS, "SIGBUS", "BUS_ADRERR", "crashBus", nullptr, nullptr },
};

void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.crash;
}

class CrashCapture : public testing::TestWithParam<CrashCase> { };

TEST_P(CrashCapture, TheDyingChildLeavesALogThatDescribesIt)
{
    const CrashCase& expected = GetParam();
    test::TempDir home;
    const test::CrasherRun run = test::runCrasher(home.path(), expected.crash);
    ASSERT_EQ(run.signal, expected.signal) << "exit " << run.exitStatus << "\n" << run.standardError;
    ASSERT_FALSE(run.log.empty()) << run.standardError;
    EXPECT_LE(run.log.size(), 65536u);

    const std::string decoded = test::protocDecode(run.log);
    ASSERT_FALSE(decoded.empty()) << "protoc cannot decode the log";
    EXPECT_NE(decoded.find("operating_system: LINUX"), std::string::npos);
    EXPECT_NE(decoded.find("architecture: X86_64"), std::string::npos);

    fnd::Error error;
    const auto report = QVCrashReport::initWithData(fnd::Data(run.log.begin(), run.log.end()), &error);
    ASSERT_TRUE(report) << error.description();
    EXPECT_EQ(report->signalInfo().name(), expected.name);
    EXPECT_EQ(report->signalInfo().code(), expected.code);
    // A signal sent by raise has no fault address (the same bytes hold the sender's ids).
    if (expected.code[0] == '#') {
        EXPECT_EQ(report->signalInfo().address(), 0u);
    }
    EXPECT_EQ(report->applicationInfo().applicationIdentifier(), "org.lumentra/crasher");
    EXPECT_EQ(report->applicationInfo().applicationVersion(), "7.1");
    ASSERT_TRUE(report->hasProcessInfo());
    EXPECT_EQ(report->processInfo()->processName().value_or(""), "crash_crasher");
    EXPECT_EQ(report->processInfo()->processPath().value_or(""), test::crasherPath());
    EXPECT_EQ(report->processInfo()->parentProcessID(), uint32_t(::getpid()));

    // Registers of the crashed thread, its pc in the crasher's faulting function.
    const QVCrashReportThreadInfo* crashed = crashedThread(*report);
    ASSERT_TRUE(crashed);
    const char* names[] = { "rax", "rbx", "rcx", "rdx", "rdi", "rsi", "rbp", "rsp", "r8", "r9", "r10", "r11", "r12",
        "r13", "r14", "r15", "rip", "rflags" };
    ASSERT_EQ(crashed->registers().size(), 18u);
    for (size_t i = 0; i < 18; ++i) EXPECT_EQ(crashed->registers()[i].registerName(), names[i]);
    const uint64_t rip = crashed->registers()[16].registerValue();
    ASSERT_FALSE(crashed->stackFrames().empty());
    EXPECT_EQ(crashed->stackFrames()[0].instructionPointer(), rip);
    if (expected.function) {
        const QVCrashReportBinaryImageInfo* image = report->imageForAddress(rip);
        ASSERT_TRUE(image) << std::hex << rip;
        EXPECT_EQ(image->imageName(), test::crasherPath());
        EXPECT_EQ(functionAt(image->imageName(), rip - image->imageBaseAddress()), expected.function);
    } else {
        const std::vector<std::string> crasherFunctions = crasherFunctionsOf(*report, *crashed);
        EXPECT_NE(std::find(crasherFunctions.begin(), crasherFunctions.end(), expected.caller), crasherFunctions.end())
            << "the crashed thread's frames do not pass through " << expected.caller << "; in the crasher: "
            << testing::PrintToString(crasherFunctions);
    }
    // The other threads: the crasher's idle ones, each stopped for its registers and walked.
    if (expected.fillsCap) {
        EXPECT_GT(run.log.size(), 60000u);
    } else {
        EXPECT_GE(report->threads().size(), 3u) << run.standardError;
        for (const auto& thread : report->threads()) EXPECT_FALSE(thread.stackFrames().empty());
    }

    // Images: the child's mapped files, at the start of their offset-0 mappings, with their build ids.
    const auto maps = readMaps(home.file("maps"));
    std::set<std::string> seen;
    for (const auto& image : report->images()) {
        if (image.imageName().empty() || image.imageName()[0] != '/') continue;
        SCOPED_TRACE(image.imageName());
        // The kernel names a mapped file by its real path; the loader by the path it opened (/lib for /usr/lib).
        const std::string file = std::filesystem::canonical(image.imageName());
        seen.insert(file);
        const auto mapped = maps.find(file);
        ASSERT_NE(mapped, maps.end());
        EXPECT_TRUE(std::any_of(mapped->second.begin(), mapped->second.end(),
            [&](const Mapping& m) { return m.start == image.imageBaseAddress() && m.offset == 0; }));
        EXPECT_GT(image.imageSize(), 0u);
        const std::string id = buildId(image.imageName());
        if (id.size() >= 32) {
            EXPECT_EQ(image.imageUUID().value_or(""), id.substr(0, 32));
        } else {
            EXPECT_FALSE(image.hasImageUUID());
        }
    }
    for (const auto& [file, mappings] : maps) {
        const bool image = file.find(".so") != std::string::npos || file == test::crasherPath();
        EXPECT_TRUE(!image || seen.count(file)) << file << " is mapped but not among the images";
    }

    if (expected.exceptionName) {
        ASSERT_TRUE(report->hasExceptionInfo());
        EXPECT_EQ(report->exceptionInfo()->exceptionName(), expected.exceptionName);
        EXPECT_EQ(report->exceptionInfo()->exceptionReason(), expected.exceptionReason);
        EXPECT_LT(decoded.find("exception {"), decoded.find("signal {"));
        EXPECT_NE(run.standardError.find(
                      std::string("earlier handler saw ") + expected.exceptionName + ": " + expected.exceptionReason),
            std::string::npos)
            << run.standardError;
    } else {
        EXPECT_FALSE(report->hasExceptionInfo());
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachWayToDie, CrashCapture, testing::ValuesIn(kCrashCases), [](const testing::TestParamInfo<CrashCase>& info) {
        std::string name = info.param.crash;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The log holds what the program had in memory: it is made the user's alone in a folder of the user's alone,
// whatever the umask lets through, and a link in its place (to a file outside the home) is not written through.
TEST(CrashCaptureFiles, TheLogIsTheOwnersAloneAndNeverWrittenThroughALink)
{
    const mode_t umaskBefore = ::umask(022);
    test::TempDir home;
    test::CrasherRun run = test::runCrasher(home.path(), "null");
    ASSERT_FALSE(run.log.empty()) << run.standardError;
    struct stat info {};
    ASSERT_EQ(::stat(run.logPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(fnd::deletingLastPathComponent(run.logPath).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    test::TempDir outside;
    test::writeFile(outside.file("other"), "another program's file");
    ASSERT_EQ(::unlink(run.logPath.c_str()), 0);
    ASSERT_EQ(::symlink(outside.file("other").c_str(), run.logPath.c_str()), 0);
    run = test::runCrasher(home.path(), "null");
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_EQ(test::readFile(outside.file("other")), "another program's file");
    ::umask(umaskBefore);
}

// Every program is linked with a build id long enough for the 16 bytes that name an image in a crash log, and the
// log names the program's own image by it.
TEST(CrashCaptureImages, TheProgramsOwnImageCarriesItsBuildId)
{
    EXPECT_GE(buildId(std::filesystem::read_symlink("/proc/self/exe")).size(), 32u) << "this test program's";
    const std::string id = buildId(test::crasherPath());
    ASSERT_GE(id.size(), 32u) << "the crasher's: " << id;

    test::TempDir home;
    const test::CrasherRun run = test::runCrasher(home.path(), "null");
    ASSERT_EQ(run.signal, SIGSEGV) << run.standardError;
    fnd::Error error;
    const auto report = QVCrashReport::initWithData(fnd::Data(run.log.begin(), run.log.end()), &error);
    ASSERT_TRUE(report) << error.description();
    ASSERT_FALSE(report->images().empty());
    const QVCrashReportBinaryImageInfo& program = report->images().front();
    EXPECT_EQ(program.imageName(), test::crasherPath());
    EXPECT_EQ(program.imageUUID().value_or("none"), id.substr(0, 32));
}

// A busy process: a thread allocating, one loading and unloading a library, one blocking every signal, 200 idle
// ones. The log decodes and holds every thread but those it reports it could not stop, the blocked one among
// them. (On a loaded machine a thread may also miss its 50 ms to answer.)
TEST(CrashCaptureUnderPressure, EveryThreadIsWrittenOrReportedSkippedTheBlockedOneSkipped)
{
    test::TempDir home;
    const test::CrasherRun run = test::runCrasher(home.path(), "pressure");
    ASSERT_EQ(run.signal, SIGSEGV) << run.standardError;
    fnd::Error error;
    const auto report = QVCrashReport::initWithData(fnd::Data(run.log.begin(), run.log.end()), &error);
    ASSERT_TRUE(report) << error.description();
    EXPECT_FALSE(test::protocDecode(run.log).empty());

    std::set<uint32_t> skipped;
    std::istringstream lines(run.standardError);
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = "[QVCrashReport] Could not suspend thread ";
        if (line.rfind(prefix, 0) == 0) skipped.insert(uint32_t(std::stoul(line.substr(prefix.size()))));
    }
    const std::string blockedLine = "blocked thread ";
    ASSERT_EQ(run.standardOutput.rfind(blockedLine, 0), 0u) << run.standardOutput;
    EXPECT_TRUE(skipped.count(uint32_t(std::stoul(run.standardOutput.substr(blockedLine.size())))))
        << run.standardError;
    // The main thread and 203 started ones.
    EXPECT_EQ(report->threads().size() + skipped.size(), 204u);
    for (const auto& thread : report->threads()) EXPECT_FALSE(skipped.count(thread.threadNumber()));
    const QVCrashReportThreadInfo* crashed = crashedThread(*report);
    ASSERT_TRUE(crashed);
    EXPECT_EQ(crashed->registers().size(), 18u);
}

// A stack deep enough to fill the size cap by itself: its frames are cut, and the log is whole up to its signal.
TEST(CrashCaptureUnderPressure, ACrashedStackPastTheCapIsCutAndTheLogStillDecodes)
{
    test::TempDir home;
    const test::CrasherRun run = test::runCrasher(home.path(), "deep");
    ASSERT_EQ(run.signal, SIGSEGV) << run.standardError;
    EXPECT_LE(run.log.size(), 65536u);
    EXPECT_GT(run.log.size(), 60000u);
    fnd::Error error;
    const auto report = QVCrashReport::initWithData(fnd::Data(run.log.begin(), run.log.end()), &error);
    ASSERT_TRUE(report) << error.description();
    EXPECT_FALSE(test::protocDecode(run.log).empty());
    const QVCrashReportThreadInfo* crashed = crashedThread(*report);
    ASSERT_TRUE(crashed);
    EXPECT_GT(crashed->stackFrames().size(), 5000u);
    EXPECT_EQ(report->signalInfo().name(), "SIGSEGV");
    EXPECT_FALSE(report->images().empty());
}

// A fault inside the unwinder's own search of the frames registered at run time, while it holds the lock that
// guards them: the writer's walk of the crashed thread must not wait for that lock. It gives up on the unwinder
// within its bound and walks the frame records instead, and the log is written whole. (Before the bound the dying
// child waited for the lock for ever.)
TEST(CrashCaptureUnwinderLock, ACrashWhileTheUnwinderHoldsItsLockStillWritesTheWholeLog)
{
    test::TempDir home;
    const test::CrasherRun run = test::runCrasher(home.path(), "unwinder-lock", 20);
    ASSERT_FALSE(run.timedOut) << "the dying child hung\n" << run.standardError;
    ASSERT_EQ(run.signal, SIGSEGV) << "exit " << run.exitStatus << "\n" << run.standardError;
    EXPECT_NE(run.standardError.find("[QVCrashReport] The unwinder did not finish in time"), std::string::npos)
        << run.standardError;
    const std::string decoded = test::protocDecode(run.log);
    ASSERT_FALSE(decoded.empty()) << "protoc cannot decode the log";
    EXPECT_NE(decoded.find("signal {"), std::string::npos);

    fnd::Error error;
    const auto report = QVCrashReport::initWithData(fnd::Data(run.log.begin(), run.log.end()), &error);
    ASSERT_TRUE(report) << error.description();
    EXPECT_EQ(report->signalInfo().name(), "SIGSEGV");
    EXPECT_EQ(report->signalInfo().code(), "SEGV_ACCERR");
    const QVCrashReportThreadInfo* crashed = crashedThread(*report);
    ASSERT_TRUE(crashed);
    ASSERT_EQ(crashed->registers().size(), 18u);
    const uint64_t rip = crashed->registers()[16].registerValue();
    ASSERT_FALSE(crashed->stackFrames().empty());
    EXPECT_EQ(crashed->stackFrames()[0].instructionPointer(), rip);
    // Every frame the records gave returns into a loaded image, and into the crasher only where it called.
    for (const auto& frame : crashed->stackFrames())
        EXPECT_TRUE(report->imageForAddress(frame.instructionPointer())) << std::hex << frame.instructionPointer();
    for (const std::string& function : crasherFunctionsOf(*report, *crashed))
        EXPECT_TRUE(function == "crashInUnwinderSearch" || function == "main") << function;
    EXPECT_GE(report->threads().size(), 3u) << run.standardError;
    for (const auto& thread : report->threads()) EXPECT_FALSE(thread.stackFrames().empty());
    EXPECT_FALSE(report->images().empty());
}

// The threads the program started are named in the log by the names they were started with, whole (the system
// keeps 15 bytes); the main thread and threads it did not start are not. The name is a field of the thread's own
// that a reader without it skips: the log decodes with the definition as it was before names.
TEST(CrashCaptureThreadNames, TheThreadsTheProgramStartedAreNamedAndAnOlderReaderSkipsTheNames)
{
    test::TempDir home;
    const test::CrasherRun run = test::runCrasher(home.path(), "named-thread");
    ASSERT_EQ(run.signal, SIGSEGV) << run.standardError;
    fnd::Error error;
    const auto report = QVCrashReport::initWithData(fnd::Data(run.log.begin(), run.log.end()), &error);
    ASSERT_TRUE(report) << error.description();
    ASSERT_EQ(report->threads().size(), 5u) << run.standardError;
    const QVCrashReportThreadInfo* crashed = crashedThread(*report);
    ASSERT_TRUE(crashed);
    EXPECT_EQ(crashed->threadName().value_or("none"), "the named thread that crashes");
    std::multiset<std::string> names;
    for (const auto& thread : report->threads()) names.insert(thread.threadName().value_or(""));
    EXPECT_EQ(names,
        (std::multiset<std::string> {
            "", "", "", "an idle worker with a long name", "the named thread that crashes" }));
    EXPECT_FALSE(report->threads().front().threadName()) << "the main thread, first in the list";

    const std::string decoded = test::protocDecode(run.log);
    EXPECT_NE(decoded.find("name: \"an idle worker with a long name\""), std::string::npos) << decoded.substr(0, 2000);

    // The definition without the field: the names show as an unknown field 5, the rest reads as before.
    test::TempDir older;
    std::string definition = test::readFile(test::sourceDir() + "/src/telemetry/crash/qvcrash.proto");
    const size_t field = definition.find("optional string name = 5;");
    ASSERT_NE(field, std::string::npos);
    definition.erase(field, std::string("optional string name = 5;").size());
    test::writeFile(older.file("qvcrash.proto"), definition);
    test::writeFile(older.file("message"), run.log.substr(8));
    std::string text;
    ASSERT_EQ(test::run("protoc --decode=qvcrash.CrashReport -I " + test::shellQuote(older.path()) + " qvcrash.proto < "
                      + test::shellQuote(older.file("message")) + " 2>&1",
                  &text),
        0)
        << text;
    EXPECT_NE(text.find("5: \"the named thread that crashes\""), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("crashed: true"), std::string::npos);
    EXPECT_NE(text.find("signal {"), std::string::npos);
}

TEST(CrashReporterEnabling, ASecondEnableRaises)
{
    test::TempDir home;
    const test::CrasherRun run = test::runCrasher(home.path(), "enable-twice");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput, "QVCrashReporterException: The crash reporter has alread been enabled\n");
    // The folders are made at enable time, "/" of the identifier as "_".
    EXPECT_TRUE(std::filesystem::is_directory(
        home.path() + "/Library/Caches/org.lumentra.crashreporter/org.lumentra_crasher/queued_reports"));
    EXPECT_TRUE(run.log.empty());
}

} // namespace
} // namespace lumentra
