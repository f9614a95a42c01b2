/*
 * Prepares a process to record its own crash, and gives the next start access to what was
 * recorded. enableCrashReporter fills g_crashContext, then installs the signal handler and after
 * it the exception handler. A fatal signal reaches qvcrash_crash_callback, which writes the log
 * through the prepared writer; an uncaught exception first stores its name and text in that writer
 * and then raises SIGTRAP to take the same path. The load, purge and pending calls work on the
 * file at crashReportPath and do not need the reporter to be enabled.
 */
#include "telemetry/crash/QVCrashReporter.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/UncaughtException.h"
#include "foundation/UnreadableFile.h"
#include "system/CrashImages.h"
#include "system/CrashThreads.h"
#include "telemetry/crash/QVCrashFrameCursor.h"
#include "telemetry/crash/QVCrashLogWriter.h"
#include "telemetry/crash/QVCrashSignalHandler.h"

namespace lumentra {

namespace {

constexpr const char* kCrashReporterDirectory = "org.lumentra.crashreporter";
constexpr const char* kQueuedReportsDirectory = "queued_reports";
constexpr const char* kLiveReportName = "live_report.qvcrash";
// Shared by both sides: the callback caps its output with it and loadPendingCrashReportData
// refuses a longer file. Lowering it for reading alone would turn away logs that the writer may
// produce.
constexpr uint64_t kCrashLogLimit = 65536;

// Everything the crash callback reads, prepared when the reporter is enabled.
struct CrashContext {
    qvcrash_log_writer writer;
    // A plain C string copied ahead of time and kept for the life of the process, so that the
    // callback has no path to build while the process is dying.
    char* path = nullptr;
};
// Global because the signal handler keeps its address until the process ends.
CrashContext g_crashContext;
// Null when no handler was installed before ours.
fnd::UncaughtExceptionHandler g_previousUncaughtHandler = nullptr;

// Runs inside the signal handler, on the context given at registration. The file is truncated when
// it is opened, so a new crash replaces a log that is still pending; a start that wants the old
// one has to load it first.
void qvcrash_crash_callback(int, siginfo_t* info, void* ucontext, void* context)
{
    auto* crash = static_cast<CrashContext*>(context);
    // The report holds what the program had in memory: the user's alone, and never written through a link.
    const int fd = ::open(crash->path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Without a file there is no log, but returning lets the trampoline go on and end the process
    // by the signal.
    if (fd < 0) {
        qvcrash_log("[QVCrashReport] Could not open the crashlog output file: %s\n", strerrordesc_np(errno));
        return;
    }
    qvcrash_buffered_output output;
    qvcrash_buffered_output_init(&output, fd, kCrashLogLimit);
    qvcrash_writer_write_report(&crash->writer, &output, info, ucontext);
    qvcrash_log_writer_close(&crash->writer);
    qvcrash_buffered_output_close(&output);
}

// The exception has to be in the writer before the raise: SIGTRAP is one of the monitored signals,
// and its callback writes the report from that writer.
void qvcrash_uncaught_exception_handler(const std::string& typeName, const std::string& text)
{
    // The application's own handler (its analytics record of the crash) still runs first.
    if (g_previousUncaughtHandler) g_previousUncaughtHandler(typeName, text);
    qvcrash_log_writer_set_exception(&g_crashContext.writer, typeName.c_str(), text.c_str());
    ::raise(SIGTRAP);
}

std::string processName()
{
    return program_invocation_short_name ? program_invocation_short_name : "";
}

} // namespace

// The pointer is released from its owner on purpose, so no destructor runs at exit. If
// initWithBundle throws, the static stays uninitialized and the next call tries again.
QVCrashReporter& QVCrashReporter::sharedReporter()
{
    static QVCrashReporter* reporter = initWithBundle(fnd::Bundle::main()).release();
    return *reporter;
}

std::unique_ptr<QVCrashReporter> QVCrashReporter::initWithBundle(const fnd::Bundle& bundle)
{
    const fnd::Value identifierValue = bundle.objectForInfoDictionaryKey("CFBundleIdentifier");
    const fnd::Value versionValue = bundle.objectForInfoDictionaryKey("CFBundleVersion");
    // A value of another type counts as missing, just as an empty string does, and leads to the
    // process name.
    std::string identifier = identifierValue.isString() ? identifierValue.asString() : "";
    if (identifier.empty()) {
        identifier = processName();
        if (identifier.empty())
            throw fnd::Exception(QVCrashReporterException, "Can not determine process identifier or process name");
        fnd::logf(fnd::LogLevel::Warning, "[QVCrashReporter] Warning -- bundle identifier, using process name %s",
            identifier.c_str());
    }
    std::string version = versionValue.isString() ? versionValue.asString() : "";
    // Warns about an absent version or one that is not a string. An empty string is taken as it
    // is, without a warning.
    if (!versionValue.isString())
        fnd::logf(fnd::LogLevel::Warning, "[QVCrashReporter] Warning -- bundle version unavailable");
    return std::make_unique<QVCrashReporter>(std::move(identifier), std::move(version));
}

// Works out the folder but creates nothing on disk. Replacing the slashes keeps the identifier a
// single folder name: "a/b" becomes "a_b" instead of a folder "b" inside "a".
QVCrashReporter::QVCrashReporter(std::string applicationIdentifier, std::string applicationVersion)
    : m_applicationIdentifier(std::move(applicationIdentifier))
    , m_applicationVersion(std::move(applicationVersion))
{
    std::string folder = m_applicationIdentifier;
    std::replace(folder.begin(), folder.end(), '/', '_');
    m_crashReportDirectory = fnd::AppHome::cachesPath() + "/" + kCrashReporterDirectory + "/" + folder;
}

std::string QVCrashReporter::queuedCrashReportDirectory() const
{
    return m_crashReportDirectory + "/" + kQueuedReportsDirectory;
}

std::string QVCrashReporter::crashReportPath() const
{
    return m_crashReportDirectory + "/" + kLiveReportName;
}

// Tells that a file is there, not that it can be read; loading it may still fail.
bool QVCrashReporter::hasPendingCrashReport() const
{
    return fnd::FileManager::defaultManager().fileExistsAtPath(crashReportPath());
}

std::optional<fnd::Data> QVCrashReporter::loadPendingCrashReportData(fnd::Error* error) const
{
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    // Asked first, so that an absent log comes back with the file manager's own error and skips
    // the handling of refusals below.
    if (!files.attributesOfItemAtPath(crashReportPath(), error)) return std::nullopt;
    // No log is longer than its writer's cap: a longer file is no log of ours, and is not read whole at each start.
    fnd::ReadRefusal refusal = fnd::ReadRefusal::None;
    std::optional<fnd::Data> data = files.contentsAtPath(crashReportPath(), kCrashLogLimit, &refusal);
    if (!data) {
        // What no writer of ours made goes out of the way, so that the next start does not meet it again: a file
        // past the cap is kept aside, a FIFO or a link out of the home is removed (the link, not what it names).
        if (refusal == fnd::ReadRefusal::TooLarge)
            fnd::setAsideUnreadableFile(crashReportPath(), fnd::SetAside::Quietly);
        else if (refusal == fnd::ReadRefusal::NotARegularFile || refusal == fnd::ReadRefusal::LinkOutOfHome)
            files.removeItemAtPath(crashReportPath());
        // EFBIG marks a log past the cap; the other failures to read give EIO. A file that failed
        // for a reason not handled above stays where it is.
        if (error) *error = fnd::Error(fnd::NSPOSIXErrorDomain, refusal == fnd::ReadRefusal::TooLarge ? EFBIG : EIO);
    }
    return data;
}

bool QVCrashReporter::purgePendingCrashReport(fnd::Error* error)
{
    return fnd::FileManager::defaultManager().removeItemAtPath(crashReportPath(), error);
}

// Goes from the crash folder to the queue folder inside it and stops at the first that cannot be
// made. Folders that exist are left alone, so repeated calls do no harm.
bool QVCrashReporter::populateCrashReportDirectory(fnd::Error* error)
{
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    for (const std::string& folder : { m_crashReportDirectory, queuedCrashReportDirectory() })
        if (!files.fileExistsAtPath(folder)
            && !files.createDirectoryAtPath(folder, fnd::Intermediates::Yes, error, fnd::FileAccess::Private))
            return false;
    return true;
}

// The order matters: a signal may arrive as soon as the handlers are in place, so folder, path,
// writer, image list and frame cursor are all made ready before that.
bool QVCrashReporter::enableCrashReporter(fnd::Error* error)
{
    if (m_enabled) throw fnd::Exception(QVCrashReporterException, "The crash reporter has alread been enabled");
    if (!populateCrashReportDirectory(error)) return false;

    g_crashContext.path = strdup(crashReportPath().c_str());
    qvcrash_log_writer_init(&g_crashContext.writer, m_applicationIdentifier.c_str(), m_applicationVersion.c_str());
    sys::prepareCrashImages();
    qvcrash_frame_cursor_prepare();
    // Not a reason to give up: the log is still written, with fewer threads.
    if (!sys::ThreadSuspender::prepare())
        fnd::logf(fnd::LogLevel::Warning, "[QVCrashReporter] other threads will be left out of crash logs: %s",
            strerrordesc_np(errno));

    if (!QVCrashSignalHandler::sharedHandler().registerHandlerWithCallback(
            qvcrash_crash_callback, &g_crashContext, error))
        return false;

    // Installed last, because the handler ends in a SIGTRAP that needs the signal handler to be in
    // place. The handler it replaces is kept, to be called first.
    g_previousUncaughtHandler = fnd::setUncaughtExceptionHandler(qvcrash_uncaught_exception_handler);
    m_enabled = true;
    return true;
}

} // namespace lumentra
