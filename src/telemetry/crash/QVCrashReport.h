#pragma once
// A crash log (QVCrashLogWriter.h) decoded into read-only parts. Nothing in the application reads logs (it sends
// them as they are); this is for tools, tests and the text report.
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "telemetry/crash/QVCrashReportInfo.h"

namespace lumentra {

class QVCrashReport {
public:
    // Decodes a whole log; null with an error (QVCrashReporterErrorDomain, code 2) when it is not a complete one:
    // too short, another head or version, a message that does not decode, a missing part, no thread, no image.
    static std::unique_ptr<QVCrashReport> initWithData(const fnd::Data& data, fnd::Error* error = nullptr);

    const QVCrashReportSystemInfo& systemInfo() const { return *m_systemInfo; }
    const QVCrashReportApplicationInfo& applicationInfo() const { return *m_applicationInfo; }
    bool hasProcessInfo() const { return m_processInfo.has_value(); }
    const std::optional<QVCrashReportProcessInfo>& processInfo() const { return m_processInfo; }
    const QVCrashReportSignalInfo& signalInfo() const { return *m_signalInfo; }
    const std::vector<QVCrashReportThreadInfo>& threads() const { return m_threads; }
    const std::vector<QVCrashReportBinaryImageInfo>& images() const { return m_images; }
    bool hasExceptionInfo() const { return m_exceptionInfo.has_value(); }
    const std::optional<QVCrashReportExceptionInfo>& exceptionInfo() const { return m_exceptionInfo; }

    // The first image whose range, from its base (inclusive) to base plus size (exclusive), holds the address.
    const QVCrashReportBinaryImageInfo* imageForAddress(uint64_t address) const;

private:
    QVCrashReport() = default;
    struct Decoder;

    std::optional<QVCrashReportSystemInfo> m_systemInfo;
    std::optional<QVCrashReportApplicationInfo> m_applicationInfo;
    std::optional<QVCrashReportProcessInfo> m_processInfo;
    std::optional<QVCrashReportSignalInfo> m_signalInfo;
    std::vector<QVCrashReportThreadInfo> m_threads;
    std::vector<QVCrashReportBinaryImageInfo> m_images;
    std::optional<QVCrashReportExceptionInfo> m_exceptionInfo;
};

} // namespace lumentra
