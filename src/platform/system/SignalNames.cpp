/*
 * Translates signal numbers and codes to their symbolic names by scanning two constant tables. The
 * tables are built at compile time and the lookups neither allocate nor lock, which is what lets a
 * signal handler call them. The strings returned are literals, so nobody frees them.
 */
#include "system/SignalNames.h"

#include <signal.h>

namespace lumentra::sys {

namespace {

struct Named {
    int number;
    const char* name;
};

// The # operator takes the argument's text before macro expansion, so SIGHUP gives its number in
// one field and "SIGHUP" in the other. Passing the symbol through another macro first would expand
// it and lose the name.
#define NAMED(symbol)                                                                                                  \
    {                                                                                                                  \
        symbol, #symbol                                                                                                \
    }

constexpr Named kSignals[] = { NAMED(SIGHUP), NAMED(SIGINT), NAMED(SIGQUIT), NAMED(SIGILL), NAMED(SIGTRAP),
    NAMED(SIGABRT), NAMED(SIGBUS), NAMED(SIGFPE), NAMED(SIGKILL), NAMED(SIGUSR1), NAMED(SIGSEGV), NAMED(SIGUSR2),
    NAMED(SIGPIPE), NAMED(SIGALRM), NAMED(SIGTERM), NAMED(SIGSTKFLT), NAMED(SIGCHLD), NAMED(SIGCONT), NAMED(SIGSTOP),
    NAMED(SIGTSTP), NAMED(SIGTTIN), NAMED(SIGTTOU), NAMED(SIGURG), NAMED(SIGXCPU), NAMED(SIGXFSZ), NAMED(SIGVTALRM),
    NAMED(SIGPROF), NAMED(SIGWINCH), NAMED(SIGIO), NAMED(SIGPWR), NAMED(SIGSYS) };

struct NamedCode {
    int signo;
    int code;
    const char* name;
};

#define CODE(signal, symbol)                                                                                           \
    {                                                                                                                  \
        signal, symbol, #symbol                                                                                        \
    }

// Codes are numbered separately for each signal, so the signal is part of the key: on Linux, code
// 1 is ILL_ILLOPC for SIGILL but SEGV_MAPERR for SIGSEGV.
constexpr NamedCode kCodes[] = { CODE(SIGILL, ILL_ILLOPC), CODE(SIGILL, ILL_ILLOPN), CODE(SIGILL, ILL_ILLADR),
    CODE(SIGILL, ILL_ILLTRP), CODE(SIGILL, ILL_PRVOPC), CODE(SIGILL, ILL_PRVREG), CODE(SIGILL, ILL_COPROC),
    CODE(SIGILL, ILL_BADSTK), CODE(SIGFPE, FPE_INTDIV), CODE(SIGFPE, FPE_INTOVF), CODE(SIGFPE, FPE_FLTDIV),
    CODE(SIGFPE, FPE_FLTOVF), CODE(SIGFPE, FPE_FLTUND), CODE(SIGFPE, FPE_FLTRES), CODE(SIGFPE, FPE_FLTINV),
    CODE(SIGFPE, FPE_FLTSUB), CODE(SIGSEGV, SEGV_MAPERR), CODE(SIGSEGV, SEGV_ACCERR), CODE(SIGBUS, BUS_ADRALN),
    CODE(SIGBUS, BUS_ADRERR), CODE(SIGBUS, BUS_OBJERR), CODE(SIGTRAP, TRAP_BRKPT), CODE(SIGTRAP, TRAP_TRACE) };

#undef NAMED
#undef CODE

} // namespace

// An alias comes back under the name listed in the table: SIGPOLL shares SIGIO's number on Linux,
// so it gives "SIGIO".
const char* signalName(int signo)
{
    for (const Named& entry : kSignals)
        if (entry.number == signo) return entry.name;
    return nullptr;
}

// Both fields must match: (SIGSEGV, 2) passes over the SIGILL and SIGFPE entries with code 2 and
// stops at SEGV_ACCERR.
const char* signalCodeName(int signo, int code)
{
    for (const NamedCode& entry : kCodes)
        if (entry.signo == signo && entry.code == code) return entry.name;
    return nullptr;
}

} // namespace lumentra::sys
