/*
 * Plain value classes that take everything at construction and give it back through const
 * accessors. They check nothing themselves: the decoder in QVCrashReport.cpp rejects bad input
 * before it builds them, and QVCrashReport keeps them in optionals and vectors. Texts are passed
 * by value and moved into place, so each object owns its strings and does not depend on the
 * decoded message. Accessors that answer a reference are good only while the object lives. The
 * fields are not const, which lets a vector move the objects when it grows.
 */
#pragma once
// The read-only parts of a decoded crash log (QVCrashReport.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"

namespace lumentra {

// Operating system and architecture stay plain integers, passed on by the decoder without a range
// check, so a reader has to expect values outside the lists in QVCrashLogWriter.h.
class QVCrashReportSystemInfo {
public:
    // `operatingSystem` and `architecture` are qvcrash.OperatingSystem and qvcrash.Architecture values; no timestamp
    // when the log's is 0.
    QVCrashReportSystemInfo(
        int32_t operatingSystem, std::string osVersion, int32_t architecture, std::optional<fnd::Date> timestamp)
        : m_operatingSystem(operatingSystem)
        , m_osVersion(std::move(osVersion))
        , m_architecture(architecture)
        , m_timestamp(timestamp)
    {
    }
    int32_t operatingSystem() const { return m_operatingSystem; }
    const std::string& operatingSystemVersion() const { return m_osVersion; }
    int32_t architecture() const { return m_architecture; }
    // May be empty, so test it before dereferencing.
    const std::optional<fnd::Date>& timestamp() const { return m_timestamp; }

private:
    int32_t m_operatingSystem;
    std::string m_osVersion;
    int32_t m_architecture;
    std::optional<fnd::Date> m_timestamp;
};

// Every report has one. The decoder refuses a log in which either text is absent, but it accepts
// an empty text.
class QVCrashReportApplicationInfo {
public:
    QVCrashReportApplicationInfo(std::string identifier, std::string version)
        : m_applicationIdentifier(std::move(identifier))
        , m_applicationVersion(std::move(version))
    {
    }
    const std::string& applicationIdentifier() const { return m_applicationIdentifier; }
    const std::string& applicationVersion() const { return m_applicationVersion; }

private:
    std::string m_applicationIdentifier;
    std::string m_applicationVersion;
};

// A report may lack this part altogether, so ask QVCrashReport::hasProcessInfo first. Within it
// each of the three texts can be missing independently of the others, while the two process
// numbers are always there and have no separate mark for unknown.
class QVCrashReportProcessInfo {
public:
    QVCrashReportProcessInfo(std::optional<std::string> processName, uint32_t processID,
        std::optional<std::string> processPath, std::optional<std::string> parentProcessName, uint32_t parentProcessID)
        : m_processName(std::move(processName))
        , m_processID(processID)
        , m_processPath(std::move(processPath))
        , m_parentProcessName(std::move(parentProcessName))
        , m_parentProcessID(parentProcessID)
    {
    }
    const std::optional<std::string>& processName() const { return m_processName; }
    uint32_t processID() const { return m_processID; }
    const std::optional<std::string>& processPath() const { return m_processPath; }
    const std::optional<std::string>& parentProcessName() const { return m_parentProcessName; }
    uint32_t parentProcessID() const { return m_parentProcessID; }

private:
    std::optional<std::string> m_processName;
    uint32_t m_processID;
    std::optional<std::string> m_processPath;
    std::optional<std::string> m_parentProcessName;
    uint32_t m_parentProcessID;
};

// A frame is one address, with no symbol or module name. QVCrashReport::imageForAddress finds the
// image that holds it, and subtracting that image's base gives the offset inside: 0x1234 in an
// image based at 0x1000 is offset 0x234.
class QVCrashReportStackFrameInfo {
public:
    explicit QVCrashReportStackFrameInfo(uint64_t instructionPointer)
        : m_instructionPointer(instructionPointer)
    {
    }
    uint64_t instructionPointer() const { return m_instructionPointer; }

private:
    uint64_t m_instructionPointer;
};

// The name is kept as the text found in the log, so this class fixes no set of registers and needs
// no change for another architecture. The value has 64 bits whatever the register's own width.
class QVCrashReportRegisterInfo {
public:
    QVCrashReportRegisterInfo(std::string name, uint64_t value)
        : m_registerName(std::move(name))
        , m_registerValue(value)
    {
    }
    const std::string& registerName() const { return m_registerName; }
    uint64_t registerValue() const { return m_registerValue; }

private:
    std::string m_registerName;
    uint64_t m_registerValue;
};

// Both lists may be empty, since the decoder asks for at least one thread but not for frames or
// registers within it. Both keep the order they have in the log.
class QVCrashReportThreadInfo {
public:
    QVCrashReportThreadInfo(uint32_t threadNumber, std::vector<QVCrashReportStackFrameInfo> stackFrames, bool crashed,
        std::vector<QVCrashReportRegisterInfo> registers, std::optional<std::string> threadName = std::nullopt)
        : m_threadNumber(threadNumber)
        , m_stackFrames(std::move(stackFrames))
        , m_crashed(crashed)
        , m_registers(std::move(registers))
        , m_threadName(std::move(threadName))
    {
    }
    // The number stored in the log, which the decoder does not compare with the thread's place in
    // QVCrashReport::threads(). Look a thread up by comparing this value, not by using it as an
    // index.
    uint32_t threadNumber() const { return m_threadNumber; }
    const std::vector<QVCrashReportStackFrameInfo>& stackFrames() const { return m_stackFrames; }
    // Taken from the log as it stands. The decoder does not insist on exactly one crashed thread,
    // so a search for it has to cope with finding none.
    bool crashed() const { return m_crashed; }
    const std::vector<QVCrashReportRegisterInfo>& registers() const { return m_registers; }
    // The name the program started the thread with; none for a thread it did not start (the main thread, a
    // library's) and in logs written before threads were named.
    const std::optional<std::string>& threadName() const { return m_threadName; }

private:
    uint32_t m_threadNumber;
    std::vector<QVCrashReportStackFrameInfo> m_stackFrames;
    bool m_crashed;
    std::vector<QVCrashReportRegisterInfo> m_registers;
    std::optional<std::string> m_threadName;
};

// Describes the address range that imageForAddress searches: the base belongs to it, base plus
// size does not, and an image of size 0 holds no address.
class QVCrashReportBinaryImageInfo {
public:
    // `uuid`: 32 lower-case hexadecimal digits, when the image has one.
    QVCrashReportBinaryImageInfo(uint64_t baseAddress, uint64_t size, std::string name, std::optional<std::string> uuid)
        : m_baseAddress(baseAddress)
        , m_imageSize(size)
        , m_imageName(std::move(name))
        , m_imageUUID(std::move(uuid))
    {
    }
    uint64_t imageBaseAddress() const { return m_baseAddress; }
    uint64_t imageSize() const { return m_imageSize; }
    const std::string& imageName() const { return m_imageName; }
    // Answers the same as testing imageUUID() itself; one of the two is needed before the text is
    // dereferenced.
    bool hasImageUUID() const { return m_imageUUID.has_value(); }
    const std::optional<std::string>& imageUUID() const { return m_imageUUID; }

private:
    uint64_t m_baseAddress;
    uint64_t m_imageSize;
    std::string m_imageName;
    std::optional<std::string> m_imageUUID;
};

// Present in a report only when the log has an exception section, and then with both texts, though
// either may be empty. The signal part is there in both cases.
class QVCrashReportExceptionInfo {
public:
    QVCrashReportExceptionInfo(std::string name, std::string reason)
        : m_name(std::move(name))
        , m_reason(std::move(reason))
    {
    }
    const std::string& exceptionName() const { return m_name; }
    const std::string& exceptionReason() const { return m_reason; }

private:
    std::string m_name;
    std::string m_reason;
};

// Required in every report. Name and code are kept as text, so a reader needs no table of signal
// numbers for the system the log came from.
class QVCrashReportSignalInfo {
public:
    QVCrashReportSignalInfo(std::string name, std::string code, uint64_t address)
        : m_name(std::move(name))
        , m_code(std::move(code))
        , m_address(address)
    {
    }
    const std::string& name() const { return m_name; }
    const std::string& code() const { return m_code; }
    // An address of 0 is passed on like any other value; it is not turned into a missing one as a
    // timestamp of 0 is.
    uint64_t address() const { return m_address; }

private:
    std::string m_name;
    std::string m_code;
    uint64_t m_address;
};

} // namespace lumentra
