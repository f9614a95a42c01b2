#include "telemetry/crash/QVCrashFrameCursor.h"

#include "system/CrashMemory.h"

namespace lumentra {

namespace {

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

// A frame record at `fp`: its return address is code, and the record it links to is either the last (0) or lies
// above it and returns into code too.
bool isFrameRecord(uint64_t fp)
{
    uint64_t record[2];
    if (!sys::readMemory(fp, record, sizeof record) || record[0] <= fp || record[0] - fp > kMaxFrameSpan
        || !isCode(record[1]))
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

} // namespace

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
    return QVCRASH_CURSOR_ESUCCESS;
}

qvcrash_cursor_result qvcrash_frame_cursor_next(qvcrash_frame_cursor* cursor)
{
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
    if (cursor->frame.fp == 0 && cursor->frame.pc == 0) {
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
