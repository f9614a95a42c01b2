/*
 * Feeds scripted network flags to a site probe and compares the messages its delegate hears with
 * an expected list. The flags are a static override on the reachability target, so they are set
 * before a probe starts and can be changed while it runs. With a site URL the result also depends
 * on a local HTTP peer answering or a port refusing; without one the flags alone decide. The
 * recorder keeps one string per message in order of arrival, so a repeated or missing message
 * fails the comparison.
 */
#include "share/stream/HXSiteReachability.h"

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "share/stream/StreamTestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

constexpr uint32_t kWiFi = sys::kSCNetworkReachabilityFlagsReachable;
// Carries the reachable bit as well, so only the WWAN bit tells it from the Wi-Fi reading.
constexpr uint32_t kWWAN = sys::kSCNetworkReachabilityFlagsReachable | sys::kSCNetworkReachabilityFlagsIsWWAN;

class StatusRecorder : public HXSiteReachabilityDelegate {
public:
    std::vector<std::string> statuses;
    void isAvailableOverConnectionType(HXSiteReachability&, const std::string& site, const char* type) override
    {
        // The site follows after a space only when there is one, so tests without a site can
        // compare with the bare constants.
        statuses.push_back(std::string(type) + (site.empty() ? "" : " " + site));
    }
    void siteIsNotAvailable(HXSiteReachability&, const std::string& site) override
    {
        statuses.push_back(std::string(HXSiteReachabilityNotReachable) + (site.empty() ? "" : " " + site));
    }
};

// The flags every reachability target answers while this lives.
struct TestFlags {
    explicit TestFlags(uint32_t flags) { sys::ReachabilityTarget::setTestFlags(flags); }
    ~TestFlags()
    {
        // Both overrides are static and would outlast the test. Undoing them in the destructor
        // also covers an ASSERT that returns early.
        sys::ReachabilityTarget::setTestFlagsUnreadable(false);
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
    }
};

class SiteReachability : public ::testing::Test {
protected:
    ProxyEnvironment m_environment;
};

TEST_F(SiteReachability, EachConnectionTypeIsToldOnceWhenTheSiteAnswers)
{
    HttpPeer peer;
    TestFlags flags(kWiFi);
    // Declared before the probe and so destroyed after it, as the probe is given only its address.
    StatusRecorder recorder;
    HXSiteReachability probe;
    probe.setDelegate(&recorder);
    probe.setSiteURL(peer.url("/echo"));
    probe.startChecking();
    EXPECT_TRUE(probe.isChecking());
    const std::string wifi = std::string(HXSiteReachabilityConnectionTypeWiFi) + " " + peer.url("/echo");
    const std::string wwan = std::string(HXSiteReachabilityConnectionTypeWWAN) + " " + peer.url("/echo");
    ASSERT_TRUE(waitFor([&] { return recorder.statuses.size() == 1; }));
    // The same reading again: a probe, and no message.
    sys::ReachabilityTarget::setTestFlags(kWiFi | sys::kSCNetworkReachabilityFlagsIsDirect);
    sys::ReachabilityTarget::setTestFlags(kWWAN);
    ASSERT_TRUE(waitFor([&] { return recorder.statuses.size() == 2; }));
    // A message for the repeated Wi-Fi reading would take the second place here and fail the
    // comparison.
    EXPECT_EQ(recorder.statuses, (std::vector<std::string> { wifi, wwan }));
    probe.stopChecking();
    EXPECT_FALSE(probe.isChecking());
}

TEST_F(SiteReachability, ASiteThatRefusesIsNotAvailable)
{
    // The flags report a route, so only the refused connection can lead to the not available
    // message.
    TestFlags flags(kWiFi);
    StatusRecorder recorder;
    HXSiteReachability probe;
    probe.setDelegate(&recorder);
    const std::string site = "http://127.0.0.1:" + std::to_string(HttpPeer::unusedPort()) + "/";
    probe.setSiteURL(site);
    probe.startChecking();
    ASSERT_TRUE(waitFor([&] { return !recorder.statuses.empty(); }));
    EXPECT_EQ(recorder.statuses, std::vector<std::string> { std::string(HXSiteReachabilityNotReachable) + " " + site });
}

TEST_F(SiteReachability, WithoutASiteTheFlagsAloneDecide)
{
    struct Row {
        const char* name;
        std::vector<uint32_t> readings;
        std::vector<std::string> statuses;
    } rows[] = {
        { "wifi, then wwan, then wwan again", { kWiFi, kWWAN, kWWAN | sys::kSCNetworkReachabilityFlagsIsDirect },
            { HXSiteReachabilityConnectionTypeWiFi, HXSiteReachabilityConnectionTypeWWAN } },
        { "no route", { 0, 0 }, { HXSiteReachabilityNotReachable } },
        { "a connection required", { kWiFi | sys::kSCNetworkReachabilityFlagsConnectionRequired },
            { HXSiteReachabilityNotReachable } },
        { "lost and found again", { kWiFi, 0, kWiFi },
            { HXSiteReachabilityConnectionTypeWiFi, HXSiteReachabilityNotReachable,
                HXSiteReachabilityConnectionTypeWiFi } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first reading must stand before the probe starts; the loop below sets the rest one
        // by one. Probe and recorder are new for each row, so no earlier status carries over.
        TestFlags flags(row.readings.front());
        StatusRecorder recorder;
        HXSiteReachability probe;
        probe.setDelegate(&recorder);
        probe.startChecking();
        for (size_t i = 1; i < row.readings.size(); ++i) {
            sys::ReachabilityTarget::setTestFlags(row.readings[i]);
            fnd::RunLoop::current().runPending();
        }
        // Only a change of status is told: the readings 0, 0 give one message, while Wi-Fi, 0,
        // Wi-Fi give three.
        EXPECT_EQ(recorder.statuses, row.statuses);
    }
}

TEST_F(SiteReachability, FlagsThatCannotBeReadEndInNotAvailableAtTheTimeOut)
{
    // Virtual time is switched on before the probe starts, so its timeout runs on the clock
    // advanced below.
    fnd::Clock::setVirtual(0);
    TestFlags flags(kWiFi);
    sys::ReachabilityTarget::setTestFlagsUnreadable(true);
    StatusRecorder recorder;
    HXSiteReachability probe;
    probe.setDelegate(&recorder);
    probe.setTimeoutInterval(15);
    probe.startChecking();
    fnd::Clock::advance(14.9);
    fnd::RunLoop::current().runPending();
    EXPECT_TRUE(recorder.statuses.empty());
    // Brings the total to 15.1, just past the interval of 15; at 14.9 nothing was told.
    fnd::Clock::advance(0.2);
    fnd::RunLoop::current().runPending();
    EXPECT_EQ(recorder.statuses, std::vector<std::string> { HXSiteReachabilityNotReachable });
    fnd::Clock::setReal();
}

TEST_F(SiteReachability, NetworkConnectivityNeedsReadableFlagsWithARoute)
{
    {
        TestFlags flags(kWiFi);
        EXPECT_TRUE(HXSiteReachability::networkConnectivityExists());
        sys::ReachabilityTarget::setTestFlagsUnreadable(true);
        EXPECT_FALSE(HXSiteReachability::networkConnectivityExists());
    }
    // The block above has ended and cleared the unreadable state, so here it is the zero flags
    // that give false.
    TestFlags none(0);
    EXPECT_FALSE(HXSiteReachability::networkConnectivityExists());
}

} // namespace
