#pragma once
// The time that run loops, timers and delayed performs go by: a monotonic real clock, or, for tests, a virtual
// one that moves only when told to. Seconds as a double; only differences between readings mean anything.
// Process-wide; switching is meant for the start of a test, not for a running program.
namespace lumentra::fnd {

class Clock {
public:
    static double now();

    // Switches to the virtual clock, which then reads `start` and stays there until advance().
    static void setVirtual(double start = 0);
    // Back to the real clock (the default).
    static void setReal();
    static bool isVirtual();

    // The wall-clock time, seconds since 1970. Under the virtual clock it starts at the real time of the switch and
    // moves only with advance(), so that dates kept by the program (a prompt due in two days, a session that timed
    // out) follow the clock that tests drive.
    static double wallSecondsSince1970();

    // Moves the virtual clock on and wakes every run loop, so that timers and delayed performs now due run
    // the next time their loop is pumped. Does nothing on the real clock.
    static void advance(double seconds);
};

} // namespace lumentra::fnd
