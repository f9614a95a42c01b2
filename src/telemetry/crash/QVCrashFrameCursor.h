#pragma once
// Walks a thread's call stack through its frame pointers (rbp): each frame record holds the caller's frame pointer
// and the return address. Every read is checked, so a corrupt chain ends the walk instead of faulting.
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
};

// The images whose ranges hold code, for telling a return address from other words on a stack; the array must
// outlive the walks. Code built without frame pointers (the C library's) leaves rbp holding anything: when a
// thread stopped in such code, its first frame record is searched for on the stack above its rsp instead.
void qvcrash_frame_cursor_set_images(const sys::CrashImage* images, int count);

qvcrash_cursor_result qvcrash_frame_cursor_init(qvcrash_frame_cursor* cursor, const sys::CrashRegisters* registers);
// Steps to the next frame (the first step yields the context's own frame).
qvcrash_cursor_result qvcrash_frame_cursor_next(qvcrash_frame_cursor* cursor);
// Any register on the first frame; only the pc (RIP) on later ones.
qvcrash_cursor_result qvcrash_frame_cursor_get_reg(const qvcrash_frame_cursor* cursor, int reg, uint64_t* value);
const char* qvcrash_cursor_strerror(int result);

} // namespace lumentra
