// A program that enables the crash reporter and then dies the way its second argument names, so that the tests
// read the log it leaves. Usage: crasher HOME CASE. Its /proc/self/maps is copied to HOME/maps before it dies.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <time.h>
#include <unwind.h>

#include "foundation/AppHome.h"
#include "foundation/Exception.h"
#include "foundation/Thread.h"
#include "foundation/UncaughtException.h"
#include "telemetry/crash/QVCrashReporter.h"

using namespace lumentra;

#define CRASHER_FUNCTION extern "C" __attribute__((noinline, no_sanitize("address", "undefined")))

namespace {

std::string g_home;
std::atomic<int> g_ready { 0 };
std::atomic<pid_t> g_blocked { 0 };

void copyMaps()
{
    FILE* in = std::fopen("/proc/self/maps", "r");
    FILE* out = std::fopen((g_home + "/maps").c_str(), "w");
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) std::fwrite(buffer, 1, got, out);
    std::fclose(in);
    std::fclose(out);
}

void earlierHandler(const std::string& typeName, const std::string& text)
{
    std::fprintf(stderr, "earlier handler saw %s: %s\n", typeName.c_str(), text.c_str());
}

[[noreturn]] void idle()
{
    for (;;) ::pause();
}

void startThreads(int count, void (*body)())
{
    const int target = g_ready.load() + count;
    for (int i = 0; i < count; ++i) std::thread(body).detach();
    while (g_ready.load() < target) std::this_thread::yield();
}

void idleThread()
{
    g_ready.fetch_add(1);
    idle();
}

void busyThread()
{
    g_ready.fetch_add(1);
    for (volatile unsigned long spin = 0;;) spin = spin + 1;
}

void mallocThread()
{
    g_ready.fetch_add(1);
    for (;;) {
        void* block = std::malloc(1 + std::rand() % 4096);
        std::memset(block, 1, 1);
        std::free(block);
    }
}

void dlopenThread()
{
    g_ready.fetch_add(1);
    for (;;) {
        if (void* library = ::dlopen("libprotobuf-c.so.1", RTLD_NOW | RTLD_LOCAL)) ::dlclose(library);
    }
}

void blockedThread()
{
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    g_blocked.store(::gettid());
    g_ready.fetch_add(1);
    for (;;) ::pause();
}

// Where the blocked thread stands in this process's thread list, as a crash log numbers threads.
void printBlockedThreadNumber()
{
    DIR* tasks = ::opendir("/proc/self/task");
    int index = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        if (std::atoi(entry->d_name) == g_blocked.load()) std::printf("blocked thread %d\n", index);
        ++index;
    }
    ::closedir(tasks);
    std::fflush(stdout);
}

} // namespace

CRASHER_FUNCTION void crashNullWrite()
{
    // The pointer itself is volatile, so that no optimiser sees the null it holds and drops the store.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

CRASHER_FUNCTION void crashAbort()
{
    std::abort();
}

CRASHER_FUNCTION int crashDivideByZero(int divisor)
{
    volatile int numerator = 7;
    volatile int by = divisor;
    return numerator / by;
}

volatile int g_sink = 0;

// Ends by overflowing the stack: the depth that stops it is one no stack reaches.
CRASHER_FUNCTION int crashRecurse(int depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == g_sink - 1) return 0;
    return crashRecurse(depth + 1) + frame[0];
}

CRASHER_FUNCTION void crashNullWriteDeep(int depth)
{
    volatile char frame[16];
    frame[0] = 0;
    if (depth > 0)
        crashNullWriteDeep(depth - 1);
    else
        crashNullWrite();
    g_sink = frame[0];
}

CRASHER_FUNCTION int crashBus(const char* path)
{
    const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (::ftruncate(fd, 8192) != 0) return 1;
    auto* mapped = static_cast<volatile char*>(::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
    if (::ftruncate(fd, 0) != 0) return 1;
    return mapped[4096];
}

// Faults with its frame pointer overwritten, as a smashed stack leaves it: the unwind tables place its caller's
// frame at an unmapped address, where a walk that reads it unchecked faults.
extern "C" void crashSmashedFrame();
asm(R"(
    .text
    .globl crashSmashedFrame
    .type crashSmashedFrame, @function
crashSmashedFrame:
    .cfi_startproc
    push %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    mov %rsp, %rbp
    .cfi_def_cfa_register %rbp
    mov $0x1000, %rbp
    xor %eax, %eax
    movl $1, (%rax)
    ud2
    .cfi_endproc
    .size crashSmashedFrame, . - crashSmashedFrame
)");

// The unwinder's table of frames registered at run time (as a JIT registers the code it makes), and a walk of
// this stack that searches it.
extern "C" void __register_frame(void* begin);

_Unwind_Reason_Code ignoreFrame(_Unwind_Context*, void*)
{
    return _URC_NO_REASON;
}

// Faults inside the unwinder's search of the frames registered at run time, while it holds the lock that guards
// them: the one table registered names its common entry at an address that cannot be read.
CRASHER_FUNCTION void crashInUnwinderSearch()
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    auto* pages
        = static_cast<char*>(::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (pages == MAP_FAILED || ::mprotect(pages, page, PROT_NONE) != 0) return;
    // One frame description entry, then the table's end: its length, the distance back to its common entry (into
    // the unreadable page), a start and a length of code, and a zero length.
    auto* table = reinterpret_cast<uint32_t*>(pages + page);
    const uint32_t entry[] = { 12, 64, 0, 0, 0 };
    std::memcpy(table, entry, sizeof entry);
    __register_frame(table);
    _Unwind_Backtrace(ignoreFrame, nullptr);
    g_sink = 1; // not a tail call: this function stays on the stack
}

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    g_home = argv[1];
    const std::string crash = argv[2];
    fnd::AppHome::setRoot(g_home);
    fnd::setUncaughtExceptionHandler(earlierHandler);
    QVCrashReporter reporter("org.lumentra/crasher", "7.1");
    fnd::Error error;
    // For the benchmark's baseline: the same death with no reporter.
    const bool bare = std::getenv("CRASHER_WITHOUT_REPORTER") != nullptr;
    if (!bare && !reporter.enableCrashReporter(&error)) {
        std::fprintf(stderr, "enable failed: %s\n", error.description().c_str());
        return 3;
    }
    if (crash == "enable-twice") {
        try {
            reporter.enableCrashReporter();
        } catch (const fnd::Exception& exception) {
            std::printf("%s: %s\n", exception.name().c_str(), exception.reason().c_str());
            return 0;
        }
        return 4;
    }

    if (crash == "pressure") {
        startThreads(1, mallocThread);
        startThreads(1, dlopenThread);
        startThreads(1, blockedThread);
        startThreads(200, idleThread);
    } else if (crash.rfind("busy-", 0) == 0) {
        startThreads(std::atoi(crash.c_str() + 5), busyThread);
    } else if (crash.rfind("blocked-", 0) == 0) {
        startThreads(std::atoi(crash.c_str() + 8), busyThread);
        startThreads(1, blockedThread);
    } else {
        startThreads(2, idleThread);
    }
    copyMaps();
    if (g_blocked.load()) printBlockedThreadNumber();
    if (const char* stampFd = std::getenv("CRASHER_STAMP_FD")) {
        // For the benchmark: the moment of the fault, on the clock the parent reads too.
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t stamp = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
        if (::write(std::atoi(stampFd), &stamp, sizeof stamp) != sizeof stamp) return 6;
    }

    if (crash == "null" || crash == "pressure" || crash.rfind("busy-", 0) == 0 || crash.rfind("blocked-", 0) == 0)
        crashNullWrite();
    if (crash == "abort") crashAbort();
    if (crash == "smashed-frame") crashSmashedFrame();
    if (crash == "unwinder-lock") crashInUnwinderSearch();
    if (crash == "divide") return crashDivideByZero(0);
    if (crash == "runtime-error") throw std::runtime_error("the shelf is on fire");
    if (crash == "exception") throw fnd::Exception("InvalidBookException", "Invalid book");
    if (crash == "overflow") return crashRecurse(0);
    if (crash == "thread-overflow") {
        fnd::Thread::detachNewThread("overflowing", [] { crashRecurse(0); });
        idle();
    }
    if (crash == "named-thread") {
        // Two threads the program starts (one idle, one that crashes) beside the two bare idle ones above.
        fnd::Thread::detachNewThread("an idle worker with a long name", [] {
            g_ready.fetch_add(1);
            idle();
        });
        while (g_ready.load() < 3) std::this_thread::yield();
        fnd::Thread::detachNewThread("the named thread that crashes", [] { crashNullWrite(); });
        idle();
    }
    if (crash == "bus") return crashBus((g_home + "/mapped").c_str());
    if (crash == "deep") crashNullWriteDeep(100000);
    return 5;
}
