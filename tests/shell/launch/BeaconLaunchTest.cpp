// The application's own shell services start the analytics SDK at launch: under the test driver, with a loopback
// report server (tests/peers/beacon_peer.py) as its configured host, the launch sends one report of the device and
// no session, and keeps its archives among the home's caches, never among the user's books.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "library/service/ShellScreens.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRConfiguration.h"
#include "shell/launch/AppShellServices.h"
#include "shell/launch/epubAppDelegate.h"
#include "shell/screens/AppShellScreens.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "telemetry/beacon/BeaconAnalytics.h"
#include "telemetry/beacon/BeaconSession.h"
#include "ui/core/Application.h"
#include "ui/core/ApplicationMain.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

size_t reportsIn(const std::string& log)
{
    if (!std::filesystem::exists(log)) return 0;
    const std::string text = test::readFile(log);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The files under `folder` whose names speak of the analytics SDK, relative to it.
std::vector<std::string> beaconFiles(const std::string& folder)
{
    std::vector<std::string> found;
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name.find("beacon") != std::string::npos || name.find("Beacon") != std::string::npos
            || name.find("initialTimestamp") != std::string::npos)
            found.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

class BeaconLaunchTest : public test::AppHomeTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        setenv("LUMENTRA_PASTEBOARD_DIR", m_shared.file("pasteboards").c_str(), 1);
        setenv("BEACON_PEER_LOG", m_shared.file("requests").c_str(), 1);
        m_peer = std::make_unique<test::HttpPeer>("beacon_peer.py");
        setenv("LUMENTRA_BEACON_ADDRESS", m_peer->url("").c_str(), 1);
    }
    void TearDown() override
    {
        m_peer.reset();
        unsetenv("LUMENTRA_BEACON_ADDRESS");
        unsetenv("BEACON_PEER_LOG");
        unsetenv("LUMENTRA_PASTEBOARD_DIR");
        test::AppHomeTest::TearDown();
    }
    // One start of the application in this home, in a process of its own (as a start is), until the peer has
    // received `reports` reports in all.
    void start(size_t reports, const std::string& book = "")
    {
        const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
        std::string out;
        EXPECT_EQ(test::run("LUMENTRA_TEST_HOME=" + test::shellQuote(fnd::AppHome::root()) + " LUMENTRA_TEST_REPORTS="
                          + std::to_string(reports) + (GetParam() ? " LUMENTRA_TEST_PAD=1" : "")
                          + (book.empty() ? "" : " LUMENTRA_TEST_BOOK=" + test::shellQuote(book)) + " " + self
                          + " --gtest_also_run_disabled_tests"
                          + " --gtest_filter='BeaconLaunchOnce.DISABLED_StartsTheApplication' 2>&1",
                      &out),
            0)
            << out;
    }
    // Python checks on the reports received, r being their list; "ok" when they hold.
    std::string checkRequests(const std::string& checks)
    {
        const std::string script = m_shared.file("check.py");
        test::writeFile(script,
            "import json\nr = [json.loads(l) for l in open('" + m_shared.file("requests") + "')]\n" + checks
                + "\nprint('ok')\n");
        std::string out;
        test::run("/usr/bin/python3 " + test::shellQuote(script) + " 2>&1", &out);
        return out;
    }

    test::TempDir m_shared;
    std::unique_ptr<test::HttpPeer> m_peer;
};

} // namespace

// Run by the test below in a process of its own: one start of the application, as main() makes it, until its
// launch report has arrived.
TEST(BeaconLaunchOnce, DISABLED_StartsTheApplication)
{
    const char* home = std::getenv("LUMENTRA_TEST_HOME");
    const char* reports = std::getenv("LUMENTRA_TEST_REPORTS");
    const char* log = std::getenv("BEACON_PEER_LOG");
    if (!home || !reports || !log) GTEST_SKIP() << "run by the launch test";
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::AppHome::setRoot(home);
    fnd::Bundle::setMainBundlePath(test::bundleDir());
    ui::TestDriver driver(std::getenv("LUMENTRA_TEST_PAD") ? fnd::DeviceProfile::pad() : fnd::DeviceProfile::phone());
    ShellScreens::install(std::make_shared<AppShellScreens>());
    SHRConfiguration::forgetSharedInstanceForTesting();
    AppShellServices services("");
    auto delegate = std::make_shared<epubAppDelegate>(services, driver.windowRef(), ShellConfiguration());
    ui::ApplicationMain(delegate, fnd::Value(), [] { return 0; });
    const size_t expected = static_cast<size_t>(std::atoi(reports));
    EXPECT_TRUE(driver.runUntil([&] { return reportsIn(log) >= expected; }, 60)) << expected << " reports";
    if (const char* book = std::getenv("LUMENTRA_TEST_BOOK")) {
        // A book handed over and opened, the window minimised (a pause's report), then closed (the end's).
        ui::Application::sharedApplication().deliverOpenURL(std::string("file://") + book);
        EXPECT_TRUE(driver.runUntil(
            [] {
                auto session = BeaconSession::currentSession();
                if (!session) return false;
                for (const auto& event : session->eventLog())
                    if (event.name == "Открыта книга") return true;
                return false;
            },
            120));
        driver.minimizeWindow();
        EXPECT_TRUE(driver.runUntil([&] { return reportsIn(log) >= expected + 1; }, 60)) << "the pause's report";
        // Its sender done (its background task ended), the end's report does not find the network taken.
        EXPECT_TRUE(
            driver.runUntil([] { return ui::Application::sharedApplication().openBackgroundTaskCount() == 0; }, 60));
        driver.closeWindow();
        EXPECT_TRUE(driver.runUntil([&] { return reportsIn(log) >= expected + 2; }, 60)) << "the end's report";
    }
    BeaconSession::flushPendingWritesForTesting();
    ShellScreens::install(nullptr);
    SHRConfiguration::forgetSharedInstanceForTesting();
}

namespace {

TEST_P(BeaconLaunchTest, TheLaunchSendsOneReportOfTheDeviceAndNoSession)
{
    start(1);
    const std::string family = GetParam() ? "8" : "2";
    const std::string screen
        = GetParam() ? "{'scr.width': '768', 'scr.height': '1024'}" : "{'scr.width': '320', 'scr.height': '480'}";
    EXPECT_EQ(checkRequests(R"(
assert len(r) == 1, r
b = r[0]
assert 'error' not in b and b['crcOk'] and b['contentType'] == 'application/octet-stream', b
assert b['protocol'] == 22 and b['adMarker'] == 0 and 'adKind' not in b and 'appSpot' not in b, b
assert b['imageCacheTime'] == 0 and b['images'] == [] and b['family'] == )"
                  + family + R"( and b['agent'] == 75, b
assert b['apiKey'] == 'K7RW2MQX9TDN4BHC6PJA' and b['appVersion'] == '1', b
assert [i['type'] for i in b['identifiers']] == [0, 2, 4, 3] and b['identifiers'][3]['status'] == 1, b
p = dict(b['properties'])
assert p.pop('device.model.1') and p == )"
                  + screen + R"(, b
assert b['sessions'] == [], b
)"),
        "ok\n");
    // Named by the key's FNV-1a hash, among the home's caches; nothing among the user's books.
    const std::string hash = BeaconSession::apiKeyHash("K7RW2MQX9TDN4BHC6PJA");
    EXPECT_EQ(hash, "1189991375");
    EXPECT_EQ(beaconFiles(fnd::AppHome::cachesPath()),
        (std::vector<std::string> { ".beaconCurrent" + hash + "_75.archive", ".beaconSent" + hash + "_75.archive",
            ".beaconStored" + hash + "_75.archive", ".initialTimestamp" + hash + ".archive" }));
    EXPECT_EQ(beaconFiles(fnd::AppHome::documentsPath()), std::vector<std::string> {});

    // The next start finds the shared identifier the first one left.
    start(2);
    EXPECT_EQ(checkRequests(R"(
assert len(r) == 2 and r[1]['identifiers'][3]['status'] == 2, r[1]
assert r[1]['identifiers'][3]['value'] == r[0]['identifiers'][3]['value'], r
)"),
        "ok\n");
}

TEST_P(BeaconLaunchTest, ABookOpenedThenThePauseAndTheEndReportTheSessionWithItsEvents)
{
    if (GetParam()) GTEST_SKIP() << "the phone's run covers it";
    start(1, test::sourceDir() + "/resources/books/sample.epub");
    EXPECT_EQ(checkRequests(R"(
assert len(r) == 3, r
launch, pause, end = r
assert launch['sessions'] == [], launch
for b in (pause, end):
    assert 'error' not in b and b['crcOk'] and len(b['sessions']) == 1, b
s = pause['sessions'][0]
assert s['length'] >= 0 and s['userId'] and s['internet'], s
names = [(e['logId'], e['name']) for e in s['events']]
assert names == [(1, 'Скачали новую книгу'), (2, 'Открыта книга')], names
assert sorted(p[0] for p in s['events'][1]['parameters']) == ['Автор', 'Название'], s['events'][1]
assert s['eventCounts'] == {'Скачали новую книгу': 1, 'Открыта книга': 1}, s
assert end['sessions'][0]['start'] == s['start'] and end['sessions'][0]['events'] == s['events'], end
)"),
        "ok\n");
    const std::string hash = BeaconSession::apiKeyHash("K7RW2MQX9TDN4BHC6PJA");
    EXPECT_FALSE(std::filesystem::exists(fnd::AppHome::cachesPath() + "/.beaconCurrent" + hash + "_75.archive"))
        << "the ended session left its archive for the saved list";
}

INSTANTIATE_TEST_SUITE_P(Devices, BeaconLaunchTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Pad" : "Phone"; });

} // namespace
} // namespace lumentra
