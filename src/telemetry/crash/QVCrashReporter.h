#pragma once
// The crash reporter: once enabled, a fatal signal or an uncaught exception leaves a crash log at crashReportPath,
// written by the dying process (QVCrashLogWriter.h). The next start finds it pending, sends it and purges it.
//
// Files: <caches>/org.lumentra.crashreporter/<application identifier, "/" as "_">/live_report.qvcrash, beside an
// empty "queued_reports" folder.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"

namespace lumentra {

namespace fnd {
class Bundle;
}

class QVCrashReporter {
public:
    // The one reporter of the process, from the main bundle; created on first use, never destroyed.
    static QVCrashReporter& sharedReporter();
    // Identifier and version from the bundle ("CFBundleIdentifier", "CFBundleVersion"): without an identifier the
    // process name, without a version "". Raises fnd::Exception QVCrashReporterException when there is neither an
    // identifier nor a process name.
    static std::unique_ptr<QVCrashReporter> initWithBundle(const fnd::Bundle& bundle);
    QVCrashReporter(std::string applicationIdentifier, std::string applicationVersion);

    bool hasPendingCrashReport() const;
    // The whole pending log; nullopt (and the error) when there is none or it cannot be read.
    std::optional<fnd::Data> loadPendingCrashReportData(fnd::Error* error = nullptr) const;
    bool purgePendingCrashReport(fnd::Error* error = nullptr);

    // Installs the signal handlers and the uncaught-exception handler (which calls the one installed before it),
    // after gathering everything the crash path will need. Once per process: a second call raises fnd::Exception
    // QVCrashReporterException. False with the error when the folders or the handlers cannot be set up.
    bool enableCrashReporter(fnd::Error* error = nullptr);
    bool isEnabled() const { return m_enabled; }

    // Creates the crash data folder and "queued_reports" when missing.
    bool populateCrashReportDirectory(fnd::Error* error = nullptr);

    const std::string& applicationIdentifier() const { return m_applicationIdentifier; }
    const std::string& applicationVersion() const { return m_applicationVersion; }
    const std::string& crashReportDirectory() const { return m_crashReportDirectory; }
    std::string queuedCrashReportDirectory() const;
    std::string crashReportPath() const;

private:
    bool m_enabled = false;
    std::string m_applicationIdentifier;
    std::string m_applicationVersion;
    std::string m_crashReportDirectory;
};

} // namespace lumentra
