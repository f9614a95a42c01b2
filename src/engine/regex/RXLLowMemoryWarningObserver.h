#pragma once
// Empties the regular-expression caches when the application is warned that memory runs low.
namespace lumentra::fnd {
struct Notification;
}

namespace lumentra {

inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification
    = "UIApplicationDidReceiveMemoryWarningNotification";

class RXLLowMemoryWarningObserver {
public:
    // Registers with the default notification centre; called once, from the layer's first use.
    static void startObserving();
    // Flushes when the cache lock is free; otherwise tries again 0.1 s later on the main run loop, so the
    // posting thread never waits for an operation in progress.
    static void lowMemoryWarning(const fnd::Notification& notification);
};

} // namespace lumentra
