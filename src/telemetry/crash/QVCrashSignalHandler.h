#pragma once
// The process-wide handler of fatal signals: SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV and SIGTRAP run one
// registered callback on a 64 KiB alternate stack (so that a stack overflow is caught too), then end the process
// by the same signal.
#include <signal.h>

#include <optional>
#include <string>

#include "foundation/Error.h"

namespace lumentra {

inline constexpr const char* QVCrashReporterErrorDomain = "QVCrashReporterErrorDomain";
inline constexpr const char* QVCrashReporterException = "QVCrashReporterException";
enum QVCrashReporterError : long {
    QVCrashReporterErrorUnknown = 0,
    QVCrashReporterErrorOperatingSystem = 1,
    QVCrashReporterErrorCrashReportInvalid = 2,
};

// Runs on the faulting thread inside the signal handler: it may only do what is async-signal-safe.
using QVCrashCallback = void (*)(int signo, siginfo_t* info, void* ucontext, void* context);

class QVCrashSignalHandler {
public:
    // Created on first use, never destroyed.
    static QVCrashSignalHandler& sharedHandler();

    // Installs the alternate stack on the calling thread and the handler for every monitored signal; raises
    // fnd::Exception QVCrashReporterException when a callback was registered before.
    bool registerHandlerWithCallback(QVCrashCallback callback, void* context, fnd::Error* error);
    bool registerHandlerForSignal(int signo, fnd::Error* error);

    // An operating-system error (code 1) whose underlying error is the POSIX one of `errnoValue`.
    static void populateError(fnd::Error* error, int errnoValue, const std::string& description);
    // An error of the reporter's domain; nothing when `error` is null.
    static void populateError(
        fnd::Error* error, long code, const std::string& description, const std::optional<fnd::Error>& cause);

private:
    QVCrashSignalHandler();
    stack_t m_sigstk {};
};

extern "C" void qvcrash_signal_trampoline(int signo, siginfo_t* info, void* ucontext);

} // namespace lumentra
