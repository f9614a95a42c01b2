/*
 * Copies a thread's registers out of the machine context a signal handler receives, and gives
 * their names. Both go through tables indexed by CrashRegister, so a change to that enum's order
 * must be made in the two tables as well.
 */
#include "system/CrashRegisters.h"

#include <ucontext.h>

namespace lumentra::sys {

namespace {

constexpr const char* kRegisterNames[CrashRegisterCount] = { "rax", "rbx", "rcx", "rdx", "rdi", "rsi", "rbp", "rsp",
    "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "rip", "rflags" };

// Where each register sits in the kernel's general register set.
constexpr int kContextSlots[CrashRegisterCount] = { REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RDI, REG_RSI, REG_RBP,
    REG_RSP, REG_R8, REG_R9, REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP, REG_EFL };

} // namespace

CrashRegisters CrashRegisters::fromContext(const void* ucontext)
{
    CrashRegisters registers;
    const auto* context = static_cast<const ucontext_t*>(ucontext);
    // The kernel's order differs from the enum's: RAX is 0 here, but its value comes from
    // gregs[REG_RAX].
    for (int reg = 0; reg < CrashRegisterCount; ++reg)
        registers.value[reg] = uint64_t(context->uc_mcontext.gregs[kContextSlots[reg]]);
    return registers;
}

const char* crashRegisterName(int reg)
{
    return reg >= 0 && reg < CrashRegisterCount ? kRegisterNames[reg] : nullptr;
}

} // namespace lumentra::sys
