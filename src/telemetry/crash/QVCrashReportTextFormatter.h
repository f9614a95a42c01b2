#pragma once
// A decoded crash log as a plain-text crash report: process, system, signal, each thread's frames against the
// images, the crashed thread's registers, the images.
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"

namespace lumentra {

class QVCrashReport;

enum QVCrashReportTextFormat : int { QVCrashReportTextFormatiOS = 0 };
// How formatReport encodes its text: UTF-8, or ASCII with "?" for every other character.
enum class QVCrashReportStringEncoding { UTF8, ASCII };

class QVCrashReportTextFormatter {
public:
    static std::string stringValueForCrashReport(const QVCrashReport& report, QVCrashReportTextFormat textFormat);

    QVCrashReportTextFormatter(QVCrashReportTextFormat textFormat, QVCrashReportStringEncoding stringEncoding)
        : m_textFormat(textFormat)
        , m_stringEncoding(stringEncoding)
    {
    }
    std::optional<fnd::Data> formatReport(const QVCrashReport& report, fnd::Error* error = nullptr) const;

private:
    QVCrashReportTextFormat m_textFormat;
    QVCrashReportStringEncoding m_stringEncoding;
};

} // namespace lumentra
