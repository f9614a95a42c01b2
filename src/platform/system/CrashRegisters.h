#pragma once
// The x86-64 registers a crash log keeps of a thread, taken from the machine context a signal handler receives.
#include <cstdint>

namespace lumentra::sys {

enum CrashRegister : int {
    RAX,
    RBX,
    RCX,
    RDX,
    RDI,
    RSI,
    RBP,
    RSP,
    R8,
    R9,
    R10,
    R11,
    R12,
    R13,
    R14,
    R15,
    RIP,
    RFLAGS,
    CrashRegisterCount
};

struct CrashRegisters {
    uint64_t value[CrashRegisterCount] = {};

    // From a ucontext_t (the third argument of an SA_SIGINFO handler). Async-signal-safe.
    static CrashRegisters fromContext(const void* ucontext);
};

// "rax" … "rflags"; nullptr for a number out of range.
const char* crashRegisterName(int reg);

} // namespace lumentra::sys
