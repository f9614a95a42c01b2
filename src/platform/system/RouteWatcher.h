#pragma once
// Watches the kernel's routes, addresses and links over netlink on a thread of its own and calls back
// (on that thread) after each batch of changes. Process-wide: started on first use, it runs until the
// process ends.
#include <functional>

namespace lumentra::sys {

class RouteWatcher {
public:
    // Starts watching if not yet started; `onChange` is called on the watching thread. The first caller's
    // callback is the one kept. False when netlink cannot be watched.
    static bool start(std::function<void()> onChange);
};

} // namespace lumentra::sys
