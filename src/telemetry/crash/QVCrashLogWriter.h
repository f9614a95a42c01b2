#pragma once
// The crash log "live_report.qvcrash": the bytes "qvcrash", the version byte 1, then one qvcrash.CrashReport
// protocol-buffer message (qvcrash.proto), written by the dying process from its signal handler.
//
// The writer record is filled when the reporter is enabled (it may allocate then); writing the report allocates
// nothing, takes no lock and reads only the record, the signal's context and this process's memory.
#include <signal.h>

#include <cstdint>

#include "telemetry/crash/QVCrashOutput.h"

namespace lumentra {

inline constexpr char kQVCrashMagic[7] = { 'q', 'v', 'c', 'r', 'a', 's', 'h' };
inline constexpr uint8_t kQVCrashVersion = 1;

// Values of qvcrash.OperatingSystem and qvcrash.Architecture.
enum : int32_t {
    QVCRASH_OS_MAC_OS_X = 0,
    QVCRASH_OS_IPHONE_OS = 1,
    QVCRASH_OS_IPHONE_SIMULATOR = 2,
    QVCRASH_OS_LINUX = 3
};
enum : int32_t {
    QVCRASH_ARCH_X86_32 = 0,
    QVCRASH_ARCH_X86_64 = 1,
    QVCRASH_ARCH_ARM = 2,
    QVCRASH_ARCH_PPC = 3,
    QVCRASH_ARCH_PPC64 = 4
};

struct qvcrash_log_writer {
    struct {
        char* version;
    } system_info;
    struct {
        char* identifier;
        char* version;
    } application_info;
    struct {
        char* process_name; // null when unknown
        uint32_t process_id;
        char* process_path; // null when unknown
        char* parent_process_name; // null when unknown
        uint32_t parent_process_id;
    } process_info;
    struct {
        bool has_exception;
        char* name;
        char* reason;
    } uncaught_exception;
};

// Fills the record: identifier and version, this process and its parent, the system's version.
int qvcrash_log_writer_init(qvcrash_log_writer* writer, const char* identifier, const char* version);
// Records the uncaught exception that is about to end the process; a second one is a programming error. A very
// long name or reason is cut, so that the log's size cap keeps room for the rest.
void qvcrash_log_writer_set_exception(qvcrash_log_writer* writer, const char* name, const char* reason);
// No effect (the record stays for the process's end, when it is read).
int qvcrash_log_writer_close(qvcrash_log_writer* writer);
// Frees a record that no crash will read. Not for the crash path.
void qvcrash_log_writer_free(qvcrash_log_writer* writer);

// Writes the whole log into `output` for the signal described by `info` and `ucontext` (the handler's arguments),
// on the thread that received it. With an output limit the log is laid out to fit it: the signal, the exception,
// the crashed thread's entry and the images are sized first, other threads after; a thread's frames are cut where
// more would not fit and a thread with no room at all is left out. Answers 0.
int qvcrash_writer_write_report(
    qvcrash_log_writer* writer, qvcrash_buffered_output* output, const siginfo_t* info, const void* ucontext);

} // namespace lumentra
