/*
 * Works out reachability flags from the routing table and pushes changes to run loops. Scheduling
 * puts a target's State in a process-wide registry; when routes change, the watching thread
 * recomputes the flags of each entry and queues a report where they moved. A report carries the
 * schedule number it was made under and is dropped if that has changed by the time it runs. The
 * registry and each State have their own mutex, and neither is held while the other is taken, a
 * name is resolved or a callback runs.
 */
#include "system/ReachabilityTarget.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "foundation/RunLoop.h"
#include "system/ReachabilityFlags.h"
#include "system/RouteTable.h"
#include "system/RouteWatcher.h"

namespace lumentra::sys {

// Shared by the target, the registry and queued reports, so it can outlive the target. The host
// name and address are set before sharing and stay as they are, so they are read without the
// mutex; the other fields need it.
struct ReachabilityTarget::State {
    std::string hostName; // empty for an address target
    sockaddr_storage address {};

    std::mutex mutex;
    Callback callback;
    std::shared_ptr<fnd::RunLoop> runLoop; // while scheduled
    uint64_t schedule = 0; // bumped by each (un)scheduling; stale reports are dropped
    uint32_t lastFlags = 0; // from the routing table, last reported
};

namespace {

// Never destroyed: the watching thread may read it while the process exits.
struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<ReachabilityTarget::State>> scheduled;
    std::optional<uint32_t> testFlags;
    bool testFlagsUnreadable = false;
};

Registry& registry()
{
    static Registry* shared = new Registry();
    return *shared;
}

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// No route gives 0. A gateway route over a WWAN device gives 0x2 | 0x40000 = 0x40002; a wired one
// without a gateway gives 0x20002.
uint32_t flagsForRoute(const std::optional<Route>& route)
{
    if (!route) return 0;
    uint32_t flags = kSCNetworkReachabilityFlagsReachable;
    if (!route->hasGateway) flags |= kSCNetworkReachabilityFlagsIsDirect;
    if (RouteTable::isCellularInterface(route->interfaceName)) flags |= kSCNetworkReachabilityFlagsIsWWAN;
    return flags;
}

// The lookup of a name can block, so call this without holding a mutex. A name that does not
// resolve gives 0, the same as no route.
uint32_t routingFlags(const ReachabilityTarget::State& state)
{
    if (state.hostName.empty()) return flagsForRoute(RouteTable::routeTo(state.address));
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // One socket type keeps each address from being listed once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(state.hostName.c_str(), nullptr, &hints, &found) != 0) return 0;
    std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);
    for (addrinfo* info = found; info; info = info->ai_next) {
        sockaddr_storage address {};
        std::memcpy(&address, info->ai_addr, std::min<size_t>(info->ai_addrlen, sizeof address));
        // A route always sets the reachable bit, so 0 means none and the next address is tried: a
        // host whose IPv6 address has no route still counts through its IPv4 one.
        if (uint32_t flags = flagsForRoute(RouteTable::routeTo(address))) return flags;
    }
    return 0;
}

void report(const std::shared_ptr<ReachabilityTarget::State>& state, uint32_t flags)
{
    std::shared_ptr<fnd::RunLoop> runLoop;
    uint64_t schedule;
    {
        std::lock_guard lock(state->mutex);
        runLoop = state->runLoop;
        schedule = state->schedule;
    }
    if (!runLoop) return;
    // Checked again on the loop's thread: a report queued under schedule 1 is dropped once
    // unscheduling has made it 2.
    runLoop->perform([state, schedule, flags] {
        ReachabilityTarget::Callback callback;
        {
            std::lock_guard lock(state->mutex);
            if (state->schedule != schedule || !state->runLoop) return;
            // Copied out so that it runs unlocked; a callback may itself unschedule the target or
            // replace the callback, and both take this mutex.
            callback = state->callback;
        }
        if (callback) callback(flags);
    });
}

// A copy, so the slow flag lookups run without the registry's lock and a state unscheduled
// meanwhile stays alive.
std::vector<std::shared_ptr<ReachabilityTarget::State>> scheduledTargets()
{
    std::lock_guard lock(registry().mutex);
    return registry().scheduled;
}

// On the watching thread: report the targets whose routing flags moved.
void routesChanged()
{
    for (const auto& state : scheduledTargets()) {
        uint32_t flags = routingFlags(*state);
        {
            std::lock_guard lock(state->mutex);
            // A route change that leaves the flags equal, such as another gateway on the same
            // device, is not reported.
            if (flags == state->lastFlags) continue;
            state->lastFlags = flags;
        }
        report(state, flags);
    }
}

} // namespace

ReachabilityTarget::ReachabilityTarget(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

std::shared_ptr<ReachabilityTarget> ReachabilityTarget::createWithName(const std::string& hostName)
{
    // An empty host name marks an address target, so it cannot be accepted as a name.
    if (hostName.empty()) return nullptr;
    auto state = std::make_shared<State>();
    state->hostName = hostName;
    return std::shared_ptr<ReachabilityTarget>(new ReachabilityTarget(std::move(state)));
}

std::shared_ptr<ReachabilityTarget> ReachabilityTarget::createWithAddress(const sockaddr* address)
{
    if (!address) return nullptr;
    // The family decides how many bytes are read, so the caller's address must be a full structure
    // of that family.
    size_t length;
    if (address->sa_family == AF_INET)
        length = sizeof(sockaddr_in);
    else if (address->sa_family == AF_INET6)
        length = sizeof(sockaddr_in6);
    else
        return nullptr;
    auto state = std::make_shared<State>();
    std::memcpy(&state->address, address, length);
    return std::shared_ptr<ReachabilityTarget>(new ReachabilityTarget(std::move(state)));
}

ReachabilityTarget::~ReachabilityTarget()
{
    // Copied out first, since unscheduling locks the same non-recursive mutex.
    std::shared_ptr<fnd::RunLoop> runLoop;
    {
        std::lock_guard lock(m_state->mutex);
        runLoop = m_state->runLoop;
    }
    if (runLoop) unscheduleFromRunLoop(*runLoop);
}

std::optional<uint32_t> ReachabilityTarget::flags() const
{
    {
        std::lock_guard lock(registry().mutex);
        // Unreadable wins over test flags when both are set.
        if (registry().testFlagsUnreadable) return std::nullopt;
        if (registry().testFlags) return registry().testFlags;
    }
    return routingFlags(*m_state);
}

void ReachabilityTarget::setCallback(Callback callback)
{
    std::lock_guard lock(m_state->mutex);
    m_state->callback = std::move(callback);
}

bool ReachabilityTarget::scheduleWithRunLoop(fnd::RunLoop& runLoop)
{
    if (!RouteWatcher::start(routesChanged)) return false;
    // The starting point for later comparisons; scheduling itself reports nothing.
    uint32_t flags = routingFlags(*m_state);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->runLoop = runLoop.shared_from_this();
        m_state->lastFlags = flags;
        ++m_state->schedule;
    }
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    // Scheduling again must not add a second entry, or each override would be reported to the
    // target twice.
    if (std::find(shared.scheduled.begin(), shared.scheduled.end(), m_state) == shared.scheduled.end())
        shared.scheduled.push_back(m_state);
    return true;
}

void ReachabilityTarget::unscheduleFromRunLoop(fnd::RunLoop& runLoop)
{
    {
        std::lock_guard lock(m_state->mutex);
        // A loop other than the one in use is ignored, so the target stays scheduled.
        if (m_state->runLoop.get() != &runLoop) return;
        m_state->runLoop.reset();
        ++m_state->schedule;
    }
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.scheduled.erase(
        std::remove(shared.scheduled.begin(), shared.scheduled.end(), m_state), shared.scheduled.end());
}

void ReachabilityTarget::setTestFlags(std::optional<uint32_t> flags)
{
    std::vector<std::shared_ptr<State>> targets;
    {
        std::lock_guard lock(registry().mutex);
        registry().testFlags = flags;
        targets = registry().scheduled;
    }
    // Sent without comparing with lastFlags. Clearing the override sends each target its own
    // routing flags.
    uint32_t reported = flags.value_or(0);
    for (const auto& state : targets) report(state, flags ? reported : routingFlags(*state));
}

void ReachabilityTarget::setTestFlagsUnreadable(bool unreadable)
{
    std::lock_guard lock(registry().mutex);
    registry().testFlagsUnreadable = unreadable;
}

} // namespace lumentra::sys
