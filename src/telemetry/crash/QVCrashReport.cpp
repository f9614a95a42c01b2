/*
 * Turns the bytes of a log into a report or an error. initWithData checks the head, gives the rest
 * to the generated protocol-buffer decoder and lets Decoder::build copy the message into the
 * report's own values, after which the message is freed. A missing or malformed part throws
 * Failure from wherever it is found, and initWithData catches it, so its caller gets a filled
 * report or null.
 */
#include "telemetry/crash/QVCrashReport.h"

#include <cstring>
#include <memory>

#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "qvcrash.pb-c.h"
#include "telemetry/crash/QVCrashLogWriter.h"
#include "telemetry/crash/QVCrashSignalHandler.h"

namespace lumentra {

namespace {

// Carries the error text up to initWithData. It does not derive from std::exception, so a handler
// for that type would not catch it.
struct Failure {
    std::string description;
};

// The message text is itself the key for localizedString, so rewording it at a call changes the
// key.
[[noreturn]] void fail(const char* key)
{
    throw Failure { fnd::Bundle::main().localizedString(key) };
}

// Null becomes no value, while an empty text stays a value that is present.
std::optional<std::string> optionalText(const char* text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// The high half of each byte comes first and zeros are kept: 0x0F gives "0f".
std::string hexDigits(const uint8_t* bytes, size_t length)
{
    std::string digits;
    for (size_t i = 0; i < length; ++i) {
        digits += "0123456789abcdef"[bytes[i] >> 4];
        digits += "0123456789abcdef"[bytes[i] & 15];
    }
    return digits;
}

// Lets a unique_ptr free the message on every way out, a thrown Failure included. The null
// allocator has to match the one given to unpack.
struct FreeMessage {
    void operator()(Qvcrash__CrashReport* message) const { qvcrash__crash_report__free_unpacked(message, nullptr); }
};

} // namespace

// Nested in the report so that it may fill the private members.
struct QVCrashReport::Decoder {
    // Copies everything it keeps, since the message does not outlive initWithData. A throw leaves
    // the report partly filled, and the accessors for system, application and signal dereference
    // their optionals unchecked, so such a report must not reach a caller.
    static void build(QVCrashReport& report, const Qvcrash__CrashReport& message)
    {
        const auto* system = message.system_info;
        if (!system) fail("Crash report is missing System Information section");
        if (!system->os_version) fail("Crash report is missing System Information OS version field");
        report.m_systemInfo.emplace(system->operating_system, system->os_version, system->architecture,
            system->timestamp ? std::optional(fnd::Date::fromTimeIntervalSince1970(system->timestamp)) : std::nullopt);

        const auto* application = message.application_info;
        if (!application) fail("Crash report is missing Application Information section");
        if (!application->identifier) fail("Crash report is missing Application Information app identifier field");
        if (!application->version) fail("Crash report is missing Application Information app version field");
        report.m_applicationInfo.emplace(application->identifier, application->version);

        // A log without this section is still valid, and so is a section that lacks any of the
        // three texts.
        if (const auto* process = message.process_info)
            report.m_processInfo.emplace(optionalText(process->process_name), process->process_id,
                optionalText(process->process_path), optionalText(process->parent_process_name),
                process->parent_process_id);

        const auto* signal = message.signal;
        if (!signal) fail("Crash report is missing Signal Information section");
        if (!signal->name) fail("Crash report is missing signal name field");
        if (!signal->code) fail("Crash report is missing signal code field");
        report.m_signalInfo.emplace(signal->name, signal->code, signal->address);

        // At least one thread is required, but a thread may come without frames or registers.
        if (message.n_threads == 0) fail("Crash report is missing thread state information");
        for (size_t t = 0; t < message.n_threads; ++t) {
            const auto* thread = message.threads[t];
            std::vector<QVCrashReportStackFrameInfo> frames;
            for (size_t f = 0; f < thread->n_frames; ++f) frames.emplace_back(thread->frames[f]->pc);
            std::vector<QVCrashReportRegisterInfo> registers;
            for (size_t r = 0; r < thread->n_registers; ++r) {
                // Checked first because a std::string cannot be built from null.
                if (!thread->registers[r]->name) fail("Missing register name in register value");
                registers.emplace_back(thread->registers[r]->name, thread->registers[r]->value);
            }
            report.m_threads.emplace_back(
                thread->thread_number, std::move(frames), thread->crashed != 0, std::move(registers),
                thread->name ? std::optional<std::string>(thread->name) : std::nullopt);
        }

        if (message.n_binary_images == 0) fail("Crash report is missing binary image information");
        for (size_t i = 0; i < message.n_binary_images; ++i) {
            const auto* image = message.binary_images[i];
            if (!image->name) fail("Missing image name in image record");
            std::optional<std::string> uuid;
            // An image may lack a UUID, but one that is present must have 16 bytes, which makes 32
            // digits.
            if (image->has_uuid) {
                if (image->uuid.len != 16) fail("Invalid image binary UUID length");
                uuid = hexDigits(image->uuid.data, image->uuid.len);
            }
            report.m_images.emplace_back(image->base_address, image->size, image->name, std::move(uuid));
        }

        // The section may be absent; once it is there, both texts are required.
        if (const auto* exception = message.exception) {
            if (!exception->name) fail("Crash report is missing exception name field");
            if (!exception->reason) fail("Crash report is missing exception reason field");
            report.m_exceptionInfo.emplace(exception->name, exception->reason);
        }
    }
};

std::unique_ptr<QVCrashReport> QVCrashReport::initWithData(const fnd::Data& data, fnd::Error* error)
{
    try {
        // Seven magic bytes and the version byte make eight, so a log of that size holds no
        // message. The checks below read those eight bytes and rely on this one coming first.
        if (data.size() <= 8) fail("Could not decode truncated crash log");
        if (std::memcmp(data.data(), kQVCrashMagic, sizeof kQVCrashMagic) != 0)
            fail("Could not decode invalid crash log header");
        // Formatted here instead of through fail, because the text has to carry the version number
        // that was found.
        if (data[7] != kQVCrashVersion) {
            const std::string format
                = fnd::Bundle::main().localizedString("Could not decode unsupported crash report version: %d");
            throw Failure { fnd::format(format.c_str(), int(data[7])) };
        }
        std::unique_ptr<Qvcrash__CrashReport, FreeMessage> message(
            qvcrash__crash_report__unpack(nullptr, data.size() - 8, data.data() + 8));
        if (!message) fail("An unknown error occured decoding the crash report");
        std::unique_ptr<QVCrashReport> report(new QVCrashReport);
        Decoder::build(*report, *message);
        return report;
    } catch (const Failure& failure) {
        // Only Failure ends up here; another exception, such as a failed allocation, passes on to
        // the caller.
        QVCrashSignalHandler::populateError(error, QVCrashReporterErrorCrashReportInvalid, failure.description, {});
        return nullptr;
    }
}

const QVCrashReportBinaryImageInfo* QVCrashReport::imageForAddress(uint64_t address) const
{
    // Subtracting the base avoids computing base plus size, which could overflow at the top of the
    // address space, and the first comparison keeps the subtraction from wrapping. With base
    // 0x1000 and size 0x200, 0x11FF is inside and 0x1200 is not. The answer points into m_images,
    // so it lives no longer than the report.
    for (const QVCrashReportBinaryImageInfo& image : m_images)
        if (address >= image.imageBaseAddress() && address - image.imageBaseAddress() < image.imageSize())
            return &image;
    return nullptr;
}

} // namespace lumentra
