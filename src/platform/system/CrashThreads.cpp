/*
 * Lists the process's threads and holds chosen ones still while their registers are copied.
 * suspendAll fills a slot per thread in the one shared batch and sends each a signal; the handler,
 * running on the signalled thread, copies its registers into its slot, counts itself as an answer
 * and sleeps on a futex until resumeAll releases the batch. prepare must have installed the
 * handler first, and resumeAll must follow suspendAll, or the stopped threads stay in their
 * handlers.
 */
#include "system/CrashThreads.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

namespace lumentra::sys {

namespace {

// The record layout of the getdents64 system call, which is called directly because opendir
// allocates.
struct LinuxDirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[];
};

// One batch at a time. Each asked thread has a slot; the thread claims its own (asked → claimed) before copying its
// registers, so that an asker who gave up on it (asked → cancelled) and a thread answering late cannot both go ahead.
enum SlotState : int { Asked = 0, Claimed = 1, Copied = 2, Cancelled = 3 };

struct SuspendSlot {
    std::atomic<int> tid { 0 };
    std::atomic<int> state { Cancelled };
    CrashRegisters registers;
};

struct SuspendBatch {
    std::atomic<int> count { 0 };
    std::atomic<int> generation { 0 };
    std::atomic<int> answers { 0 }; // futex word: slots copied in this batch
    std::atomic<int> released { 0 }; // futex word: every batch up to this one may go on
    SuspendSlot slots[kMaxSuspendedThreads];
};

SuspendBatch g_batch;
std::atomic<bool> g_prepared { false };

// The kernel's futex word is a plain 32-bit int, so the cast in futex() needs an atomic with
// nothing beside its value.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

long futex(std::atomic<int>* word, int op, int value, const timespec* timeout)
{
    return ::syscall(SYS_futex, reinterpret_cast<int*>(word), op | FUTEX_PRIVATE_FLAG, value, timeout, nullptr, 0);
}

// The signal handler. A thread that finds no slot still asking for it returns at once and runs on,
// as when its answer comes after the asker cancelled it.
void answerSuspend(int, siginfo_t*, void* ucontext)
{
    const int savedErrno = errno;
    const int self = int(::gettid());
    const int count = g_batch.count.load();
    for (int i = 0; i < count; ++i) {
        SuspendSlot& slot = g_batch.slots[i];
        int expected = Asked;
        if (slot.tid.load() != self || !slot.state.compare_exchange_strong(expected, Claimed)) continue;
        // Read after the claim: the asker now waits for Copied, so no later batch can have raised
        // the number yet.
        const int generation = g_batch.generation.load();
        slot.registers = CrashRegisters::fromContext(ucontext);
        // Stored after the registers, so whoever sees Copied reads a complete set.
        slot.state.store(Copied);
        g_batch.answers.fetch_add(1);
        futex(&g_batch.answers, FUTEX_WAKE, 1, nullptr);
        // A wake-up alone proves nothing, so the number is checked again: a thread of batch 3
        // sleeps on while released is 2 and leaves once it is 3.
        for (int seen = g_batch.released.load(); seen < generation; seen = g_batch.released.load())
            futex(&g_batch.released, FUTEX_WAIT, seen, nullptr);
        break;
    }
    // The interrupted code may be about to read errno, which the futex calls can change.
    errno = savedErrno;
}

// Accepts digits only, which leaves out the directory's "." and ".." entries.
bool parseTid(const char* name, pid_t* tid)
{
    if (*name < '0' || *name > '9') return false;
    long value = 0;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9' || value > INT_MAX / 10) return false;
        value = value * 10 + (*name - '0');
    }
    *tid = pid_t(value);
    return true;
}

} // namespace

// Answers how many ids were stored, the calling thread's among them if there is room, or -1 when
// the directory cannot be opened or read. Ids beyond the capacity are dropped without notice.
int listCrashThreads(pid_t* tids, int capacity)
{
    const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    alignas(8) char buffer[2048];
    int count = 0;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return -1;
        }
        if (got == 0) break;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            pid_t tid = 0;
            if (parseTid(entry->name, &tid) && count < capacity) tids[count++] = tid;
            offset += entry->reclen;
        }
    }
    ::close(fd);
    return count;
}

int64_t crashClockNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int ThreadSuspender::signalNumber()
{
    // SIGRTMIN itself and the two below it are glibc's; the top of the range is the least likely to be taken.
    return SIGRTMAX - 2;
}

bool ThreadSuspender::prepare()
{
    if (g_prepared.load()) return true;
    struct sigaction action { };
    action.sa_sigaction = answerSuspend;
    // SA_RESTART lets many interrupted system calls carry on after the stop; SA_ONSTACK uses a
    // thread's alternate stack where it has one.
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (::sigaction(signalNumber(), &action, nullptr) != 0) return false;
    g_prepared.store(true);
    return true;
}

// Results are parallel to `tids`: registers[i] is written only where stopped[i] is true. The
// calling thread must not be listed, as it would sleep in its own handler before it could reach
// resumeAll.
int ThreadSuspender::suspendAll(
    const pid_t* tids, int count, int64_t quietNanoseconds, int64_t deadline, CrashRegisters* registers, bool* stopped)
{
    if (count > kMaxSuspendedThreads) count = kMaxSuspendedThreads;
    for (int i = 0; i < count; ++i) stopped[i] = false;
    // Unhandled, the reserved signal would end the process.
    if (!g_prepared.load() || count <= 0) return 0;

    // With the count at 0, a handler starting now looks at no slot while they are refilled; the
    // count is published last.
    g_batch.count.store(0);
    g_batch.generation.fetch_add(1);
    g_batch.answers.store(0);
    for (int i = 0; i < count; ++i) {
        g_batch.slots[i].tid.store(tids[i]);
        g_batch.slots[i].state.store(Asked);
    }
    g_batch.count.store(count);
    int asked = 0;
    for (int i = 0; i < count; ++i) {
        // A thread that has already ended makes tgkill fail; it is not waited for.
        if (::syscall(SYS_tgkill, ::getpid(), tids[i], signalNumber()) == 0)
            ++asked;
        else
            g_batch.slots[i].state.store(Cancelled);
    }

    int64_t lastAnswer = crashClockNanoseconds();
    // Ends when all asked have answered, at the deadline, or after a quiet spell. With 50 ms of
    // quiet and a deadline at 200 ms, answers at 10 and 30 ms end the wait at 80 ms.
    for (int answered = g_batch.answers.load(); answered < asked; answered = g_batch.answers.load()) {
        const int64_t now = crashClockNanoseconds();
        const int64_t until = lastAnswer + quietNanoseconds < deadline ? lastAnswer + quietNanoseconds : deadline;
        if (now >= until) break;
        const int64_t left = until - now;
        const timespec timeout { time_t(left / 1000000000), long(left % 1000000000) };
        futex(&g_batch.answers, FUTEX_WAIT, answered, &timeout);
        if (g_batch.answers.load() != answered) lastAnswer = crashClockNanoseconds();
    }

    int stoppedCount = 0;
    for (int i = 0; i < count; ++i) {
        SuspendSlot& slot = g_batch.slots[i];
        int expected = Asked;
        // A failed exchange leaves the slot's real state in `expected`; Cancelled there means the
        // signal was never sent.
        if (slot.state.compare_exchange_strong(expected, Cancelled) || expected == Cancelled) continue;
        // Claimed: its copy is under way, on a thread that is already running its handler.
        while (slot.state.load() != Copied) { }
        registers[i] = slot.registers;
        stopped[i] = true;
        ++stoppedCount;
    }
    return stoppedCount;
}

void ThreadSuspender::resumeAll()
{
    // Stored before the wake, so a thread just about to sleep finds the value changed and its
    // FUTEX_WAIT returns at once.
    g_batch.released.store(g_batch.generation.load());
    futex(&g_batch.released, FUTEX_WAKE, INT_MAX, nullptr);
}

} // namespace lumentra::sys
