// Crash logs read by the decoder: what decodes has a thread and an image, every image holds its own base address
// unless it is empty, and the text report is written in both encodings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "telemetry/crash/QVCrashReport.h"
#include "telemetry/crash/QVCrashReportTextFormatter.h"
#include "telemetry/crash/QVCrashSignalHandler.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fnd::Error error;
    const auto report = QVCrashReport::initWithData(fnd::Data(data, data + size), &error);
    if (!report) {
        if (error.code() != QVCrashReporterErrorCrashReportInvalid) std::abort();
        return 0;
    }
    if (report->threads().empty() || report->images().empty()) std::abort();
    for (const auto& image : report->images()) {
        const QVCrashReportBinaryImageInfo* found = report->imageForAddress(image.imageBaseAddress());
        if (image.imageSize() > 0 && image.imageBaseAddress() + image.imageSize() > image.imageBaseAddress() && !found)
            std::abort();
    }
    for (auto encoding : { QVCrashReportStringEncoding::UTF8, QVCrashReportStringEncoding::ASCII })
        if (!QVCrashReportTextFormatter(QVCrashReportTextFormatiOS, encoding).formatReport(*report)) std::abort();
    return 0;
}
