#pragma once
// Watches whether a site can be reached, and over which kind of connection: the network reading first, then a
// HEAD request to the site. Each change of status is told once. Without a site URL (the default: nothing is sent
// anywhere until a user of the probe names a site) the network reading alone decides.
#include <memory>
#include <string>

#include "share/stream/HXHTTPRequest.h"

namespace lumentra::fnd {
class Timer;
}
namespace lumentra::sys {
class ReachabilityTarget;
}

namespace lumentra {

// The statuses, compared by identity.
extern const char* const HXSiteReachabilityNotReachable;
extern const char* const HXSiteReachabilityConnectionTypeWiFi;
extern const char* const HXSiteReachabilityConnectionTypeWWAN;

class HXSiteReachability;

class HXSiteReachabilityDelegate {
public:
    virtual ~HXSiteReachabilityDelegate() = default;
    // `connectionType` is HXSiteReachabilityConnectionTypeWiFi or HXSiteReachabilityConnectionTypeWWAN.
    virtual void isAvailableOverConnectionType(
        HXSiteReachability&, const std::string& siteURL, const char* connectionType)
    {
    }
    virtual void siteIsNotAvailable(HXSiteReachability&, const std::string& siteURL) { }
};

class HXSiteReachability final : private HXHTTPRequestDelegate {
public:
    HXSiteReachability();
    ~HXSiteReachability() override;
    HXSiteReachability(const HXSiteReachability&) = delete;
    HXSiteReachability& operator=(const HXSiteReachability&) = delete;

    // Messages come on the calling thread's run loop.
    void startChecking();
    void stopChecking();
    bool isChecking() const { return m_reachability != nullptr; }
    // A reading now: true only when it can be read and there is a route.
    static bool networkConnectivityExists();

    HXSiteReachabilityDelegate* delegate() const { return m_delegate; }
    void setDelegate(HXSiteReachabilityDelegate* delegate) { m_delegate = delegate; }
    const std::string& siteURL() const { return m_siteURL; }
    void setSiteURL(std::string url) { m_siteURL = std::move(url); }
    // The site request's; also how long a missing first reading is waited for.
    double timeoutInterval() const { return m_siteRequest->timeoutInterval(); }
    void setTimeoutInterval(double seconds) { m_siteRequest->setTimeoutInterval(seconds); }

private:
    void handleFlags(uint32_t flags);
    void notReachable();
    void stopTimeoutTimer();
    void didComplete(HXHTTPRequest&) override;
    void didFailWithError(HXHTTPRequest&, const std::string& error) override;

    HXSiteReachabilityDelegate* m_delegate = nullptr;
    std::string m_siteURL;
    std::shared_ptr<sys::ReachabilityTarget> m_reachability;
    std::shared_ptr<HXHTTPRequest> m_siteRequest;
    std::shared_ptr<fnd::Timer> m_timeoutTimer;
    const char* m_lastCheckStatus = nullptr;
};

} // namespace lumentra
