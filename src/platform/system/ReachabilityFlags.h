#pragma once
// The reachability flag bits, with the platform's values. Only these are ever reported here: the
// connection-required, on-traffic, intervention and on-demand bits never are on Linux, where a route is
// either there or not.
#include <cstdint>

namespace lumentra::sys {

enum ReachabilityFlags : uint32_t {
    kSCNetworkReachabilityFlagsReachable = 1u << 1,
    kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2,
    kSCNetworkReachabilityFlagsConnectionOnTraffic = 1u << 3,
    kSCNetworkReachabilityFlagsInterventionRequired = 1u << 4,
    kSCNetworkReachabilityFlagsConnectionOnDemand = 1u << 5,
    kSCNetworkReachabilityFlagsIsDirect = 1u << 17,
    kSCNetworkReachabilityFlagsIsWWAN = 1u << 18,
};

} // namespace lumentra::sys
