/*
 * Checks how reachability flags become a status, which targets can be made, and when and on which
 * thread changes are posted. Most notifier tests override the system's flags with setTestFlags;
 * the notification is then delivered by the run loop of the thread that started the notifier, so
 * nothing arrives until that loop is run. The last two tests are a pair: the second runs this same
 * program again inside a fresh network namespace, where the first can add and remove a real
 * default route.
 */
#include "util/net/Reachability.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"

using namespace lumentra;
using namespace lumentra::sys;
using lumentra::fnd::RunLoop;

namespace {

constexpr uint32_t Reachable = kSCNetworkReachabilityFlagsReachable;
constexpr uint32_t ConnectionRequired = kSCNetworkReachabilityFlagsConnectionRequired;
constexpr uint32_t OnTraffic = kSCNetworkReachabilityFlagsConnectionOnTraffic;
constexpr uint32_t Intervention = kSCNetworkReachabilityFlagsInterventionRequired;
constexpr uint32_t OnDemand = kSCNetworkReachabilityFlagsConnectionOnDemand;
constexpr uint32_t Direct = kSCNetworkReachabilityFlagsIsDirect;
constexpr uint32_t Cellular = kSCNetworkReachabilityFlagsIsWWAN;

TEST(ReachabilityFlagRules, NetworkAndLocalWiFiStatus)
{
    // Without Reachable no other flag helps. ConnectionRequired then blocks, unless OnTraffic or
    // OnDemand is set and Intervention is not: with OnTraffic the status is WiFi, and adding
    // Intervention makes it not reachable. Cellular goes before all that and gives WWAN even when
    // a connection is required. Local WiFi needs Reachable and Direct together.
    struct Row {
        uint32_t flags;
        NetworkStatus network;
        NetworkStatus localWiFi;
    } rows[] = {
        { 0, NetworkNotReachable, NetworkNotReachable },
        { ConnectionRequired, NetworkNotReachable, NetworkNotReachable },
        { Cellular | Direct, NetworkNotReachable, NetworkNotReachable },
        { Reachable, NetworkReachableWiFi, NetworkNotReachable },
        { Reachable | Direct, NetworkReachableWiFi, NetworkReachableWiFi },
        { Reachable | ConnectionRequired, NetworkNotReachable, NetworkNotReachable },
        { Reachable | ConnectionRequired | OnTraffic, NetworkReachableWiFi, NetworkNotReachable },
        { Reachable | ConnectionRequired | OnDemand, NetworkReachableWiFi, NetworkNotReachable },
        { Reachable | ConnectionRequired | OnTraffic | Intervention, NetworkNotReachable, NetworkNotReachable },
        { Reachable | OnTraffic | Intervention, NetworkReachableWiFi, NetworkNotReachable },
        { Reachable | Cellular, NetworkReachableWWAN, NetworkNotReachable },
        { Reachable | Cellular | ConnectionRequired, NetworkReachableWWAN, NetworkNotReachable },
        { Reachable | Cellular | ConnectionRequired | OnTraffic | Intervention, NetworkReachableWWAN,
            NetworkNotReachable },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        EXPECT_EQ(Reachability::networkStatusForFlags(row.flags), row.network);
        EXPECT_EQ(Reachability::localWiFiStatusForFlags(row.flags), row.localWiFi);
    }
}

TEST(ReachabilityTargets, AreMadeForHostsAndInternetAddressesOnly)
{
    // Targets that can't be made give an empty result, which callers must test before use.
    EXPECT_FALSE(Reachability::reachabilityWithHostName(""));
    EXPECT_FALSE(Reachability::reachabilityWithAddress(nullptr));
    sockaddr_un local {};
    local.sun_family = AF_UNIX;
    EXPECT_FALSE(Reachability::reachabilityWithAddress(reinterpret_cast<sockaddr*>(&local)));

    auto wifi = Reachability::reachabilityForLocalWiFi();
    ASSERT_TRUE(wifi);
    EXPECT_TRUE(wifi->localWiFiRef());
    EXPECT_FALSE(Reachability::reachabilityForInternetConnection()->localWiFiRef());

    // Loopback is always routed, on a link of our own.
    sockaddr_in loopback {};
    // INADDR_LOOPBACK is in host byte order while s_addr holds network order, hence htonl.
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(
        Reachability::reachabilityWithAddress(reinterpret_cast<sockaddr*>(&loopback))->currentReachabilityStatus(),
        NetworkReachableWiFi);
    EXPECT_EQ(Reachability::reachabilityWithHostName("localhost")->currentReachabilityStatus(), NetworkReachableWiFi);
}

// Counts the change notifications of one Reachability, with the threads they came on.
class ChangeCounter {
public:
    // Passing the Reachability as the sender keeps other objects' notifications out of the count.
    // The callback holds this, which stays valid because the mutex member makes the class
    // impossible to copy or move.
    explicit ChangeCounter(const Reachability* reachability)
        : m_observer(fnd::NotificationCenter::defaultCenter(),
            fnd::NotificationCenter::defaultCenter().addObserver(
                kNetworkReachabilityChangedNotification, reachability, [this](const fnd::Notification&) {
                    std::lock_guard lock(m_mutex);
                    m_threads.push_back(std::this_thread::get_id());
                }))
    {
    }
    size_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_threads.size();
    }
    // Returns a copy made under the lock, so the caller can read it while more notifications come
    // in.
    std::vector<std::thread::id> threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread::id> m_threads;
    // Declared last on purpose: it is built after the mutex and the list its callback uses, and
    // destroyed before them.
    fnd::ScopedObserver m_observer;
};

// Pumps the calling thread's loop until nothing is left to run.
void drain()
{
    // The result is not looked at, so a drain cut off after 60 seconds shows up only in the
    // caller's next check.
    RunLoop::current().runUntil([] { return RunLoop::current().pendingCount() == 0; }, 60);
}

class ReachabilityOverride : public testing::Test {
protected:
    // The override outlives the test body, so it is lifted here, which also happens when an ASSERT
    // ends a test early.
    void TearDown() override { ReachabilityTarget::setTestFlags(std::nullopt); }
};

TEST_F(ReachabilityOverride, EachChangePostsOnceUntilTheNotifierStops)
{
    auto reachability = Reachability::reachabilityForInternetConnection();
    ChangeCounter changes(reachability.get());
    ASSERT_TRUE(reachability->startNotifier());

    ReachabilityTarget::setTestFlags(Reachable | Cellular);
    drain();
    EXPECT_EQ(changes.count(), 1u);
    EXPECT_EQ(reachability->currentReachabilityStatus(), NetworkReachableWWAN);

    // Two answers from one set of flags: the status is not reachable, yet connectionRequired is
    // true, which tells the caller that a connection could be made.
    ReachabilityTarget::setTestFlags(Reachable | ConnectionRequired);
    drain();
    EXPECT_EQ(changes.count(), 2u);
    EXPECT_EQ(reachability->currentReachabilityStatus(), NetworkNotReachable);
    EXPECT_TRUE(reachability->connectionRequired());

    // A change already on its way when the notifier stops is not delivered either.
    ReachabilityTarget::setTestFlags(Reachable);
    reachability->stopNotifier();
    drain();
    ReachabilityTarget::setTestFlags(0);
    drain();
    EXPECT_EQ(changes.count(), 2u);
    // The status is worked out when asked for, so it follows the flags even with the notifier
    // stopped.
    EXPECT_EQ(reachability->currentReachabilityStatus(), NetworkNotReachable);

    // A stopped notifier can be started again on the same object.
    ASSERT_TRUE(reachability->startNotifier());
    ReachabilityTarget::setTestFlags(Reachable | Direct);
    drain();
    EXPECT_EQ(changes.count(), 3u);

    ReachabilityTarget::setTestFlags(Reachable);
    reachability.reset(); // destroying it stops its notifier
    drain();
    EXPECT_EQ(changes.count(), 3u);
}

TEST_F(ReachabilityOverride, ChangesArePostedOnTheLoopThatScheduledTheNotifier)
{
    std::mutex mutex;
    std::condition_variable ready;
    bool scheduled = false;
    bool posted = false;
    std::vector<std::thread::id> seenOn;
    std::thread::id loopThread;
    // The object, its notifier and the counter all live on this thread, while the flags are
    // changed from the main one. The notification must still come here.
    std::thread worker([&] {
        auto reachability = Reachability::reachabilityForInternetConnection();
        ChangeCounter changes(reachability.get());
        bool started = reachability->startNotifier();
        {
            std::lock_guard lock(mutex);
            scheduled = true;
            loopThread = std::this_thread::get_id();
        }
        ready.notify_one();
        // The main thread has been woken already, so giving up here can't leave it waiting. seenOn
        // stays empty and the size check after the join fails.
        if (!started) return;
        RunLoop::current().runUntil([&] { return changes.count() >= 1; }, 10);
        // Whatever the change posted here was queued before setTestFlags returned: run it all, then count.
        RunLoop::current().runUntil(
            [&] {
                std::lock_guard lock(mutex);
                return posted;
            },
            10);
        drain();
        // Needs no lock: the main thread reads it after join.
        seenOn = changes.threads();
    });
    {
        std::unique_lock lock(mutex);
        // The condition covers both a worker that was ready before the wait began and a wake-up
        // without cause.
        ready.wait(lock, [&] { return scheduled; });
    }
    // Must come after the worker has started its notifier, or there would be nobody to tell.
    ReachabilityTarget::setTestFlags(Reachable);
    {
        std::lock_guard lock(mutex);
        posted = true;
    }
    // Runs this thread's loop too, so that a change queued here by mistake gets a chance to be
    // delivered and counted.
    drain();
    worker.join();
    ASSERT_EQ(seenOn.size(), 1u);
    EXPECT_EQ(seenOn[0], loopThread);
    EXPECT_NE(seenOn[0], std::this_thread::get_id());
}

// Path of the running test program, empty if the link can't be read. readlink adds no closing
// zero, so the string is made from the returned length.
std::string selfPath()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, length) : std::string();
}

// Runs in a network namespace of its own (see the test below), where only `lo` exists.
TEST(ReachabilityInNetworkNamespace, DefaultRouteAddedIsNotifiedAndReachable)
{
    if (!std::getenv("LUMENTRA_IN_NETNS")) GTEST_SKIP() << "runs only inside the namespace the next test makes";
    // In a new namespace lo exists but is down, and no route can use it until it is up.
    ASSERT_EQ(test::run("ip link set lo up"), 0);
    auto reachability = Reachability::reachabilityForInternetConnection();
    EXPECT_EQ(reachability->currentReachabilityStatus(), NetworkNotReachable);
    ChangeCounter changes(reachability.get());
    ASSERT_TRUE(reachability->startNotifier());

    // A default route through lo is enough to count as reachable, so the test needs no real
    // network.
    ASSERT_EQ(test::run("ip route add default dev lo"), 0);
    // This change comes from the system in its own time, so it is waited for; drain() could find
    // the loop empty and return too early.
    EXPECT_EQ(RunLoop::current().runUntil([&] { return changes.count() >= 1; }, 10), fnd::RunLoopResult::Finished);
    EXPECT_EQ(reachability->currentReachabilityStatus(), NetworkReachableWiFi);

    ASSERT_EQ(test::run("ip route del default dev lo"), 0);
    EXPECT_EQ(RunLoop::current().runUntil([&] { return changes.count() >= 2; }, 10), fnd::RunLoopResult::Finished);
    EXPECT_EQ(reachability->currentReachabilityStatus(), NetworkNotReachable);
}

TEST(ReachabilityFromTheRoutingTable, FollowsTheDefaultRouteInAFreshNetworkNamespace)
{
    // Keeps the program from starting itself again without end if it is run with the variable set
    // and no filter.
    if (std::getenv("LUMENTRA_IN_NETNS")) GTEST_SKIP() << "already inside";
    // Tries first whether namespaces are allowed here. The -r option maps the user to root inside,
    // which the ip commands of the inner test need; -n gives the separate network.
    if (test::run("unshare -rn true 2>/dev/null") != 0) GTEST_SKIP() << "unshare -rn is not permitted here; skipped";
    std::string output;
    // The inner run's error output is joined to its normal output, so a failure here shows
    // everything it printed.
    int status = test::run("LUMENTRA_IN_NETNS=1 unshare -rn " + test::shellQuote(selfPath())
            + " --gtest_filter=ReachabilityInNetworkNamespace.* 2>&1",
        &output);
    EXPECT_EQ(status, 0) << output;
    // The exit status is 0 as well when the inner test is skipped or the filter matches nothing.
    // The line with one passed test proves that it ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace
