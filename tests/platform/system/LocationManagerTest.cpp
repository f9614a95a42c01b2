// Fixes from the three roads: a source a test injects, a fixed place from the configuration, and GeoClue2 on a
// private bus (run by geoclue_session.sh, with tests/peers/geoclue_peer.py as the service).
#include <cstdlib>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "system/GLibThread.h"
#include "system/GeoClueLocation.h"
#include "system/LocationManager.h"

using namespace lumentra;
using namespace lumentra::sys;

namespace {

// One call to the delegate, kept by value so that it can be examined after the call has returned.
// The old fix is empty when the manager had none before.
struct Update {
    Location location;
    std::optional<Location> old;
};

class RecordingDelegate : public LocationManagerDelegate {
public:
    void locationManagerDidUpdateToLocation(
        LocationManager&, const Location& newLocation, const std::optional<Location>& oldLocation) override
    {
        updates.push_back({ newLocation, oldLocation });
    }
    std::vector<Update> updates;
};

// Hands out the fixes a test pushes, while a watch runs.
class InjectedSource : public LocationSource, public std::enable_shared_from_this<InjectedSource> {
public:
    LocationAuthorizationStatus authorizationStatus() override { return status; }
    std::unique_ptr<LocationWatch> startUpdating(Deliver deliver) override
    {
        // The callback is held only while the watch lives, and its presence is what tells push()
        // that somebody is listening.
        m_deliver = std::move(deliver);
        ++starts;
        return std::make_unique<Watch>(*this);
    }
    // Queues the fix on the main run loop, so nothing reaches the delegate until the test runs
    // that loop. Without a watch it does nothing. The task carries its own copy of the callback,
    // so ending the watch does not withdraw a fix already queued.
    void push(const Location& fix)
    {
        if (m_deliver) fnd::RunLoop::main().perform([deliver = m_deliver, fix] { deliver(fix); });
    }
    LocationAuthorizationStatus status = LocationAuthorizationStatus::NotDetermined;
    int starts = 0;
    int stops = 0;

private:
    // Its lifetime is the period of updating: destroying it counts a stop and takes the callback
    // away. It holds a plain reference, so the source must outlive it.
    struct Watch : LocationWatch {
        explicit Watch(InjectedSource& source)
            : source(source)
        {
        }
        ~Watch() override
        {
            ++source.stops;
            source.m_deliver = nullptr;
        }
        InjectedSource& source;
    };
    Deliver m_deliver;
};

// Sets an environment variable for the life of the object (unset with nullptr), and puts it back after.
class Environment {
public:
    // Keeps the name as a pointer, so the text must outlive the object, as the literals used here
    // do. The old value is copied before the change, because setenv may invalidate what getenv
    // returned.
    Environment(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        set(value);
    }
    ~Environment() { set(m_old ? m_old->c_str() : nullptr); }

private:
    void set(const char* value)
    {
        if (value)
            setenv(m_name, value, 1);
        else
            unsetenv(m_name);
    }
    const char* m_name;
    // Empty means that the variable was not set at all, which the destructor restores by unsetting
    // it. A variable set to empty text gets its empty text back.
    std::optional<std::string> m_old;
};

// Compares all five numbers to within a few units in the last place. A mismatch is reported
// without ending the test.
void expectFix(const Location& got, const Location& expected)
{
    EXPECT_DOUBLE_EQ(got.latitude, expected.latitude);
    EXPECT_DOUBLE_EQ(got.longitude, expected.longitude);
    EXPECT_DOUBLE_EQ(got.horizontalAccuracy, expected.horizontalAccuracy);
    EXPECT_DOUBLE_EQ(got.altitude, expected.altitude);
    EXPECT_DOUBLE_EQ(got.verticalAccuracy, expected.verticalAccuracy);
}

// The variable's presence alone decides, even if its value is empty.
bool insideGeoClueSession()
{
    return std::getenv("LUMENTRA_TEST_GEOCLUE") != nullptr;
}

} // namespace

TEST(InjectedLocation, AnswersTheQuestionsAndEachFixReachesTheDelegateWithTheOneBeforeUntilStopped)
{
    auto source = std::make_shared<InjectedSource>();
    source->status = LocationAuthorizationStatus::Authorized;
    LocationManager::setInjectedSource(source);
    EXPECT_TRUE(LocationManager::locationServicesEnabled());
    EXPECT_EQ(LocationManager::authorizationStatus(), LocationAuthorizationStatus::Authorized);
    EXPECT_FALSE(LocationManager::significantLocationChangeMonitoringAvailable());
    {
        // The delegate is declared before the manager, so it is destroyed after it and the
        // manager's pointer stays good throughout.
        RecordingDelegate delegate;
        LocationManager manager;
        manager.setDelegate(&delegate);
        manager.startUpdatingLocation();
        // Starting again while updates run must not open a second watch, so the source still
        // counts one start.
        manager.startUpdatingLocation();
        EXPECT_EQ(source->starts, 1);
        // The numbers are latitude, longitude, horizontal accuracy, altitude and vertical
        // accuracy. A vertical accuracy of -1 goes with an altitude that is not known.
        const Location first { 55.7558, 37.6173, 65, 0, -1 };
        const Location second { 55.7560, 37.6180, 10, 144, 8 };
        source->push(first);
        source->push(second);
        // Both fixes are still queued at this point. The loop delivers them in the order they were
        // pushed.
        fnd::RunLoop::main().runPending();
        ASSERT_EQ(delegate.updates.size(), 2u);
        EXPECT_FALSE(delegate.updates[0].old);
        expectFix(delegate.updates[1].location, second);
        ASSERT_TRUE(delegate.updates[1].old);
        expectFix(*delegate.updates[1].old, first);
        ASSERT_TRUE(manager.location());
        expectFix(*manager.location(), second);
        manager.stopUpdatingLocation();
        EXPECT_EQ(source->stops, 1);
        // The watch is gone, so this push queues nothing and the count of updates stays at two.
        source->push(first);
        fnd::RunLoop::main().runPending();
        EXPECT_EQ(delegate.updates.size(), 2u);
    }
    // The injected source is shared by the whole program, so it is taken out again before other
    // tests ask for locations.
    LocationManager::setInjectedSource(nullptr);
}

TEST(FixedLocation, ComesFromTheEnvironmentWithUnknownAltitudeAndWithoutItLocationServicesAreOff)
{
    if (insideGeoClueSession()) GTEST_SKIP() << "run where no GeoClue answers";
    struct Row {
        const char* text;
        std::optional<Location> fix;
    };
    // Latitude and longitude are required and accuracy is optional, 0 when left out; blanks around
    // the numbers are ignored. Latitude past 90, longitude past 180, a negative accuracy, a fourth
    // number, words, "nan" and empty text give no fix.
    const Row rows[] = {
        { "55.7558,37.6173", Location { 55.7558, 37.6173, 0, 0, -1 } },
        { " -33.8568 , 151.2153 , 25 ", Location { -33.8568, 151.2153, 25, 0, -1 } },
        { "91,0", std::nullopt },
        { "10,181", std::nullopt },
        { "10,20,-5", std::nullopt },
        { "10,20,5,7", std::nullopt },
        { "north,20", std::nullopt },
        { "nan,20", std::nullopt },
        { "", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Set afresh for each row and put back at the end of the round, also when the round ends
        // early for a row without a fix.
        Environment fixed("LUMENTRA_FIXED_LOCATION", row.text);
        const std::optional<Location> parsed = LocationManager::parseFixedLocation(row.text);
        // Besides comparing, this guards the dereference of the parsed fix further down.
        ASSERT_EQ(parsed.has_value(), row.fix.has_value());
        EXPECT_EQ(LocationManager::locationServicesEnabled(), row.fix.has_value());
        RecordingDelegate delegate;
        LocationManager manager;
        manager.setDelegate(&delegate);
        manager.startUpdatingLocation();
        fnd::RunLoop::main().runPending();
        if (!row.fix) {
            EXPECT_TRUE(delegate.updates.empty());
            continue;
        }
        expectFix(*parsed, *row.fix);
        EXPECT_EQ(LocationManager::authorizationStatus(), LocationAuthorizationStatus::Authorized);
        ASSERT_EQ(delegate.updates.size(), 1u);
        expectFix(delegate.updates[0].location, *row.fix);
    }
}

TEST(GeoClueLocation, StartsAClientAsLumentraAndReadsEachFixAndARefusalIsStatusDenied)
{
    auto threadsNamed = [](const std::string& name) {
        int count = 0;
        for (const fnd::Thread::Record& thread : fnd::Thread::liveThreads()) count += thread.name == name;
        return count;
    };
    if (!insideGeoClueSession()) GTEST_SKIP() << "needs the private bus of tests/peers/geoclue_session.sh";
    test::HttpPeer peer("geoclue_peer.py");
    // Asks the peer over HTTP and waits for the answer. A failed request gives an empty string,
    // which matches none of the expected replies.
    auto get = [&](const std::string& path) {
        std::optional<fnd::Data> body = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url(path)), nullptr, nullptr);
        return body ? std::string(body->begin(), body->end()) : std::string();
    };
    // A fixed place is configured too: GeoClue comes first.
    Environment fixed("LUMENTRA_FIXED_LOCATION", "1,2");
    EXPECT_TRUE(GeoClueLocation::isAvailable());
    EXPECT_TRUE(LocationManager::locationServicesEnabled());
    // The fixed place alone would answer Authorized, so NotDetermined shows that GeoClue was asked
    // instead.
    EXPECT_EQ(LocationManager::authorizationStatus(), LocationAuthorizationStatus::NotDetermined);
    {
        RecordingDelegate delegate;
        LocationManager manager;
        manager.setDelegate(&delegate);
        manager.startUpdatingLocation();
        // The state is compared as exact text, so the order of keys and the spacing must be those
        // the peer writes.
        const std::string started = R"({"clients": [{"desktopId": "lumentra", "accuracyLevel": 8, "started": true, "stops": 0}]})";
        // The client starts in the background, so its state is polled for up to 30 seconds. A fix
        // sent before the client has started might reach nobody.
        ASSERT_EQ(fnd::RunLoop::main().runUntil([&] { return get("/state") == started; }, 30), fnd::RunLoopResult::Finished)
            << get("/state");
        EXPECT_EQ(threadsNamed(GLibThread::kName), 1) << "the watch is served on the one GLib thread the program lists";
        EXPECT_EQ(threadsNamed("GeoClue watch"), 0) << "and on no thread of its own";
        EXPECT_EQ(get("/fix?lat=55.7558&lon=37.6173&acc=20"), "sent");
        ASSERT_EQ(fnd::RunLoop::main().runUntil([&] { return delegate.updates.size() == 1; }, 30),
            fnd::RunLoopResult::Finished);
        // The peer was given no altitude, which reads as altitude 0 with vertical accuracy -1.
        expectFix(delegate.updates[0].location, { 55.7558, 37.6173, 20, 0, -1 });
        EXPECT_EQ(get("/fix?lat=55.7560&lon=37.6180&acc=12&alt=144.5"), "sent");
        ASSERT_EQ(fnd::RunLoop::main().runUntil([&] { return delegate.updates.size() == 2; }, 30),
            fnd::RunLoopResult::Finished);
        // When an altitude comes, the vertical accuracy takes the same 12 as the horizontal one.
        expectFix(delegate.updates[1].location, { 55.7560, 37.6180, 12, 144.5, 12 });
        ASSERT_TRUE(delegate.updates[1].old);
        manager.stopUpdatingLocation();
        // Stopping waits for GeoClue to have stopped the client.
        EXPECT_EQ(get("/state"), R"({"clients": [{"desktopId": "lumentra", "accuracyLevel": 8, "started": false, "stops": 1}]})");
    }
    // The peer must be refusing before the second manager starts, or that manager's client would
    // be accepted like the first.
    EXPECT_EQ(get("/refuse"), "refusing");
    RecordingDelegate delegate;
    LocationManager manager;
    manager.setDelegate(&delegate);
    manager.startUpdatingLocation();
    // The refusal arrives later than the start, so the test waits for it before reading the
    // status.
    ASSERT_EQ(fnd::RunLoop::main().runUntil([] { return GeoClueLocation::hasRefused(); }, 30), fnd::RunLoopResult::Finished);
    EXPECT_EQ(LocationManager::authorizationStatus(), LocationAuthorizationStatus::Denied);
    EXPECT_TRUE(delegate.updates.empty());
}
