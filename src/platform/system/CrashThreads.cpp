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

struct LinuxDirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[];
};

// One request at a time. `target` holds the id asked for; the answering thread swaps it for its negation, so that
// an asker who gave up (and set it to 0) and a thread answering late cannot both go ahead.
struct SuspendSlot {
    std::atomic<int> target { 0 };
    std::atomic<int> answered { 0 }; // futex word: the id that answered
    std::atomic<int> sequence { 0 }; // grows by one a request
    std::atomic<int> released { 0 }; // futex word: every request up to this one may go on
    CrashRegisters registers;
};

SuspendSlot g_slot;
std::atomic<bool> g_prepared { false };

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

long futex(std::atomic<int>* word, int op, int value, const timespec* timeout)
{
    return ::syscall(SYS_futex, reinterpret_cast<int*>(word), op | FUTEX_PRIVATE_FLAG, value, timeout, nullptr, 0);
}

void answerSuspend(int, siginfo_t*, void* ucontext)
{
    const int savedErrno = errno;
    const int self = int(::gettid());
    int expected = self;
    if (g_slot.target.compare_exchange_strong(expected, -self)) {
        const int ticket = g_slot.sequence.load();
        g_slot.registers = CrashRegisters::fromContext(ucontext);
        g_slot.answered.store(self);
        futex(&g_slot.answered, FUTEX_WAKE, INT_MAX, nullptr);
        for (int seen = g_slot.released.load(); seen < ticket; seen = g_slot.released.load())
            futex(&g_slot.released, FUTEX_WAIT, seen, nullptr);
    }
    errno = savedErrno;
}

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
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (::sigaction(signalNumber(), &action, nullptr) != 0) return false;
    g_prepared.store(true);
    return true;
}

bool ThreadSuspender::suspend(pid_t tid, int64_t deadline, CrashRegisters* registers)
{
    // Unhandled, the reserved signal would end the process.
    if (!g_prepared.load()) return false;
    g_slot.sequence.fetch_add(1);
    g_slot.answered.store(0);
    g_slot.target.store(tid);
    if (::syscall(SYS_tgkill, ::getpid(), tid, signalNumber()) != 0) {
        g_slot.target.store(0);
        return false;
    }
    while (g_slot.answered.load() != tid) {
        const int64_t left = deadline - crashClockNanoseconds();
        if (left <= 0) {
            int expected = tid;
            if (g_slot.target.compare_exchange_strong(expected, 0)) return false;
            // It took the request just now: its answer is on the way.
            futex(&g_slot.answered, FUTEX_WAIT, 0, nullptr);
            continue;
        }
        const timespec timeout { time_t(left / 1000000000), long(left % 1000000000) };
        futex(&g_slot.answered, FUTEX_WAIT, 0, &timeout);
    }
    *registers = g_slot.registers;
    return true;
}

void ThreadSuspender::resume()
{
    g_slot.released.store(g_slot.sequence.load());
    futex(&g_slot.released, FUTEX_WAKE, INT_MAX, nullptr);
}

} // namespace lumentra::sys
