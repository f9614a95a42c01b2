#include "telemetry/crash/QVCrashFrameCursor.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "system/CrashMemory.h"
#include "telemetry/crash/QVCrashOutput.h"

namespace lumentra {

namespace {

constexpr int kDwarfRbp = 6;
const sys::CrashImage* g_images = nullptr;
int g_imageCount = 0;
// Frames further apart than this are taken for a corrupt chain when searching.
constexpr uint64_t kMaxFrameSpan = 1 << 20;
constexpr uint64_t kMaxStack = 64ull << 20;
constexpr uint64_t kSearchSpan = 32 * 1024;

bool isCode(uint64_t address)
{
    for (int i = 0; i < g_imageCount; ++i)
        if (address >= g_images[i].base && address - g_images[i].base < g_images[i].size) return true;
    return false;
}

// A return address follows a call: a direct one (E8 and four bytes) or an indirect one (FF with 2 in the middle
// bits of the byte after it, two to seven bytes with its operand and any prefix). Code pointers that are no return
// address (a function's start kept in a structure on the stack, a vtable's entry) mostly fail it.
bool followsCall(uint64_t address)
{
    uint8_t before[7];
    if (!sys::readMemory(address - sizeof before, before, sizeof before)) return false;
    if (before[2] == 0xE8) return true;
    for (size_t length = 2; length <= sizeof before; ++length) {
        const uint8_t* call = before + sizeof before - length;
        if (call[0] == 0xFF && ((call[1] >> 3) & 7) == 2) return true;
    }
    return false;
}

// A frame record at `fp`: its return address is code just after a call, and the record it links to is either the
// last (0) or lies above it and returns into code too.
bool isFrameRecord(uint64_t fp)
{
    uint64_t record[2];
    if (!sys::readMemory(fp, record, sizeof record) || record[0] <= fp || record[0] - fp > kMaxFrameSpan
        || !isCode(record[1]) || !followsCall(record[1]))
        return false;
    uint64_t next[2];
    if (!sys::readMemory(record[0], next, sizeof next)) return false;
    return next[0] == 0 || (next[0] > record[0] && isCode(next[1]));
}

// The first frame record above `sp`, read a page at a time; 0 when there is none near.
uint64_t searchFrameRecord(uint64_t sp)
{
    static uint64_t page[512];
    uint64_t at = sp & ~7ull;
    while (at < sp + kSearchSpan) {
        const uint64_t pageEnd = (at | 4095) + 1;
        const size_t words = size_t(pageEnd - at) / 8;
        if (!sys::readMemory(at, page, words * 8)) return 0;
        for (size_t i = 0; i < words; ++i) {
            const uint64_t slot = at + i * 8;
            if (page[i] > slot && page[i] - slot <= kMaxFrameSpan && isFrameRecord(slot)) return slot;
        }
        at = pageEnd;
    }
    return 0;
}

// The context's own rbp, trusted when it points at a record above the stack pointer that returns into code.
bool isPlausibleFramePointer(uint64_t fp, uint64_t sp)
{
    uint64_t record[2];
    return fp >= sp && fp - sp <= kMaxStack && sys::readMemory(fp, record, sizeof record)
        && (record[0] == 0 || record[0] > fp) && isCode(record[1]);
}

struct UnwindWalk {
    uint64_t interruptedPc = 0;
    uint64_t* pcs = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
    bool reached = false;
    bool finished = false; // the unwinder came to the end of the stack, or the walk to its capacity or a null pc
    // Each frame's rbp and canonical frame address, where the frame records take over when the walk is cut short
    // after it: frame i's in stands[i % 2], so that a walk cut short while the next frame is taken still finds the
    // last counted frame's whole.
    struct {
        uint64_t fp;
        uint64_t cfa;
    } stands[2] = {};
};

// The unwinder starts in the handler itself; its frames and the kernel's signal trampoline come before the frame
// the signal interrupted, the one the unwinder marks as a signal frame (its pc is exact, not a return address).
_Unwind_Reason_Code collectFrame(_Unwind_Context* context, void* argument)
{
    auto* walk = static_cast<UnwindWalk*>(argument);
    int isSignalFrame = 0;
    const uint64_t pc = _Unwind_GetIPInfo(context, &isSignalFrame);
    if (!walk->reached) {
        if (!isSignalFrame || pc != walk->interruptedPc) return _URC_NO_REASON;
        walk->reached = true;
    }
    if (pc == 0 || walk->count == walk->capacity) {
        walk->finished = true;
        return _URC_END_OF_STACK;
    }
    // The frame is counted only once all that is known of it is stored.
    walk->pcs[walk->count] = pc;
    walk->stands[walk->count % 2].fp = _Unwind_GetGR(context, kDwarfRbp);
    walk->stands[walk->count % 2].cfa = _Unwind_GetCFA(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ++walk->count;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return _URC_NO_REASON;
}

// The unwinder reads the stack unchecked: a fault in it jumps back out of the walk, and so does the bound's timer.
sigjmp_buf g_unwindFault;
UnwindWalk g_walk;
sigset_t g_maskBeforeWalk;
pid_t g_walkingThread = 0;
volatile sig_atomic_t g_walking = 0;

int boundSignal()
{
    // SIGRTMIN and the two above it are glibc's; the thread suspender of the crash path takes SIGRTMAX - 2.
    return SIGRTMAX - 1;
}

void leaveWalk(int signo)
{
    if (g_walking && ::gettid() == g_walkingThread) siglongjmp(g_unwindFault, signo);
    // The bound's timer firing just as the walk ended has nothing left to cut.
    if (signo == boundSignal()) return;
    // Another thread's fault meanwhile ends the process, as it would have without the guard: the faulting
    // instruction runs again under the default action.
    struct sigaction defaults { };
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    ::sigaction(signo, &defaults, nullptr);
}

// A one-shot timer on the monotonic clock that signals this thread alone; -1 (errno set) when none can be had.
// Straight system calls: the C library's timer_create is not async-signal-safe for every kind of timer.
int startBoundTimer(int64_t nanoseconds)
{
    sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = boundSignal();
    event._sigev_un._tid = ::gettid();
    int timer = -1;
    if (::syscall(SYS_timer_create, CLOCK_MONOTONIC, &event, &timer) != 0) return -1;
    itimerspec span {};
    span.it_value.tv_sec = time_t(nanoseconds / 1'000'000'000);
    span.it_value.tv_nsec = long(nanoseconds % 1'000'000'000);
    if (::syscall(SYS_timer_settime, timer, 0, &span, nullptr) != 0) {
        const int saved = errno;
        ::syscall(SYS_timer_delete, timer);
        errno = saved;
        return -1;
    }
    return timer;
}

} // namespace

void qvcrash_frame_cursor_prepare()
{
    // A walk of this stack that looks for a signal frame and finds none: it runs the unwinder's one-time setup of
    // its register table (under a once-lock) and has the dynamic linker bind the unwinder's functions and the lookup
    // of unwind tables they use (glibc's _dl_find_object, which takes no lock and allocates nothing).
    uint64_t none[1];
    UnwindWalk walk;
    walk.pcs = none;
    _Unwind_Backtrace(collectFrame, &walk);
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
}

uint32_t qvcrash_unwind_interrupted_frames(
    const sys::CrashRegisters* registers, uint64_t* pcs, uint32_t capacity, qvcrash_unwind_resume* resume)
{
    *resume = qvcrash_unwind_resume {};
    g_walk = UnwindWalk();
    g_walk.interruptedPc = registers->value[sys::RIP];
    g_walk.pcs = pcs;
    g_walk.capacity = capacity;
    g_walkingThread = ::gettid();

    // The crash's own signal is blocked while its handler runs; a fault in the walk must reach the guard instead of
    // ending the process.
    struct sigaction guard { };
    struct sigaction previousSegv { };
    struct sigaction previousBus { };
    struct sigaction previousBound { };
    guard.sa_handler = leaveWalk;
    guard.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&guard.sa_mask);
    sigset_t guarded;
    sigemptyset(&guarded);
    sigaddset(&guarded, SIGSEGV);
    sigaddset(&guarded, SIGBUS);
    sigaddset(&guarded, boundSignal());
    ::sigaction(SIGSEGV, &guard, &previousSegv);
    ::sigaction(SIGBUS, &guard, &previousBus);
    guard.sa_flags = SA_ONSTACK;
    ::sigaction(boundSignal(), &guard, &previousBound);
    ::pthread_sigmask(SIG_UNBLOCK, &guarded, &g_maskBeforeWalk);

    // The unwinder is entered only under the bound: without a timer to end a walk that waits on the unwinder's lock,
    // the frame records are walked instead.
    const int timer = startBoundTimer(kQVCrashUnwindBoundNanoseconds);
    int left = 0;
    if (timer < 0) {
        qvcrash_log(
            "[QVCrashReport] Could not bound the unwinder, walking frame records: %s\n", strerrordesc_np(errno));
    } else {
        g_walking = 1;
        left = sigsetjmp(g_unwindFault, 0);
        if (left == 0) {
            _Unwind_Backtrace(collectFrame, &g_walk);
            // Its end reached, a walk the timer then cuts has nothing more to find.
            g_walk.finished = true;
            std::atomic_signal_fence(std::memory_order_seq_cst);
        }
        g_walking = 0;
        ::syscall(SYS_timer_delete, timer);
    }
    ::pthread_sigmask(SIG_SETMASK, &g_maskBeforeWalk, nullptr);
    ::sigaction(SIGSEGV, &previousSegv, nullptr);
    ::sigaction(SIGBUS, &previousBus, nullptr);
    ::sigaction(boundSignal(), &previousBound, nullptr);

    if (left == boundSignal() && !g_walk.finished) {
        const uint32_t found = g_walk.reached ? g_walk.count : 0;
        qvcrash_log("[QVCrashReport] The unwinder did not finish in time (%u frames), walking frame records\n", found);
        if (found > 0 && found < capacity) {
            const auto& stand = g_walk.stands[(found - 1) % 2];
            resume->fp = stand.fp;
            // The frame's own record, when it keeps one, lies just below the return address at its CFA.
            resume->sp = stand.cfa - 16;
        }
    }
    return g_walk.reached ? g_walk.count : 0;
}

void qvcrash_frame_cursor_set_images(const sys::CrashImage* images, int count)
{
    g_images = images;
    g_imageCount = count;
}

qvcrash_cursor_result qvcrash_frame_cursor_init(qvcrash_frame_cursor* cursor, const sys::CrashRegisters* registers)
{
    if (!registers) return QVCRASH_CURSOR_EINVAL;
    cursor->first_frame = true;
    cursor->registers = *registers;
    cursor->frame.fp = 0;
    cursor->frame.pc = 0;
    cursor->unwound = nullptr;
    cursor->unwound_count = 0;
    cursor->unwound_next = 0;
    cursor->resume_fp = 0;
    cursor->resume_sp = 0;
    cursor->resumed = false;
    return QVCRASH_CURSOR_ESUCCESS;
}

qvcrash_cursor_result qvcrash_frame_cursor_init_unwound(qvcrash_frame_cursor* cursor,
    const sys::CrashRegisters* registers, const uint64_t* pcs, uint32_t count, const qvcrash_unwind_resume* resume)
{
    if (!pcs || count == 0) return QVCRASH_CURSOR_EINVAL;
    const qvcrash_cursor_result result = qvcrash_frame_cursor_init(cursor, registers);
    if (result != QVCRASH_CURSOR_ESUCCESS) return result;
    cursor->unwound = pcs;
    cursor->unwound_count = count;
    if (resume) {
        cursor->resume_fp = resume->fp;
        cursor->resume_sp = resume->sp;
    }
    return QVCRASH_CURSOR_ESUCCESS;
}

qvcrash_cursor_result qvcrash_frame_cursor_next(qvcrash_frame_cursor* cursor)
{
    if (cursor->unwound && !cursor->resumed) {
        if (cursor->unwound_next < cursor->unwound_count) {
            cursor->first_frame = false;
            cursor->frame.pc = cursor->unwound[cursor->unwound_next++];
            return QVCRASH_CURSOR_ESUCCESS;
        }
        if (cursor->resume_sp == 0) return QVCRASH_CURSOR_ENOFRAME;
        // The unwinder was cut short at its last frame: the frame records go on from that frame's own, or from the
        // first one above it when its rbp holds something else.
        cursor->resumed = true;
        uint64_t fp = cursor->resume_fp;
        if (g_imageCount > 0 && !isPlausibleFramePointer(fp, cursor->resume_sp))
            fp = searchFrameRecord(cursor->resume_sp);
        cursor->frame.fp = fp;
    }
    if (cursor->first_frame) {
        cursor->first_frame = false;
        return QVCRASH_CURSOR_ESUCCESS;
    }
    uint64_t fp = cursor->frame.fp;
    if (fp == 0 && cursor->frame.pc == 0) {
        fp = cursor->registers.value[sys::RBP];
        const uint64_t sp = cursor->registers.value[sys::RSP];
        if (g_imageCount > 0 && !isPlausibleFramePointer(fp, sp)) fp = searchFrameRecord(sp);
    }
    if (fp == 0) return QVCRASH_CURSOR_ENOFRAME;
    uint64_t record[2];
    if (!sys::readMemory(fp, record, sizeof record)) return QVCRASH_CURSOR_EBADFRAME;
    if (record[0] == 0) return QVCRASH_CURSOR_ENOFRAME;
    // The stack grows down, so each caller's record lies above its callee's; a record at or below the last one
    // would walk in a circle.
    if (record[0] <= fp) return QVCRASH_CURSOR_EBADFRAME;
    cursor->frame.fp = record[0];
    cursor->frame.pc = record[1];
    return QVCRASH_CURSOR_ESUCCESS;
}

qvcrash_cursor_result qvcrash_frame_cursor_get_reg(const qvcrash_frame_cursor* cursor, int reg, uint64_t* value)
{
    if (reg < 0 || reg >= sys::CrashRegisterCount) return QVCRASH_CURSOR_EBADREG;
    const bool onFirstFrame = cursor->unwound ? cursor->unwound_next <= 1 && !cursor->resumed
                                              : cursor->frame.fp == 0 && cursor->frame.pc == 0;
    if (onFirstFrame) {
        *value = cursor->registers.value[reg];
        return QVCRASH_CURSOR_ESUCCESS;
    }
    if (reg != sys::RIP) return QVCRASH_CURSOR_ENOTSUP;
    *value = cursor->frame.pc;
    return QVCRASH_CURSOR_ESUCCESS;
}

const char* qvcrash_cursor_strerror(int result)
{
    switch (result) {
    case QVCRASH_CURSOR_ESUCCESS:
        return "No error";
    case QVCRASH_CURSOR_EUNKNOWN:
        return "Unknown error";
    case QVCRASH_CURSOR_ENOFRAME:
        return "No frames are available";
    case QVCRASH_CURSOR_EBADFRAME:
        return "Corrupted frame";
    case QVCRASH_CURSOR_ENOTSUP:
        return "Operation not supported";
    case QVCRASH_CURSOR_EINVAL:
        return "Invalid argument";
    case QVCRASH_CURSOR_EINTERNAL:
        return "Internal error";
    case QVCRASH_CURSOR_EBADREG:
        return "Invalid register";
    }
    return "Unhandled error code";
}

} // namespace lumentra
