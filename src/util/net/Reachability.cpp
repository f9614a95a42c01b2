/*
 * Answers which kind of link reaches a host, an address, the default route or the link-local
 * network, by decoding the flags of a ReachabilityTarget. The factory functions make the target
 * and fix, through m_localWiFiRef, which of two decoders currentReachabilityStatus uses. The flags
 * are read anew on each query, so no status is stored here. Change notices carry only this object,
 * and an observer asks it for the new status.
 */
#include "util/net/Reachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"

namespace lumentra {

using namespace sys;

Reachability::Reachability(std::shared_ptr<ReachabilityTarget> target, LocalWiFi localWiFi)
    : m_reachabilityRef(std::move(target))
    , m_localWiFiRef(localWiFi == LocalWiFi::Yes)
{
}

Reachability::~Reachability()
{
    // The callback set by startNotifier holds a bare `this`, so the target must be off the run
    // loop before the object goes. stopNotifier looks up the calling thread's run loop, which is
    // why the object has to die on the thread that started it.
    stopNotifier();
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName)
{
    auto target = ReachabilityTarget::createWithName(hostName);
    if (!target) return nullptr;
    return std::shared_ptr<Reachability>(new Reachability(std::move(target), LocalWiFi::No));
}

std::shared_ptr<Reachability> Reachability::reachabilityWithAddress(const sockaddr* hostAddress)
{
    auto target = ReachabilityTarget::createWithAddress(hostAddress);
    if (!target) return nullptr;
    return std::shared_ptr<Reachability>(new Reachability(std::move(target), LocalWiFi::No));
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection()
{
    sockaddr_in zeroAddress {};
    zeroAddress.sin_family = AF_INET;
    return reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&zeroAddress));
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi()
{
    sockaddr_in linkLocal {};
    linkLocal.sin_family = AF_INET;
    // s_addr is in network byte order, hence htonl: 0xA9 is 169 and 0xFE is 254.
    linkLocal.sin_addr.s_addr = htonl(0xA9FE0000); // 169.254.0.0
    auto target = ReachabilityTarget::createWithAddress(reinterpret_cast<const sockaddr*>(&linkLocal));
    if (!target) return nullptr;
    // Built directly, not through reachabilityWithAddress, which would set LocalWiFi::No and so
    // pick the general decoder.
    return std::shared_ptr<Reachability>(new Reachability(std::move(target), LocalWiFi::Yes));
}

bool Reachability::startNotifier()
{
    m_reachabilityRef->setCallback([this](uint32_t) {
        fnd::NotificationCenter::defaultCenter().post(kNetworkReachabilityChangedNotification, this);
    });
    return m_reachabilityRef->scheduleWithRunLoop(fnd::RunLoop::current());
}

void Reachability::stopNotifier()
{
    m_reachabilityRef->unscheduleFromRunLoop(fnd::RunLoop::current());
}

NetworkStatus Reachability::localWiFiStatusForFlags(uint32_t flags)
{
    // Both bits are needed: Reachable without IsDirect means the route leaves through a gateway,
    // which does not count as local WiFi.
    const uint32_t wanted = kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsDirect;
    return (flags & wanted) == wanted ? NetworkReachableWiFi : NetworkNotReachable;
}

NetworkStatus Reachability::networkStatusForFlags(uint32_t flags)
{
    if (!(flags & kSCNetworkReachabilityFlagsReachable)) return NetworkNotReachable;
    NetworkStatus status = NetworkNotReachable;
    // WiFi stands for any link not flagged IsWWAN. Reachable alone gives WiFi; Reachable with
    // ConnectionRequired stays NotReachable unless a test below raises it.
    if (!(flags & kSCNetworkReachabilityFlagsConnectionRequired)) status = NetworkReachableWiFi;
    if ((flags & (kSCNetworkReachabilityFlagsConnectionOnDemand | kSCNetworkReachabilityFlagsConnectionOnTraffic))
        && !(flags & kSCNetworkReachabilityFlagsInterventionRequired))
        status = NetworkReachableWiFi;
    // Tested last so that it overrides both results above: Reachable, ConnectionRequired and
    // IsWWAN together give WWAN.
    if (flags & kSCNetworkReachabilityFlagsIsWWAN) status = NetworkReachableWWAN;
    return status;
}

NetworkStatus Reachability::currentReachabilityStatus() const
{
    std::optional<uint32_t> flags = m_reachabilityRef->flags();
    if (!flags) return NetworkNotReachable;
    return m_localWiFiRef ? localWiFiStatusForFlags(*flags) : networkStatusForFlags(*flags);
}

bool Reachability::connectionRequired() const
{
    std::optional<uint32_t> flags = m_reachabilityRef->flags();
    return flags && (*flags & kSCNetworkReachabilityFlagsConnectionRequired);
}

} // namespace lumentra
