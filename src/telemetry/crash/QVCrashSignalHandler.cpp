/*
 * Installs one trampoline for a fixed set of fatal signals and hands each caught signal to a
 * single callback. Registration stores the callback in g_handlerState, sets the alternate stack
 * made by the constructor, then installs the signals one by one. When a signal arrives, the
 * trampoline first puts back the default actions, then runs the callback, then raises the signal
 * again so that the process ends by it.
 */
#include "telemetry/crash/QVCrashSignalHandler.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"

namespace lumentra {

namespace {

// Used both to install the handlers and to restore the defaults, so the two sets cannot drift
// apart.
constexpr int kMonitoredSignals[] = { SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP };
constexpr size_t kAlternateStackSize = 64 * 1024;

// Reached from the signal handler, so kept outside any object.
struct HandlerState {
    bool registered = false;
    QVCrashCallback callback = nullptr;
    void* context = nullptr;
};
HandlerState g_handlerState;

} // namespace

extern "C" void qvcrash_signal_trampoline(int signo, siginfo_t* info, void* ucontext)
{
    // A fault while the log is written, and the signal raised again below, end the process.
    struct sigaction defaults { };
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int monitored : kMonitoredSignals) ::sigaction(monitored, &defaults, nullptr);
    // The handlers are already back to their defaults here, so the callback gets a single attempt.
    if (g_handlerState.callback) g_handlerState.callback(signo, info, ucontext, g_handlerState.context);
    // Blocked until the handler returns; then the default action ends the process.
    ::raise(signo);
}

QVCrashSignalHandler& QVCrashSignalHandler::sharedHandler()
{
    static QVCrashSignalHandler* handler = new QVCrashSignalHandler;
    return *handler;
}

// When the mapping fails, ss_sp stays null. The constructor reports nothing;
// registerHandlerWithCallback finds the null and fails with ENOMEM.
QVCrashSignalHandler::QVCrashSignalHandler()
{
    void* memory = ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    m_sigstk.ss_sp = memory;
    m_sigstk.ss_size = kAlternateStackSize;
    m_sigstk.ss_flags = 0;
}

bool QVCrashSignalHandler::registerHandlerWithCallback(QVCrashCallback callback, void* context, fnd::Error* error)
{
    if (g_handlerState.registered)
        throw fnd::Exception(QVCrashReporterException, "Signal handler has already been registered");
    // Filled in before a handler is installed, since the trampoline may read it right after. The
    // flag is also set before the steps that can fail, so another call after a failure raises as
    // well.
    g_handlerState.registered = true;
    g_handlerState.callback = callback;
    g_handlerState.context = context;

    if (!m_sigstk.ss_sp || ::sigaltstack(&m_sigstk, nullptr) != 0) {
        populateError(error, m_sigstk.ss_sp ? errno : ENOMEM, "Could not initialize alternative signal stack");
        return false;
    }
    for (int signo : kMonitoredSignals)
        if (!registerHandlerForSignal(signo, error)) return false;
    return true;
}

bool QVCrashSignalHandler::registerHandlerForSignal(int signo, fnd::Error* error)
{
    struct sigaction action { };
    action.sa_sigaction = qvcrash_signal_trampoline;
    // SA_SIGINFO selects the form with three arguments, which brings the fault address and the
    // context; SA_ONSTACK moves the handler to the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (::sigaction(signo, &action, nullptr) == 0) return true;
    // Kept at once, because the calls below may change errno.
    const int saved = errno;
    if (error) {
        fnd::Value userInfo = fnd::Value::dictionary();
        userInfo.set(fnd::NSLocalizedDescriptionKey, fnd::Value(std::string(strerrordesc_np(saved))));
        *error = fnd::Error(fnd::NSPOSIXErrorDomain, saved, userInfo);
    }
    fnd::logf(
        fnd::LogLevel::Error, "Signal registration for %s failed: %s", sigdescr_np(signo), strerrordesc_np(saved));
    return false;
}

// Nests two errors: the POSIX one with the system's text for errnoValue becomes the cause of the
// reporter's own, which carries the given description.
void QVCrashSignalHandler::populateError(fnd::Error* error, int errnoValue, const std::string& description)
{
    fnd::Value userInfo = fnd::Value::dictionary();
    userInfo.set(fnd::NSLocalizedDescriptionKey, fnd::Value(std::string(strerrordesc_np(errnoValue))));
    populateError(error, QVCrashReporterErrorOperatingSystem, description,
        fnd::Error(fnd::NSPOSIXErrorDomain, errnoValue, userInfo));
}

void QVCrashSignalHandler::populateError(
    fnd::Error* error, long code, const std::string& description, const std::optional<fnd::Error>& cause)
{
    if (!error) return;
    fnd::Value userInfo = fnd::Value::dictionary();
    userInfo.set(fnd::NSLocalizedDescriptionKey, fnd::Value(description));
    if (cause) userInfo.set(fnd::NSUnderlyingErrorKey, cause->toValue());
    *error = fnd::Error(QVCrashReporterErrorDomain, code, userInfo);
}

} // namespace lumentra
