#pragma once
// Names of signals and of their codes (si_code) as this system numbers them, for crash logs. Async-signal-safe.

namespace lumentra::sys {

// "SIGSEGV" for SIGSEGV; nullptr for a number without a name here.
const char* signalName(int signo);
// "SEGV_MAPERR" for (SIGSEGV, SEGV_MAPERR); nullptr for a pair without a name here (every code that the kernel
// gives a signal sent by kill or raise, for one).
const char* signalCodeName(int signo, int code);

} // namespace lumentra::sys
