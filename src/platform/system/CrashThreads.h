#pragma once
// The threads of this process as a crash handler sees them, and a way to stop one and read its registers. Linux
// has no call that suspends another thread of one's own process: the stopped thread is asked by a reserved
// real-time signal, whose handler copies its machine context for the asker and waits on a futex until it is let
// go. A thread that blocks the signal, or is stuck in the kernel with it masked, never answers; the asker gives up
// at its deadline.
//
// Everything but prepare is async-signal-safe and allocates nothing. One asker at a time (the crash handler).
#include <sys/types.h>

#include <cstdint>

#include "system/CrashRegisters.h"

namespace lumentra::sys {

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

    // Stops thread `tid` and copies its registers into `registers`. False when it did not answer before
    // `deadline` (crashClockNanoseconds) or cannot be signalled; it is then not stopped, and a late answer is
    // ignored. A stopped thread stays stopped until resume.
    static bool suspend(pid_t tid, int64_t deadline, CrashRegisters* registers);
    // Lets the thread stopped last go on.
    static void resume();
};

} // namespace lumentra::sys
