/*
 * Turns network readings, and a HEAD request when a site URL is set, into availability messages
 * for the delegate. startChecking takes a first reading and then listens for changes on the
 * current run loop; both go through handleFlags, which decides at once or leaves the answer to the
 * request's completion or failure. m_lastCheckStatus, compared by pointer, is what the reporting
 * paths check before they message the delegate; null means no status yet.
 */
#include "share/stream/HXSiteReachability.h"

#include <netinet/in.h>

#include "foundation/RunLoop.h"
#include "foundation/Timer.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"

namespace lumentra {

const char* const HXSiteReachabilityNotReachable = "HXSiteReachabilityNotReachable";
const char* const HXSiteReachabilityConnectionTypeWiFi = "HXSiteReachabilityConnectionTypeWiFi";
const char* const HXSiteReachabilityConnectionTypeWWAN = "HXSiteReachabilityConnectionTypeWWAN";

namespace {

constexpr double kSiteRequestTimeout = 15.0;

// Any route to the internet.
std::shared_ptr<sys::ReachabilityTarget> anyAddressTarget()
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    return sys::ReachabilityTarget::createWithAddress(reinterpret_cast<const sockaddr*>(&address));
}

} // namespace

HXSiteReachability::HXSiteReachability()
    : m_siteRequest(std::make_shared<HXHTTPRequest>())
{
    m_siteRequest->setDelegate(this);
    m_siteRequest->setTimeoutInterval(kSiteRequestTimeout);
}

HXSiteReachability::~HXSiteReachability()
{
    // The request is shared and may outlive this object, so its raw delegate pointer is cleared;
    // stopChecking then lets go of the timer and the target, whose callbacks hold a bare `this`.
    m_delegate = nullptr;
    m_siteRequest->setDelegate(nullptr);
    stopChecking();
}

void HXSiteReachability::startChecking()
{
    stopChecking();
    m_reachability = anyAddressTarget();
    if (!m_reachability) return;
    std::optional<uint32_t> flags = m_reachability->flags();
    // A reading available now is handled before the callback is set, so the delegate may hear from
    // inside startChecking.
    if (flags) handleFlags(*flags);
    m_reachability->setCallback([this](uint32_t changed) { handleFlags(changed); });
    m_reachability->scheduleWithRunLoop(fnd::RunLoop::current());
    if (!flags) {
        m_timeoutTimer
            = fnd::RunLoop::current().addTimer(timeoutInterval(), fnd::Repeats::No, [this](fnd::Timer& timer) {
                  timer.invalidate();
                  m_timeoutTimer.reset();
                  if (m_lastCheckStatus == HXSiteReachabilityNotReachable) return;
                  m_lastCheckStatus = HXSiteReachabilityNotReachable;
                  if (m_delegate) m_delegate->siteIsNotAvailable(*this, m_siteURL);
              });
    }
}

void HXSiteReachability::stopChecking()
{
    m_siteRequest->cancelWithoutDelegateMessage();
    stopTimeoutTimer();
    if (m_reachability) {
        // Takes the target off the calling thread's run loop, so this has to run on the thread
        // that called startChecking.
        m_reachability->unscheduleFromRunLoop(fnd::RunLoop::current());
        m_reachability.reset();
    }
    // With no status remembered, the next startChecking reports its result even if it matches the
    // last one told.
    m_lastCheckStatus = nullptr;
}

bool HXSiteReachability::networkConnectivityExists()
{
    std::shared_ptr<sys::ReachabilityTarget> target = anyAddressTarget();
    std::optional<uint32_t> flags = target ? target->flags() : std::nullopt;
    return flags && (*flags & sys::kSCNetworkReachabilityFlagsReachable);
}

void HXSiteReachability::stopTimeoutTimer()
{
    if (m_timeoutTimer) m_timeoutTimer->invalidate();
    m_timeoutTimer.reset();
}

void HXSiteReachability::handleFlags(uint32_t flags)
{
    stopTimeoutTimer();
    if (!(flags & sys::kSCNetworkReachabilityFlagsReachable)) {
        notReachable();
        return;
    }
    const char* type = (flags & sys::kSCNetworkReachabilityFlagsIsWWAN) ? HXSiteReachabilityConnectionTypeWWAN
                                                                        : HXSiteReachabilityConnectionTypeWiFi;
    if (!m_siteURL.empty()) {
        // A request still running would make performMethod return false, so the newer reading ends
        // it first. The type travels as session info, so didComplete reports the connection the
        // request was started for.
        m_siteRequest->cancelWithoutDelegateMessage();
        m_siteRequest->setSessionInfo(type);
        if (!m_siteRequest->performMethod(HXHTTPRequestHEADMethod, m_siteURL)) notReachable();
        return;
    }
    if (type == m_lastCheckStatus) return;
    m_lastCheckStatus = type;
    if (flags & sys::kSCNetworkReachabilityFlagsConnectionRequired) {
        notReachable();
        return;
    }
    if (m_delegate) m_delegate->isAvailableOverConnectionType(*this, m_siteURL, type);
}

void HXSiteReachability::notReachable()
{
    if (m_lastCheckStatus == HXSiteReachabilityNotReachable) return;
    m_lastCheckStatus = HXSiteReachabilityNotReachable;
    if (m_delegate) m_delegate->siteIsNotAvailable(*this, m_siteURL);
}

void HXSiteReachability::didComplete(HXHTTPRequest& request)
{
    // The cast must name exactly the type handleFlags stored, const char*; anything else gives
    // null. The HTTP status code is not examined here.
    const char* const* type = std::any_cast<const char*>(&request.sessionInfo());
    if (!type || *type == m_lastCheckStatus) return;
    m_lastCheckStatus = *type;
    if (m_delegate) m_delegate->isAvailableOverConnectionType(*this, m_siteURL, *type);
}

void HXSiteReachability::didFailWithError(HXHTTPRequest&, const std::string&)
{
    notReachable();
}

} // namespace lumentra
