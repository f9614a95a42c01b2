#pragma once
// Whether the network can be reached, and over which kind of link. Made and used on one thread; a started
// notifier posts kNetworkReachabilityChangedNotification (object: this Reachability) on that thread's run
// loop whenever the flags change.
#include <cstdint>
#include <memory>
#include <string>

struct sockaddr;

namespace lumentra {

namespace sys {
class ReachabilityTarget;
}

enum NetworkStatus : int {
    NetworkNotReachable = 0,
    NetworkReachableWiFi = 1,
    NetworkReachableWWAN = 2,
};

inline constexpr const char* kNetworkReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

class Reachability {
public:
    // Each answers null when the platform cannot make the target.
    static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);
    static std::shared_ptr<Reachability> reachabilityWithAddress(const sockaddr* hostAddress);
    // 0.0.0.0: the default route.
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    // The link-local network 169.254.0.0.
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi();

    // Stops the notifier first.
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    NetworkStatus currentReachabilityStatus() const;
    // Whether a connection must first be established; false when the flags cannot be read.
    bool connectionRequired() const;
    // Watches for changes on the calling thread's run loop; false when that cannot be done.
    bool startNotifier();
    void stopNotifier();

    static NetworkStatus networkStatusForFlags(uint32_t flags);
    static NetworkStatus localWiFiStatusForFlags(uint32_t flags);

    bool localWiFiRef() const { return m_localWiFiRef; }

private:
    enum class LocalWiFi : bool { No, Yes };
    Reachability(std::shared_ptr<sys::ReachabilityTarget> target, LocalWiFi localWiFi);

    std::shared_ptr<sys::ReachabilityTarget> m_reachabilityRef;
    bool m_localWiFiRef;
};

} // namespace lumentra
