#include "telemetry/crash/QVCrashLogWriter.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/Assert.h"
#include "foundation/Thread.h"
#include "system/CrashImages.h"
#include "system/CrashThreads.h"
#include "system/DeviceFacts.h"
#include "system/SignalNames.h"
#include "telemetry/crash/QVCrashFrameCursor.h"

namespace lumentra {

namespace {

constexpr int kMaxThreads = sys::kMaxSuspendedThreads;
constexpr int kMaxImages = 2048;
// Without a size cap a frame chain is still finite: a corrupt one that keeps climbing ends here.
constexpr uint32_t kMaxFrames = 1u << 16;
constexpr int64_t kThreadAnswerNanoseconds = 50'000'000;
constexpr int64_t kAllThreadsNanoseconds = 1'000'000'000;
// Exception texts past this are cut, so that the tail of a capped log always fits.
constexpr size_t kMaxExceptionText = 8192;

// What the crash path needs room for, kept out of the signal stack.
struct Scratch {
    pid_t tids[kMaxThreads];
    pid_t others[kMaxThreads];
    sys::CrashRegisters registers[kMaxThreads];
    bool stopped[kMaxThreads];
    sys::CrashImage images[kMaxImages];
    char imageNames[64 * 1024];
    uint64_t crashedFrames[kMaxFrames];
};
Scratch g_scratch;

struct ThreadPlan {
    uint32_t index = 0;
    bool crashed = false;
    sys::CrashRegisters registers;
    uint32_t frames = 0; // at most this many are written
    // The crashed thread's frames from the unwind tables; none when its walk follows frame records.
    const uint64_t* unwound = nullptr;
    uint32_t unwoundCount = 0;
    qvcrash_unwind_resume resume {}; // where the frame records take over when the unwinder was cut short
    // The name the program started the thread with; empty for one it did not start.
    char name[fnd::Thread::kMaxRecordedName + 1] = {};
};

// The plan's name from the table Thread keeps for this (no allocation, no lock).
void nameThread(ThreadPlan* plan, pid_t id)
{
    if (!fnd::Thread::liveThreadName(id, plan->name, sizeof plan->name)) plan->name[0] = '\0';
}

void initCursor(qvcrash_frame_cursor* cursor, const ThreadPlan& plan)
{
    if (plan.unwoundCount > 0)
        qvcrash_frame_cursor_init_unwound(cursor, &plan.registers, plan.unwound, plan.unwoundCount, &plan.resume);
    else
        qvcrash_frame_cursor_init(cursor, &plan.registers);
}

size_t encode(qvcrash_buffered_output* out, uint32_t field, int type, const void* value)
{
    return qvcrash_field_encode(out, field, type, value);
}

// A nested message: its length from a counting pass, then the tag, the length and the message itself.
template <typename Section> size_t writeNested(qvcrash_buffered_output* out, uint32_t field, Section section)
{
    const size_t length = section(nullptr);
    const size_t head = encode(out, field, QVCRASH_TYPE_MESSAGE, &length);
    if (out) section(out);
    return head + length;
}

size_t entrySize(uint32_t field, size_t length)
{
    return encode(nullptr, field, QVCRASH_TYPE_MESSAGE, &length) + length;
}

uint64_t roomLeft(uint64_t cap, uint64_t used)
{
    return used >= cap ? 0 : cap - used;
}

char* copyText(const char* text, size_t maxLength = SIZE_MAX)
{
    size_t length = std::strlen(text);
    if (length > maxLength) {
        length = maxLength;
        // Never cut inside a UTF-8 sequence.
        while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80) --length;
    }
    char* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* commandName(pid_t pid, const char* failure)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/comm";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char name[64] = {};
    ssize_t got = -1;
    if (fd >= 0) {
        got = ::read(fd, name, sizeof name - 1);
        ::close(fd);
    }
    if (got <= 0) {
        qvcrash_log(failure, strerrordesc_np(got < 0 ? errno : EIO));
        return nullptr;
    }
    if (name[got - 1] == '\n') name[got - 1] = '\0';
    return copyText(name);
}

// "#-6": a number without a name.
const char* numbered(char* buffer, int value)
{
    char digits[12];
    int count = 0;
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    char* at = buffer;
    *at++ = '#';
    if (value < 0) *at++ = '-';
    while (count > 0) *at++ = digits[--count];
    *at = '\0';
    return buffer;
}

size_t writeSystemInfo(qvcrash_buffered_output* out, const qvcrash_log_writer* writer, uint32_t timestamp)
{
    const int32_t os = QVCRASH_OS_LINUX;
    const int32_t architecture = QVCRASH_ARCH_X86_64;
    return encode(out, 1, QVCRASH_TYPE_ENUM, &os) + encode(out, 2, QVCRASH_TYPE_STRING, writer->system_info.version)
        + encode(out, 3, QVCRASH_TYPE_ENUM, &architecture) + encode(out, 4, QVCRASH_TYPE_UINT32, &timestamp);
}

size_t writeApplicationInfo(qvcrash_buffered_output* out, const qvcrash_log_writer* writer)
{
    return encode(out, 1, QVCRASH_TYPE_STRING, writer->application_info.identifier)
        + encode(out, 2, QVCRASH_TYPE_STRING, writer->application_info.version);
}

size_t writeProcessInfo(qvcrash_buffered_output* out, const qvcrash_log_writer* writer)
{
    const auto& process = writer->process_info;
    size_t size = 0;
    if (process.process_name) size += encode(out, 1, QVCRASH_TYPE_STRING, process.process_name);
    size += encode(out, 2, QVCRASH_TYPE_UINT32, &process.process_id);
    if (process.process_path) size += encode(out, 3, QVCRASH_TYPE_STRING, process.process_path);
    if (process.parent_process_name) size += encode(out, 4, QVCRASH_TYPE_STRING, process.parent_process_name);
    size += encode(out, 5, QVCRASH_TYPE_UINT32, &process.parent_process_id);
    return size;
}

size_t writeFrame(qvcrash_buffered_output* out, uint64_t pc)
{
    return writeNested(out, 2, [&](qvcrash_buffered_output* o) { return encode(o, 3, QVCRASH_TYPE_UINT64, &pc); });
}

size_t writeRegisters(qvcrash_buffered_output* out, const sys::CrashRegisters& registers)
{
    size_t size = 0;
    for (int reg = 0; reg < sys::CrashRegisterCount; ++reg) {
        const char* name = sys::crashRegisterName(reg);
        const uint64_t value = registers.value[reg];
        size += writeNested(out, 4, [&](qvcrash_buffered_output* o) {
            return encode(o, 1, QVCRASH_TYPE_STRING, name) + encode(o, 2, QVCRASH_TYPE_UINT64, &value);
        });
    }
    return size;
}

// The thread message: number, frames (innermost first, at most plan.frames), crashed, the crashed thread's
// registers, and last the thread's name when the program started it (a field that readers which do not know it
// skip). Diagnostics only on the pass that writes.
size_t writeThread(qvcrash_buffered_output* out, const ThreadPlan& plan)
{
    size_t size = encode(out, 1, QVCRASH_TYPE_UINT32, &plan.index);
    qvcrash_frame_cursor cursor;
    initCursor(&cursor, plan);
    for (uint32_t written = 0; written < plan.frames; ++written) {
        const qvcrash_cursor_result step = qvcrash_frame_cursor_next(&cursor);
        if (step != QVCRASH_CURSOR_ESUCCESS) {
            if (out && step != QVCRASH_CURSOR_ENOFRAME)
                qvcrash_log("[QVCrashReport] Terminated stack walking early: %s\n", qvcrash_cursor_strerror(step));
            break;
        }
        uint64_t pc = 0;
        const qvcrash_cursor_result read = qvcrash_frame_cursor_get_reg(&cursor, sys::RIP, &pc);
        if (out && read != QVCRASH_CURSOR_ESUCCESS)
            qvcrash_log("[QVCrashReport] Could not retrieve frame PC register: %s\n", qvcrash_cursor_strerror(read));
        size += writeFrame(out, pc);
    }
    size += encode(out, 3, QVCRASH_TYPE_BOOL, &plan.crashed);
    if (plan.crashed) size += writeRegisters(out, plan.registers);
    if (plan.name[0]) size += encode(out, 5, QVCRASH_TYPE_STRING, plan.name);
    return size;
}

// How many frames of the thread fit an entry of at most `room` bytes; -1 when not even its entry without frames
// does. Walks the same frames that writeThread will.
int64_t framesThatFit(ThreadPlan plan, uint64_t room)
{
    plan.frames = 0;
    size_t length = writeThread(nullptr, plan);
    if (entrySize(3, length) > room) return -1;
    qvcrash_frame_cursor cursor;
    initCursor(&cursor, plan);
    int64_t count = 0;
    while (count < kMaxFrames && qvcrash_frame_cursor_next(&cursor) == QVCRASH_CURSOR_ESUCCESS) {
        uint64_t pc = 0;
        qvcrash_frame_cursor_get_reg(&cursor, sys::RIP, &pc);
        const size_t frame = writeFrame(nullptr, pc);
        if (entrySize(3, length + frame) > room) break;
        length += frame;
        ++count;
    }
    return count;
}

size_t writeImage(qvcrash_buffered_output* out, const sys::CrashImage& image)
{
    size_t size = encode(out, 2, QVCRASH_TYPE_UINT64, &image.size) + encode(out, 1, QVCRASH_TYPE_UINT64, &image.base)
        + encode(out, 3, QVCRASH_TYPE_STRING, image.name);
    if (image.hasUuid) {
        const qvcrash_bytes uuid { sizeof image.uuid, image.uuid };
        size += encode(out, 4, QVCRASH_TYPE_BYTES, &uuid);
    }
    return size;
}

size_t writeException(qvcrash_buffered_output* out, const qvcrash_log_writer* writer)
{
    if (!writer->uncaught_exception.has_exception)
        fnd::handleFailureInFunction(__func__, __FILE__, __LINE__, "writer->uncaught_exception.has_exception");
    return encode(out, 1, QVCRASH_TYPE_STRING, writer->uncaught_exception.name)
        + encode(out, 2, QVCRASH_TYPE_STRING, writer->uncaught_exception.reason);
}

struct SignalNames {
    const char* name;
    const char* code;
    uint64_t address;
    char nameBuffer[16];
    char codeBuffer[16];
};

void nameSignal(SignalNames* names, const siginfo_t* info)
{
    names->name = sys::signalName(info->si_signo);
    if (!names->name) {
        qvcrash_log("[QVCrashReport] Warning -- unhandled signal number (signo=%d). This is a bug.\n", info->si_signo);
        names->name = numbered(names->nameBuffer, info->si_signo);
    }
    names->code = sys::signalCodeName(info->si_signo, info->si_code);
    if (!names->code) {
        qvcrash_log("[QVCrashReport] Warning -- unhandled signal sicode (signo=%d, code=%d). This is a bug.\n",
            info->si_signo, info->si_code);
        names->code = numbered(names->codeBuffer, info->si_code);
    }
    // Only a fault the kernel raised has an address; for a signal sent by kill or raise the same bytes hold the
    // sender's process and user ids.
    names->address = info->si_code > 0 ? uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)) : 0;
}

size_t writeSignal(qvcrash_buffered_output* out, const SignalNames& names)
{
    return encode(out, 1, QVCRASH_TYPE_STRING, names.name) + encode(out, 2, QVCRASH_TYPE_STRING, names.code)
        + encode(out, 3, QVCRASH_TYPE_UINT64, &names.address);
}

} // namespace

int qvcrash_log_writer_init(qvcrash_log_writer* writer, const char* identifier, const char* version)
{
    std::memset(writer, 0, sizeof *writer);
    writer->application_info.identifier = copyText(identifier);
    writer->application_info.version = copyText(version);

    writer->process_info.process_id = uint32_t(::getpid());
    writer->process_info.process_name
        = commandName(::getpid(), "[QVCrashReport] Could not retreive process name: %s\n");
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        writer->process_info.process_path = copyText(path);
    }
    writer->process_info.parent_process_id = uint32_t(::getppid());
    writer->process_info.parent_process_name
        = commandName(::getppid(), "[QVCrashReport] Could not retreive parent process name: %s\n");

    writer->system_info.version = copyText(sys::systemVersion().c_str());
    return 0;
}

void qvcrash_log_writer_set_exception(qvcrash_log_writer* writer, const char* name, const char* reason)
{
    if (writer->uncaught_exception.has_exception)
        fnd::handleFailureInFunction(__func__, __FILE__, __LINE__, "writer->uncaught_exception.has_exception == false");
    writer->uncaught_exception.name = copyText(name, kMaxExceptionText);
    writer->uncaught_exception.reason = copyText(reason, kMaxExceptionText);
    writer->uncaught_exception.has_exception = true;
}

int qvcrash_log_writer_close(qvcrash_log_writer*)
{
    return 0;
}

void qvcrash_log_writer_free(qvcrash_log_writer* writer)
{
    for (char* text : { writer->system_info.version, writer->application_info.identifier,
             writer->application_info.version, writer->process_info.process_name, writer->process_info.process_path,
             writer->process_info.parent_process_name, writer->uncaught_exception.name,
             writer->uncaught_exception.reason })
        std::free(text);
    std::memset(writer, 0, sizeof *writer);
}

int qvcrash_writer_write_report(
    qvcrash_log_writer* writer, qvcrash_buffered_output* out, const siginfo_t* info, const void* ucontext)
{
    qvcrash_buffered_output_write(out, kQVCrashMagic, sizeof kQVCrashMagic);
    qvcrash_buffered_output_write(out, &kQVCrashVersion, 1);

    timespec now {};
    uint32_t timestamp = 0;
    if (::clock_gettime(CLOCK_REALTIME, &now) == 0)
        timestamp = uint32_t(now.tv_sec);
    else
        qvcrash_log("[QVCrashReport] Failed to fetch timestamp: %s\n", strerrordesc_np(errno));

    writeNested(out, 1, [&](qvcrash_buffered_output* o) { return writeSystemInfo(o, writer, timestamp); });
    writeNested(out, 2, [&](qvcrash_buffered_output* o) { return writeApplicationInfo(o, writer); });
    writeNested(out, 7, [&](qvcrash_buffered_output* o) { return writeProcessInfo(o, writer); });

    const uint64_t cap = out->limit ? out->limit : UINT64_MAX;
    SignalNames signal;
    nameSignal(&signal, info);
    const bool hasException = writer->uncaught_exception.has_exception;
    uint64_t tail = entrySize(6, writeSignal(nullptr, signal))
        + (hasException ? entrySize(5, writeException(nullptr, writer)) : 0);

    // The crashed thread is unwound first, while the others still run: nothing it needs can then be held by a
    // thread that is stopped. What the crashed thread itself holds (the unwinder's lock, when it crashed in the
    // unwinder) only cuts the walk short at its bound. Without unwind tables to reach the interrupted frame it is
    // walked by frame records.
    ThreadPlan crashed;
    crashed.crashed = true;
    crashed.registers = sys::CrashRegisters::fromContext(ucontext);
    crashed.unwound = g_scratch.crashedFrames;
    crashed.unwoundCount
        = qvcrash_unwind_interrupted_frames(&crashed.registers, g_scratch.crashedFrames, kMaxFrames, &crashed.resume);

    const int threadCount = sys::listCrashThreads(g_scratch.tids, kMaxThreads);
    if (threadCount < 0) qvcrash_log("[QVCrashReport] Fetching thread list failed\n");
    const pid_t self = ::gettid();
    int crashedAt = -1;
    for (int i = 0; i < threadCount; ++i)
        if (g_scratch.tids[i] == self) crashedAt = i;
    // Every other thread is stopped at once, first: the log shows one moment of the process (the images too), a crash
    // costs about one thread's answer however many there are, and busy threads no longer compete with the writer.
    // They go on once the log is written.
    int otherCount = 0;
    for (int i = 0; i < threadCount; ++i)
        if (i != crashedAt) g_scratch.others[otherCount++] = g_scratch.tids[i];
    sys::ThreadSuspender::suspendAll(g_scratch.others, otherCount, kThreadAnswerNanoseconds,
        sys::crashClockNanoseconds() + kAllThreadsNanoseconds, g_scratch.registers, g_scratch.stopped);

    crashed.index = uint32_t(crashedAt);
    nameThread(&crashed, self);
    const uint64_t crashedWithoutFrames = crashedAt >= 0 ? entrySize(3, writeThread(nullptr, crashed)) : 0;

    // Images are read once, so that the pass that sizes them and the one that writes them agree even while
    // another thread loads or unloads a library.
    const int imageCount
        = sys::snapshotCrashImages(g_scratch.images, kMaxImages, g_scratch.imageNames, sizeof g_scratch.imageNames);
    qvcrash_frame_cursor_set_images(g_scratch.images, imageCount);
    int imagesKept = 0;
    for (; imagesKept < imageCount; ++imagesKept) {
        const sys::CrashImage& image = g_scratch.images[imagesKept];
        const uint64_t size = entrySize(4, writeImage(nullptr, image));
        if (out->total + tail + crashedWithoutFrames + size > cap) break;
        tail += size;
    }

    uint64_t crashedReserved = 0;
    if (crashedAt >= 0) {
        const int64_t frames = framesThatFit(crashed, roomLeft(cap, out->total + tail));
        crashed.frames = frames > 0 ? uint32_t(frames) : 0;
        crashedReserved = entrySize(3, writeThread(nullptr, crashed));
    }

    ThreadPlan other;
    const uint64_t smallestEntry = entrySize(3, writeThread(nullptr, other));
    for (int i = 0, nextSlot = 0; i < threadCount; ++i) {
        if (i == crashedAt) {
            writeNested(out, 3, [&](qvcrash_buffered_output* o) { return writeThread(o, crashed); });
            crashedReserved = 0;
            continue;
        }
        const int slot = nextSlot++;
        if (!g_scratch.stopped[slot]) {
            qvcrash_log("[QVCrashReport] Could not suspend thread %d\n", i);
            continue;
        }
        const uint64_t room = roomLeft(cap, out->total + tail + crashedReserved);
        if (room < smallestEntry) continue;
        other.index = uint32_t(i);
        other.registers = g_scratch.registers[slot];
        nameThread(&other, g_scratch.tids[i]);
        const int64_t frames = framesThatFit(other, room);
        if (frames < 0) continue;
        other.frames = uint32_t(frames);
        writeNested(out, 3, [&](qvcrash_buffered_output* o) { return writeThread(o, other); });
    }

    for (int i = 0; i < imagesKept; ++i)
        writeNested(out, 4, [&](qvcrash_buffered_output* o) { return writeImage(o, g_scratch.images[i]); });
    if (hasException) writeNested(out, 5, [&](qvcrash_buffered_output* o) { return writeException(o, writer); });
    writeNested(out, 6, [&](qvcrash_buffered_output* o) { return writeSignal(o, signal); });
    sys::ThreadSuspender::resumeAll();
    return 0;
}

} // namespace lumentra
