#pragma once
// Watches the kernel's routes, addresses and links over netlink on a thread of its own (fnd::Thread) and calls
// back (on that thread) after each batch of changes. Process-wide: started on first use, it runs until
// background work is stopped (the end of the program); a later start watches again.
#include <functional>

namespace lumentra::sys {

class RouteWatcher {
public:
    // Starts watching if not yet started; `onChange` is called on the watching thread. The first caller's
    // callback is the one kept. False when netlink cannot be watched.
    static bool start(std::function<void()> onChange);
};

} // namespace lumentra::sys
