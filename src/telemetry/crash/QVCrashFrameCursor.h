#pragma once
// Walks a thread's call stack. The crashed thread's stack is unwound with the unwind tables (.eh_frame) from inside
// its signal handler, so that optimised code and the C library, which keep no frame pointers, yield every frame a
// debugger shows; those frames are taken once, then stepped through. Another thread's stack, known only by its
// saved registers, is walked through its frame pointers (rbp): each frame record holds the caller's frame pointer
// and the return address. Every read of a frame record is checked, so a corrupt chain ends the walk instead of
// faulting.
//
// The unwinder may wait on a lock: once a library registers unwind tables of its own (__register_frame, as a JIT
// does), every lookup takes the lock that guards them, and a crash inside such a lookup leaves it held by the very
// thread whose stack is to be walked. The unwinder's walk is therefore bounded in time: when it has not finished by
// then, the frames it found are kept and the walk goes on through the frame records from where it stood.
#include <cstdint>

#include "system/CrashImages.h"
#include "system/CrashRegisters.h"

namespace lumentra {

enum qvcrash_cursor_result : int {
    QVCRASH_CURSOR_ESUCCESS = 0,
    QVCRASH_CURSOR_EUNKNOWN = 1,
    QVCRASH_CURSOR_ENOFRAME = 2,
    QVCRASH_CURSOR_EBADFRAME = 3,
    QVCRASH_CURSOR_ENOTSUP = 4,
    QVCRASH_CURSOR_EINVAL = 5,
    QVCRASH_CURSOR_EINTERNAL = 6,
    QVCRASH_CURSOR_EBADREG = 7,
};

struct qvcrash_frame_cursor {
    bool first_frame;
    sys::CrashRegisters registers;
    struct {
        uint64_t fp; // the frame record's saved frame pointer
        uint64_t pc; // its saved return address
    } frame;
    // The frames taken from the unwind tables, innermost first; null when the walk follows frame records.
    const uint64_t* unwound;
    uint32_t unwound_count;
    uint32_t unwound_next; // how many of them the walk has stepped to
    // Where the frame records take over once those frames are stepped through (an unwinder's walk cut short).
    uint64_t resume_fp;
    uint64_t resume_sp;
    bool resumed; // the walk has left the unwound frames for the frame records
};

// Where the unwinder stood when its walk of the crashed thread was cut short: the last frame's rbp, and where that
// frame's own record would be (16 bytes below its canonical frame address). Both 0 when the walk was not cut short.
struct qvcrash_unwind_resume {
    uint64_t fp;
    uint64_t sp;
};

// How long the unwinder may walk the crashed thread before the walk is cut short.
inline constexpr int64_t kQVCrashUnwindBoundNanoseconds = 250'000'000;

// The images whose ranges hold code, for telling a return address from other words on a stack; the array must
// outlive the walks. Code built without frame pointers (the C library's) leaves rbp holding anything: when a
// thread stopped in such code, its first frame record is searched for on the stack above its rsp instead.
void qvcrash_frame_cursor_set_images(const sys::CrashImage* images, int count);

// Runs the unwinder once, so that what it sets up on first use (a one-time table, the dynamic linker's binding of
// its functions) is done before a crash, not in the signal handler. Not async-signal-safe; call it at install time.
void qvcrash_frame_cursor_prepare();

// From inside the handler of a signal taken on this thread whose context is `registers`: the interrupted frame's pc
// and the return addresses of its callers, outermost last, into `pcs` (at most `capacity`), found with the unwind
// tables. Answers their count; 0 when the unwinder could not reach the interrupted frame. A stack the crash left
// corrupt ends the walk where the unwinder would fault. A walk still going after kQVCrashUnwindBoundNanoseconds (it
// waits on a lock, or is slow) is cut short; `resume` then tells where the frame records take over after the frames
// found, and is zero otherwise. When no timer can be had to bound it, the unwinder is not entered at all (0 frames).
// Never blocks past its bound; async-signal-safe after qvcrash_frame_cursor_prepare; allocates nothing. The bound's
// timer signals the walking thread with SIGRTMAX - 1, whose action is taken over for the walk.
uint32_t qvcrash_unwind_interrupted_frames(
    const sys::CrashRegisters* registers, uint64_t* pcs, uint32_t capacity, qvcrash_unwind_resume* resume);

qvcrash_cursor_result qvcrash_frame_cursor_init(qvcrash_frame_cursor* cursor, const sys::CrashRegisters* registers);
// A cursor that steps through `count` frames already unwound (qvcrash_unwind_interrupted_frames), whose first is the
// context's own, then, when `resume` is given and not zero, on through the frame records from there; `pcs` must
// outlive the walk.
qvcrash_cursor_result qvcrash_frame_cursor_init_unwound(qvcrash_frame_cursor* cursor,
    const sys::CrashRegisters* registers, const uint64_t* pcs, uint32_t count,
    const qvcrash_unwind_resume* resume = nullptr);
// Steps to the next frame (the first step yields the context's own frame).
qvcrash_cursor_result qvcrash_frame_cursor_next(qvcrash_frame_cursor* cursor);
// Any register on the first frame; only the pc (RIP) on later ones.
qvcrash_cursor_result qvcrash_frame_cursor_get_reg(const qvcrash_frame_cursor* cursor, int reg, uint64_t* value);
const char* qvcrash_cursor_strerror(int result);

} // namespace lumentra
