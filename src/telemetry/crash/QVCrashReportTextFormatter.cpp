#include "telemetry/crash/QVCrashReportTextFormatter.h"

#include <algorithm>
#include <cinttypes>

#include "foundation/Text.h"
#include "telemetry/crash/QVCrashLogWriter.h"
#include "telemetry/crash/QVCrashReport.h"

namespace lumentra {

namespace {

// The simulator shares the Mac OS X name. A value outside the cases keeps its number, so that the
// report still tells which one it was: an unmatched 42 gives "Unknown (42)".
std::string systemName(int32_t operatingSystem)
{
    switch (operatingSystem) {
    case QVCRASH_OS_IPHONE_OS:
        return "iPhone OS";
    case QVCRASH_OS_MAC_OS_X:
    case QVCRASH_OS_IPHONE_SIMULATOR:
        return "Mac OS X";
    case QVCRASH_OS_LINUX:
        return "Linux";
    }
    return fnd::format("Unknown (%d)", operatingSystem);
}

std::string codeType(int32_t architecture)
{
    switch (architecture) {
    case QVCRASH_ARCH_X86_32:
        return "X86";
    case QVCRASH_ARCH_X86_64:
        return "X86-64";
    case QVCRASH_ARCH_ARM:
        return "ARM";
    case QVCRASH_ARCH_PPC:
        return "PPC";
    case QVCRASH_ARCH_PPC64:
        return "PPC-64";
    }
    return fnd::format("Unknown (%d)", architecture);
}

// For "/usr/lib/libc.so" the last slash is at 8, so the text from 9 on, "libc.so", is returned. A
// path without a slash comes back whole; one that ends in a slash gives an empty string.
std::string lastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string QVCrashReportTextFormatter::stringValueForCrashReport(const QVCrashReport& report, QVCrashReportTextFormat)
{
    std::string text;
    // Ends what it is given with a newline. The register rows append to the text directly instead,
    // since several registers share a row.
    auto line = [&text](const std::string& content) { text += content + "\n"; };
    const auto& system = report.systemInfo();
    const auto& application = report.applicationInfo();
    const std::string code = codeType(system.architecture());
    // Picks the zero padding of register values further down: 16 hex digits on the two 64-bit
    // architectures named here, 8 on the others.
    const bool wide = system.architecture() == QVCRASH_ARCH_X86_64 || system.architecture() == QVCRASH_ARCH_PPC64;

    line("Incident Identifier: [TODO]");
    line("CrashReporter Key:   [TODO]");
    // Each placeholder stays unless its value is present. The two ids have no absent state of
    // their own, so they are replaced as soon as there is process information.
    std::string processName = "???", processID = "???", processPath = "???", parentName = "???", parentID = "???";
    if (const auto& process = report.processInfo()) {
        if (process->processName()) processName = *process->processName();
        processID = std::to_string(process->processID());
        if (process->processPath()) processPath = *process->processPath();
        if (process->parentProcessName()) parentName = *process->parentProcessName();
        parentID = std::to_string(process->parentProcessID());
    }
    line("Process:         " + processName + " [" + processID + "]");
    line("Path:            " + processPath);
    line("Identifier:      " + application.applicationIdentifier());
    line("Version:         " + application.applicationVersion());
    line("Code Type:       " + code);
    line("Parent Process:  " + parentName + " [" + parentID + "]");
    line("");

    line("Date/Time:       " + (system.timestamp() ? system.timestamp()->description() : std::string("???")));
    line(
        "OS Version:      " + systemName(system.operatingSystem()) + " " + system.operatingSystemVersion() + " (TODO)");
    line("Report Version:  103");
    line("");

    const auto& signal = report.signalInfo();
    line("Exception Type:  " + signal.name());
    line("Exception Codes: " + signal.code() + fnd::format(" at 0x%" PRIx64, signal.address()));
    // A report in which no thread is marked as crashed gets no such line, and no register section
    // below.
    for (const auto& thread : report.threads())
        if (thread.crashed()) line(fnd::format("Crashed Thread:  %ld", long(thread.threadNumber())));
    line("");

    if (const auto& exception = report.exceptionInfo()) {
        line("Application Specific Information:");
        line("*** Terminating app due to uncaught exception '" + exception->exceptionName() + "', reason: '"
            + exception->exceptionReason() + "'");
        line("");
    }

    for (const auto& thread : report.threads()) {
        line(fnd::format(thread.crashed() ? "Thread %ld Crashed:" : "Thread %ld:", long(thread.threadNumber())));
        long index = 0;
        for (const auto& frame : thread.stackFrames()) {
            const uint64_t pc = frame.instructionPointer();
            const QVCrashReportBinaryImageInfo* image = report.imageForAddress(pc);
            const std::string name = image ? lastComponent(image->imageName()) : "???";
            const uint64_t base = image ? image->imageBaseAddress() : 0;
            const int64_t offset = image ? int64_t(pc - base) : 0;
            // A frame at 0x1a40 in an image based at 0x1000 has the offset 0xa40, printed in
            // decimal: "0x00001a40 0x1000 + 2624". The widths are minimums, so a longer address is
            // not cut.
            line(fnd::format(
                "%-4ld%-36s0x%08" PRIx64 " 0x%" PRIx64 " + %" PRId64, index++, name.c_str(), pc, base, offset));
        }
        line("");
    }

    for (const auto& thread : report.threads()) {
        if (!thread.crashed()) continue;
        line(fnd::format("Thread %ld crashed with %s Thread State:", long(thread.threadNumber()), code.c_str()));
        const auto& registers = thread.registers();
        for (size_t i = 0; i < registers.size(); ++i) {
            text += fnd::format(wide ? "%6s:\t0x%016" PRIx64 " " : "%6s:\t0x%08" PRIx64 " ",
                registers[i].registerName().c_str(), registers[i].registerValue());
            // The index counts from 0, so a row closes after the registers 3, 7, 11 and so on.
            if ((i + 1) % 4 == 0) text += "\n";
        }
        if (registers.size() % 3 != 0) text += "\n";
        line("");
    }

    line("Binary Images:");
    // Pointers are sorted instead of the images, as the report is const and keeps its own order.
    // The sort is stable: images with the same base stay in the order of the report.
    std::vector<const QVCrashReportBinaryImageInfo*> images;
    for (const auto& image : report.images()) images.push_back(&image);
    std::stable_sort(images.begin(), images.end(),
        [](const auto* a, const auto* b) { return a->imageBaseAddress() < b->imageBaseAddress(); });
    for (const auto* image : images)
        line(fnd::format("0x%" PRIx64 " - 0x%" PRIx64 "  ", image->imageBaseAddress(),
                 image->imageBaseAddress() + image->imageSize())
            + lastComponent(image->imageName())
            + " ?"
              "?"
              "? (?"
              "?"
              "?) <"
            + image->imageUUID().value_or("???") + "> " + image->imageName());
    return text;
}

// Text in UTF-8 is copied unchanged. For ASCII, "é" is the bytes C3 A9: C3 is a lead byte and
// gives "?", A9 is a continuation byte and gives nothing, so the five bytes of "café" become
// "caf?".
std::optional<fnd::Data> QVCrashReportTextFormatter::formatReport(const QVCrashReport& report, fnd::Error*) const
{
    const std::string text = stringValueForCrashReport(report, m_textFormat);
    fnd::Data data;
    // Enough for both encodings, since a byte of text gives at most one byte of output.
    data.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, a byte above 0x7F would be negative and pass the test for ASCII
        // below; the cast keeps it in 128 to 255.
        const uint8_t byte = uint8_t(text[i]);
        if (m_stringEncoding == QVCrashReportStringEncoding::UTF8 || byte < 0x80) {
            data.push_back(byte);
        } else if ((byte & 0xC0) != 0x80) {
            // One "?" a character: the lead byte gives it, its continuation bytes are dropped.
            data.push_back('?');
        }
    }
    return data;
}

} // namespace lumentra
