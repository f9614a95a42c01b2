#pragma once
// Whether a host or an address can be reached, as flags (ReachabilityFlags.h) read from the routing table:
// reachable when there is a route to the address (for the unspecified address 0.0.0.0, a default route),
// direct when that route has no gateway, cellular when it leaves through a WWAN device. Changes are watched
// over netlink and reported on the run loop that scheduled the target.
//
// Tests may override the flags of every target; each change of the override is reported once to every
// scheduled target.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct sockaddr;

namespace lumentra::fnd {
class RunLoop;
}

namespace lumentra::sys {

class ReachabilityTarget {
public:
    using Callback = std::function<void(uint32_t flags)>;

    // Null for an empty host name. The name is resolved each time the flags are read.
    static std::shared_ptr<ReachabilityTarget> createWithName(const std::string& hostName);
    // Null unless `address` is an IPv4 or IPv6 socket address.
    static std::shared_ptr<ReachabilityTarget> createWithAddress(const sockaddr* address);
    // Unschedules first.
    ~ReachabilityTarget();
    ReachabilityTarget(const ReachabilityTarget&) = delete;
    ReachabilityTarget& operator=(const ReachabilityTarget&) = delete;

    // The flags now; nothing when they cannot be read.
    std::optional<uint32_t> flags() const;

    // Called with the new flags on the scheduling run loop when they change.
    void setCallback(Callback callback);
    // Reports changes on `runLoop` (which its thread must pump) until unscheduled. False when changes
    // cannot be watched. Scheduling again moves the target to the new loop.
    bool scheduleWithRunLoop(fnd::RunLoop& runLoop);
    // After this returns on the scheduling thread, the callback is not called again.
    void unscheduleFromRunLoop(fnd::RunLoop& runLoop);

    // Every target answers `flags` while set; nothing returns to the routing table. Any thread.
    static void setTestFlags(std::optional<uint32_t> flags);
    // While set, no target's flags can be read (flags() answers nothing), as when the system cannot tell. Any
    // thread.
    static void setTestFlagsUnreadable(bool unreadable);

    struct State;

private:
    explicit ReachabilityTarget(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace lumentra::sys
