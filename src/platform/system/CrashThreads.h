#pragma once
// The threads of this process as a crash handler sees them, and a way to stop one and read its registers. Linux
// has no call that suspends another thread of one's own process: the stopped thread is asked by a reserved
// real-time signal, whose handler copies its machine context for the asker and waits on a futex until it is let
// go. A thread that blocks the signal, or is stuck in the kernel with it masked, never answers; the asker gives up
// at its deadline.
//
// Everything but prepare is async-signal-safe and allocates nothing. One asker at a time (the crash handler).
// At most kMaxSuspendedThreads are asked in one batch.
#include <sys/types.h>

#include <cstdint>

#include "system/CrashRegisters.h"

namespace lumentra::sys {

inline constexpr int kMaxSuspendedThreads = 4096;

// The threads of this process in /proc/self/task order, into `tids` (at most `capacity`): the count, or -1 when
// the list cannot be read. A thread's id is the kernel's: the same thread is the same id.
int listCrashThreads(pid_t* tids, int capacity);

// Monotonic clock in nanoseconds.
int64_t crashClockNanoseconds();

class ThreadSuspender {
public:
    // The reserved signal (a real-time signal glibc leaves to programs).
    static int signalNumber();
    // Installs the reserved signal's handler for the whole process. False with errno when it cannot be. Call it
    // before a crash can happen; calling it again does nothing.
    static bool prepare();

    // Stops the `count` threads of `tids` at once (all asked together, so that stopping many costs about as much
    // as stopping one) and copies each one's registers into `registers[i]`, setting `stopped[i]`. Waits until every
    // thread answered, or no answer came for `quietNanoseconds`, or `deadline` (crashClockNanoseconds) passed: a
    // thread that has not answered by then is left running, and its late answer ignored. Answers how many stopped.
    // The caller's own id must not be among `tids`. At most one batch at a time; the threads stay stopped until
    // resumeAll.
    static int suspendAll(const pid_t* tids, int count, int64_t quietNanoseconds, int64_t deadline,
        CrashRegisters* registers, bool* stopped);
    // Lets every thread of the last batch go on.
    static void resumeAll();
};

} // namespace lumentra::sys
