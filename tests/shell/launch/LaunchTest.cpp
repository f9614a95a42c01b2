// The application's launch against the recording services: the order of the launch's calls, the life cycle's
// breadcrumbs as the preferences file holds them, the reports about the previous run on a loopback report
// server, the hand-over of URLs and the dispatch of pushes.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "RecordingShellServices.h"
#include "engine/book/ScreenScale.h"
#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "foundation/UncaughtException.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "library/service/ShellScreens.h"
#include "library/shelf/GridController.h"
#include "peers/HttpPeer.h"
#include "shell/launch/ShelfRoot.h"
#include "shell/launch/epubAppDelegate.h"
#include "shell/screens/AppShellScreens.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "telemetry/tally/TallySession.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationBar.h"
#include "ui/core/Application.h"
#include "ui/core/ApplicationMain.h"
#include "ui/testing/TestDriver.h"
#include "util/codec/QVDigest.h"
#include "util/json/yajl/YAJL.h"
#include "util/net/NetworkIndicator.h"

namespace lumentra {
namespace {

// The same digest is expected both as the analytics user id in the launch's steps and as the
// "udid" field of a report.
const std::string kUdid = QVDigest::md5sum(TallySession::macAddress());

// Runs launches of the real delegate over recording services. The tests set up `services` and
// `configuration`, call launch(), then compare the log of calls, the preferences and what the
// loopback server received. The home lasts for the whole test, so a second launch reads the
// breadcrumbs the first one left.
class LaunchTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        ShellScreens::install(std::make_shared<AppShellScreens>());
    }
    void TearDown() override
    {
        // The delegate was made with the driver's window, so it goes before the driver.
        ShellScreens::install(nullptr);
        delegate.reset();
        driver.reset();
        test::AppHomeTest::TearDown();
    }

    // A launch as the application's entry runs one, up to the point where the main loop would run.
    void launch(const fnd::Value& options = fnd::Value())
    {
        // The delegate gets the configuration here, so the tests fill in addresses and ids before
        // calling launch().
        delegate = std::make_shared<epubAppDelegate>(services, driver->windowRef(), configuration);
        // The function given as the main loop returns at once, so ApplicationMain comes back to
        // the test. What the launch queued for the loop runs in runPending().
        ui::ApplicationMain(delegate, options, [] { return 0; });
        driver->runPending();
    }
    // A fresh process over the same home: the services and the delegate made anew.
    void relaunch(const fnd::Value& options = fnd::Value())
    {
        // Only the preferences and files of the home survive, along with `configuration`. The
        // assignment to `services` empties its log and also resets switches such as
        // pendingCrashReport, so a test that needs one of them set must build the launch by hand.
        delegate.reset();
        driver.reset();
        services = test::RecordingShellServices();
        driver = std::make_unique<ui::TestDriver>();
        launch(options);
    }
    // Launch options with a single entry, such as the URL or the push that started the
    // application.
    static fnd::Value options(const char* key, fnd::Value value)
    {
        fnd::Value options = fnd::Value::dictionary();
        options.set(key, std::move(value));
        return options;
    }
    std::string bundleVersion() const
    {
        return fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion").asString();
    }
    // What the loopback server kept, once the uploads started have ended.
    fnd::Value received(const test::HttpPeer& peer)
    {
        // The server is asked only after the count of running transfers has fallen to 0; asked
        // earlier, it could miss a report still on its way. Its list grows over the test: a second
        // report is found at index 1. An answer that is absent or unreadable counts as an empty
        // list.
        EXPECT_TRUE(driver->runUntil([] { return NetworkIndicator::count() == 0; }, 30));
        fnd::HTTPURLResponse response;
        std::optional<fnd::Data> body
            = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url("/received")), &response, nullptr);
        if (!body) return fnd::Value::array();
        return yajl_JSON(fnd::Value::data(*body)).value_or(fnd::Value::array());
    }
    // Sets the status the peer gives to the uploads that follow. It has to be called before the
    // launch whose upload it is meant for.
    static void answerWith(const test::HttpPeer& peer, int status)
    {
        fnd::URLConnection::sendSynchronousRequest(
            fnd::URLRequest(peer.url("/answer?code=" + std::to_string(status))), nullptr, nullptr);
    }
    // The previous run's breadcrumbs as a run killed while active leaves them.
    static void previousRunEndedAbruptly()
    {
        fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
        defaults.setBool(false, "appplicationTerminatedCorrectly");
        defaults.setObject(fnd::Value("Initialization"), "lastRanBlock");
        defaults.setObject(fnd::Value::date(0), "crashDate");
        defaults.synchronize();
    }

    // Held by pointer so that a test can throw the window away and start with a new one, as a new
    // process would.
    std::unique_ptr<ui::TestDriver> driver = std::make_unique<ui::TestDriver>();
    test::RecordingShellServices services;
    ShellConfiguration configuration;
    std::shared_ptr<epubAppDelegate> delegate;
};

// The log a launch must leave, in order. Two parts vary: the crash calls handed in by the caller,
// and the hyphenator's warm-up, which appears only when hyphenation is on.
std::vector<std::string> launchSteps(bool hyphenation, std::vector<std::string> crashReport)
{
    std::vector<std::string> steps = {
        "share.flushOfflineQueue",
        "share.installConfiguration",
        "beacon.setAppVersion " + fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion").asString(),
        "beacon.startSession K7RW2MQX9TDN4BHC6PJA",
        "beacon.setUserID " + kUdid,
        "tally.startSession 1tu67g56k90b4c12z1l8f96-3p5r56q3-3e4t-92t8-k1h4-39e3z0b67d93",
        "store.install",
        "library.manager",
        "settings.manager",
    };
    // The look for a pending crash log comes before crash reporting is enabled: "crash.hasPending"
    // alone without a log, followed by "crash.loadPending" with one.
    steps.insert(steps.end(), crashReport.begin(), crashReport.end());
    steps.push_back("crash.enable");
    steps.push_back("settings.hyphenationEnabled");
    if (hyphenation) steps.push_back("hyphenator.warmUp");
    steps.push_back("ppi.prepare");
    steps.push_back("rate.appLaunched 1");
    steps.push_back("library.rescan");
    return steps;
}

// The rows cover the four combinations of a pending crash log and hyphenation. They share one
// home, so the rows after the first start over the preferences of the row before; the expected
// steps are the same all the same.
TEST_F(LaunchTest, TheLaunchCallsTheServicesInTheOrderOfItsSteps)
{
    test::HttpPeer peer("shell_peer.py");
    struct Row {
        const char* name;
        bool pendingLog;
        bool hyphenation;
        std::vector<std::string> crashReport;
    };
    const Row rows[] = {
        { "first run", false, false, { "crash.hasPending" } },
        { "hyphenation on", false, true, { "crash.hasPending" } },
        { "pending crash log", true, false, { "crash.hasPending", "crash.loadPending" } },
        { "pending crash log, hyphenation on", true, true, { "crash.hasPending", "crash.loadPending" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        configuration.reportAddress = peer.url("");
        services = test::RecordingShellServices();
        services.pendingCrashReport = row.pendingLog;
        // Filled in for each row, though only pendingCrashReport decides whether the log is
        // loaded.
        services.crashLog = { 'q', 'v' };
        services.hyphenation = row.hyphenation;
        driver = std::make_unique<ui::TestDriver>();
        launch();
        // The purge comes whenever the server has answered: it is no step of the launch.
        std::vector<std::string> calls;
        for (const std::string& entry : services.log)
            if (entry != "crash.purge") calls.push_back(entry);
        EXPECT_EQ(calls, launchSteps(row.hyphenation, row.crashReport));

        ui::Application& application = ui::Application::sharedApplication();
        EXPECT_EQ(application.registeredRemoteNotificationTypes(), 7u);
        EXPECT_EQ(application.applicationIconBadgeNumber(), 0);
        EXPECT_EQ(application.statusBarStyle(), ui::StatusBarStyle::BlackOpaque);
        EXPECT_EQ(application.applicationState(), ui::ApplicationState::Active);
        EXPECT_NE(fnd::uncaughtExceptionHandler(), nullptr);
        // An assertion, because the lines below dereference the shelf root.
        ASSERT_NE(delegate->shelfRoot(), nullptr);
        EXPECT_EQ(driver->window().rootViewController().get(), delegate->shelfRoot()->navigation().get());
        EXPECT_EQ(delegate->shelfRoot()->navigation()->topViewController(), delegate->shelfRoot()->gridShelf().get());
        EXPECT_EQ(delegate->shelfRoot()->navigation()->navigationBar().barStyle(), ui::BarStyle::Black);
        // Checked before the wait for the server: the flag tells that a sending was started, not
        // that it succeeded.
        EXPECT_EQ(delegate->sendingPLReport(), row.pendingLog);
        const fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
        // While the application is active the breadcrumb says false, so a run killed at this point
        // reads as an abrupt end at the next launch.
        EXPECT_EQ(defaults.objectForKey("appplicationTerminatedCorrectly"), fnd::Value::boolean(false));
        EXPECT_EQ(defaults.stringForKey("lastRanBlock"), "Initialization");
        EXPECT_TRUE(defaults.objectForKey("crashDate").isDate());
        EXPECT_TRUE(defaults.boolForKey("StorageMoved2"));
        // A pending log is sent, and only once the server has it is it purged.
        received(peer);
        // received() has waited for the transfers to end, so a purge that was due has been logged
        // by now, and a count of 0 means that none came.
        EXPECT_EQ(services.entries("crash.purge").size(), row.pendingLog ? 1u : 0u);
        // Dropped before the next row replaces the services and the window it was made with.
        delegate.reset();
    }
}

TEST_F(LaunchTest, AnUncaughtExceptionIsLoggedToTheAnalytics)
{
    // The launch installs the handler; the log is then cleared so that only the handler's own
    // entry is compared.
    launch();
    services.log.clear();
    // The handler is called directly, as nothing can really go uncaught without ending the test
    // program. The entry joins the exception's type and its text as "type: text".
    fnd::uncaughtExceptionHandler()("std::runtime_error", "the shelf fell");
    EXPECT_EQ(services.log,
        std::vector<std::string> { "beacon.logError Uncaught Вылет приложения std::runtime_error: the shelf fell" });
}

// The breadcrumb the next launch reads, as another program reads the preferences file.
std::string terminatedCorrectlyOnDisk()
{
    // Python prints "True" or "False" for the stored value, and "None" if the key is missing, so a
    // missing breadcrumb is told apart from a false one.
    const std::string command = "python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                                "print(d.get('appplicationTerminatedCorrectly'))\" '"
        + fnd::AppHome::preferencesPath() + "/" + fnd::UserDefaults::kFileName + "'";
    std::string out;
    // If the command cannot be started the result is empty, which matches no expected text.
    // Otherwise the output is read in pieces of up to 64 bytes until fread gives 0.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[64];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    // print ends its output with a newline, which would spoil the comparison.
    return fnd::trimWhitespace(out);
}

// One launch goes through all the events in turn, so each row starts from the state the previous
// one left and their order matters.
TEST_F(LaunchTest, TheLifeCycleLeavesTheBreadcrumbAndTellsTheAnalytics)
{
    launch();
    struct Row {
        const char* event;
        std::function<void(ui::TestDriver&)> act;
        const char* onDisk;
        std::vector<std::string> calls;
    };
    // The file says "False" whenever the application is active and "True" once it is minimised or
    // closed. Going through minimise and restore twice shows that the breadcrumb and the analytics
    // calls follow each change, not just the first.
    const Row rows[] = {
        { "launched", [](ui::TestDriver&) {}, "False", {} },
        { "minimised", [](ui::TestDriver& d) { d.minimizeWindow(); }, "True", { "tally.close", "tally.upload" } },
        { "restored", [](ui::TestDriver& d) { d.restoreWindow(); }, "False",
            { "tally.resume", "tally.upload", "rate.appEnteredForeground 1" } },
        { "minimised again", [](ui::TestDriver& d) { d.minimizeWindow(); }, "True", { "tally.close", "tally.upload" } },
        { "restored again", [](ui::TestDriver& d) { d.restoreWindow(); }, "False",
            { "tally.resume", "tally.upload", "rate.appEnteredForeground 1" } },
        { "closed", [](ui::TestDriver& d) { d.closeWindow(); }, "True", { "tally.close", "tally.upload" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        // Cleared before the event, so the row's calls are those of this event alone; the
        // "launched" row therefore expects none.
        services.log.clear();
        row.act(*driver);
        // Read straight after the event, with no further turn of the loop: the value must already
        // be in the file by then, as a process killed next could not write it any more.
        EXPECT_EQ(terminatedCorrectlyOnDisk(), row.onDisk);
        EXPECT_EQ(services.log, row.calls);
    }
    EXPECT_TRUE(ui::Application::sharedApplication().terminated());
}

// Four runs over one home: the first launch, one after an abrupt end, one after a clean close, and
// one after an abrupt end with a crash log pending. The server's count of reports goes 0, 1, 1, 2.
TEST_F(LaunchTest, ARunThatEndedAbruptlyIsReportedUnlessACrashLogIsPending)
{
    test::HttpPeer peer("shell_peer.py");
    configuration.reportAddress = peer.url("");
    // A first launch: no breadcrumb yet, no report.
    launch();
    EXPECT_EQ(received(peer).count(), 0u);

    // The run ended while active: the next launch tells of it.
    relaunch();
    // relaunch() dropped the window without closing it, so the breadcrumb still said false when
    // the new launch read it.
    fnd::Value reports = received(peer);
    ASSERT_EQ(reports.count(), 1u);
    const fnd::Value report = reports.at(0);
    EXPECT_EQ(report.get("path").asString(), "/stderr");
    const fnd::Value fields = report.get("fields");
    EXPECT_EQ(fields.count(), 7u);
    EXPECT_EQ(fields.get("time").asString(), "unknown");
    // The text after "Last block:" is the "lastRanBlock" breadcrumb. A report about a crash log
    // carries that breadcrumb alone as its error and has a known time, which is how the two kinds
    // are told apart below.
    EXPECT_EQ(fields.get("error").asString(), "abrupt termination - signal \"0\"? Last block: Initialization");
    EXPECT_EQ(fields.get("udid").asString(), kUdid);
    EXPECT_EQ(fields.get("app").asString(), "Lumentra");
    EXPECT_EQ(fields.get("version").asString(), bundleVersion());
    EXPECT_EQ(report.get("files").count(), 0u);

    // Closed cleanly: nothing.
    driver->closeWindow();
    relaunch();
    // Closing the window set the breadcrumb to true, so the count stays at the one report sent
    // before.
    EXPECT_EQ(received(peer).count(), 1u);

    // Ended abruptly again, but with a crash log pending: only the crash report.
    delegate.reset();
    // Done by hand instead of through relaunch(), which would replace the services and lose the
    // pending log set on them.
    driver.reset();
    services = test::RecordingShellServices();
    services.pendingCrashReport = true;
    services.crashLog = { 'q', 'v', 'c', 'r', 'a', 's', 'h', 1, 0, 0xff };
    driver = std::make_unique<ui::TestDriver>();
    launch();
    reports = received(peer);
    // Two, not three: the abrupt end gets no report of its own when a crash log is sent.
    ASSERT_EQ(reports.count(), 2u);
    const fnd::Value crash = reports.at(1);
    EXPECT_EQ(crash.get("fields").count(), 7u);
    EXPECT_EQ(crash.get("fields").get("error").asString(), "Initialization");
    EXPECT_NE(crash.get("fields").get("time").asString(), "unknown");
    const fnd::Value attach = crash.get("files").get("attach");
    EXPECT_EQ(attach.get("filename").asString(), "live_report.qvcrash");
    // The log contains a zero byte and 0xff, so this also shows that it travels as binary and is
    // not cut at the zero. Its ten bytes make 16 characters: three groups of three give "cXZj",
    // "cmFz" and "aAEA", and the last byte gives "/w==".
    EXPECT_EQ(attach.get("base64").asString(), "cXZjcmFzaAEA/w==");
}

// Only an answer of success may remove the log. After an error status or a refused connection it
// is kept, as no copy of it would exist otherwise.
TEST_F(LaunchTest, TheCrashLogIsPurgedOnlyOnceTheServerHasIt)
{
    test::HttpPeer peer("shell_peer.py");
    struct Row {
        const char* name;
        int status; // 0: nobody listens
        bool purged;
    };
    const Row rows[] = { { "200", 200, true }, { "204", 204, true }, { "500", 500, false }, { "404", 404, false },
        { "refused", 0, false } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The status is set on the peer before launch(), which starts the upload. For the refused
        // row there is nothing to set: the address below names a port nobody listens on.
        if (row.status) answerWith(peer, row.status);
        configuration.reportAddress
            = row.status ? peer.url("") : "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort());
        services = test::RecordingShellServices();
        services.pendingCrashReport = true;
        services.crashLog = { 'q', 'v' };
        driver = std::make_unique<ui::TestDriver>();
        launch();
        // True for the refused connection as well, since it tells only that a sending was started.
        EXPECT_TRUE(delegate->sendingPLReport());
        // The purge hangs on the server's answer, so its absence means something only once the
        // transfer has ended.
        EXPECT_TRUE(driver->runUntil([] { return NetworkIndicator::count() == 0; }, 30));
        EXPECT_EQ(services.entries("crash.purge").size(), row.purged ? 1u : 0u);
        delegate.reset();
    }
    // Without a report address nothing starts, so the book handed over is still opened once ready.
    configuration.reportAddress.clear();
    // A log is pending here too; it is the empty report address that keeps the sending from
    // starting.
    services = test::RecordingShellServices();
    services.pendingCrashReport = true;
    driver = std::make_unique<ui::TestDriver>();
    launch();
    EXPECT_FALSE(delegate->sendingPLReport());
    EXPECT_EQ(NetworkIndicator::count(), 0);
}

// A URL that starts the application is put in the library by the launch itself, so the same URL
// delivered again right after must not make the book a second time. A different URL is taken as
// usual.
TEST_F(LaunchTest, OnlyTheLaunchsOwnURLIsHeldBackFromTheHandOver)
{
    const std::string launchURL = "file:///books/launch.epub";
    const std::string other = "file:///books/other.epub";
    launch(options(ui::UIApplicationLaunchOptionsURLKey, fnd::Value(launchURL)));
    // The launch registers the book as "unopened", while a URL delivered to the running
    // application gives an entry ending in "open".
    EXPECT_EQ(services.entries("library.createBookWithURL"),
        std::vector<std::string> { "library.createBookWithURL " + launchURL + " unopened" });
    ui::Application& application = ui::Application::sharedApplication();
    services.log.clear();
    // Answered with true although nothing is done with it: the library entries compared below name
    // only the other book.
    EXPECT_TRUE(application.deliverOpenURL(launchURL)) << "its echo";
    EXPECT_TRUE(application.deliverOpenURL(other));
    EXPECT_EQ(
        services.entries("library."), std::vector<std::string> { "library.createBookWithURL " + other + " open" });
    // One event each, so the echo is not counted as a new book either.
    EXPECT_EQ(services.entries("beacon.logEvent"), std::vector<std::string> { "beacon.logEvent Скачали новую книгу" });
    EXPECT_EQ(services.entries("tally.tagEvent"), std::vector<std::string> { "tally.tagEvent Скачали новую книгу" });
    // Once the application has resigned active the launch's URL is a URL like any.
    driver->minimizeWindow();
    driver->restoreWindow();
    // Cleared after the round through the background, so what is compared comes from the delivery
    // alone.
    services.log.clear();
    application.deliverOpenURL(launchURL);
    EXPECT_EQ(
        services.entries("library."), std::vector<std::string> { "library.createBookWithURL " + launchURL + " open" });
}

TEST_F(LaunchTest, ALoginsReturnThatStartsTheApplicationGoesToFacebookNotToTheLibrary)
{
    // Set before launch(), because the URL is handled during the launch. The id must agree with
    // the scheme of the URL, which is "fb" followed by it.
    services.facebookAppId = "502719384620157";
    services.facebookAnswers = true;
    const std::string url = "fb502719384620157://authorize#access_token=T&expires_in=3600";
    launch(options(ui::UIApplicationLaunchOptionsURLKey, fnd::Value(url)));
    EXPECT_EQ(services.entries("facebook.handleOpenURL"), std::vector<std::string> { "facebook.handleOpenURL " + url });
    EXPECT_TRUE(services.entries("library.createBookWithURL").empty());
}

// The URL counts as a login's return only if its scheme is "fb" plus the id that is set. With the
// id 1234, fb1234 goes to Facebook and fb99 to the library; a book file named fb1234.epub also
// goes to the library, as the name is in the path and not in the scheme.
TEST_F(LaunchTest, AURLGoesToFacebookOnlyWhenAnApplicationIdIsSetAndItsSchemeNamesIt)
{
    struct Row {
        const char* appId;
        const char* url;
        bool toFacebook;
    };
    const Row rows[] = {
        { "", "fb://authorize", false },
        { "", "fbconnect://success", false },
        { "1234", "fb1234://authorize#token=x", true },
        { "1234", "fb99://authorize", false },
        { "1234", "file:///books/fb1234.epub", false },
    };
    launch();
    // One launch serves all rows while the id changes between deliveries, so the id has to be
    // asked for at each delivery and not kept from the launch.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        services.facebookAppId = row.appId;
        services.log.clear();
        ui::Application::sharedApplication().deliverOpenURL(row.url);
        // The two counts together show that a URL goes to exactly one of the two places.
        EXPECT_EQ(services.entries("facebook.").size(), row.toFacebook ? 1u : 0u);
        EXPECT_EQ(services.entries("library.createBookWithURL").size(), row.toFacebook ? 0u : 1u);
    }
}

// Where a push led: the store page opened, the feedback form shown, or an alert.
class PushTest : public LaunchTest {
protected:
    void SetUp() override
    {
        LaunchTest::SetUp();
        // Set before any launch. A store page is this address, "/us/app/id" and an id, so 111
        // gives page A of the tests and 222 page B.
        configuration.appStoreAddress = "https://store.example";
        configuration.appStoreID = "111";
        configuration.otherAppStoreID = "222";
    }
    // Recognised by the navigation stack: something lies over the grid shelf, which must be at the
    // bottom. What lies there is not looked at, so the tests rely on nothing else having been
    // pushed.
    bool feedbackShown() const
    {
        app::ShelfRoot* root = delegate->shelfRoot();
        return root && root->navigation()->viewControllers().size() > 1
            && root->navigation()->viewControllers().front() == root->gridShelf();
    }
    // Without a second argument the push carries the alert text "Hi", which the tests expect as
    // the message of the alert.
    static fnd::Value push(const char* type, fnd::Value aps = fnd::Value::dictionary({ { "alert", fnd::Value("Hi") } }))
    {
        return fnd::Value::dictionary({ { "type", fnd::Value(type) }, { "aps", std::move(aps) } });
    }
};

// Where a push leads depends on its type and on the state of the application: launched from a
// push, in the background, or active. The first two act at once; an active application asks the
// user first.
TEST_F(PushTest, EachKindOfPushLeadsWhereItsColumnSays)
{
    const std::string pageA = "https://store.example/us/app/id111";
    const std::string pageB = "https://store.example/us/app/id222";
    // Launched from a push: every later "appstore" goes to page B.
    launch(options(ui::UIApplicationLaunchOptionsRemoteNotificationKey, push("other")));
    // The launching push is of type "other", which opens nothing itself, so the pages and forms
    // seen below come from the later pushes.
    ui::Application& application = ui::Application::sharedApplication();
    EXPECT_TRUE(delegate->fromInactiveState());
    application.deliverRemoteNotification(push("appstore"));
    EXPECT_EQ(driver->openedURLs(), std::vector<std::string> { pageB });
    application.deliverRemoteNotification(push("feedback"));
    // The form is looked for only after time has moved on, as it need not be on the navigation
    // stack the moment the push is delivered.
    driver->advance(1);
    EXPECT_TRUE(feedbackShown());

    // Opened by the user from the background: page A, the feedback form.
    relaunch();
    // The push has to arrive while the window is minimised; delivered to an active application it
    // would bring up an alert, which the check below excludes.
    driver->minimizeWindow();
    application.deliverRemoteNotification(push("appstore"));
    EXPECT_EQ(driver->openedURLs(), std::vector<std::string> { pageA });
    EXPECT_FALSE(driver->visibleAlert());
    application.deliverRemoteNotification(push("feedback"));
    // Restored before the check: the push came in the background, and the form is expected once
    // the application is back in front.
    driver->restoreWindow();
    driver->advance(1);
    EXPECT_TRUE(feedbackShown());

    // Active: an alert each, whose buttons lead on.
    struct Row {
        const char* type;
        const char* button;
        std::vector<std::string> opened;
        bool feedback;
    };
    const Row rows[] = {
        { "appstore", "Cancel", {}, false },
        { "appstore", "Open", { pageA }, false },
        { "feedback", "Cancel", {}, false },
        { "feedback", "Open", {}, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.button);
        // A new driver for each row, so openedURLs() starts empty and no form or alert of the row
        // before can be taken for this one's.
        relaunch();
        application.deliverRemoteNotification(push(row.type));
        std::optional<ui::VisibleAlert> alert = driver->visibleAlert();
        // An assertion, since the alert is dereferenced below.
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Warning");
        EXPECT_EQ(alert->message, "Hi");
        EXPECT_TRUE(driver->pressAlertButton(row.button));
        driver->advance(1);
        // Both outcomes are checked in each row, so "Cancel" must lead nowhere and "Open" must
        // lead to its own target only.
        EXPECT_EQ(driver->openedURLs(), row.opened);
        EXPECT_EQ(feedbackShown(), row.feedback);
    }
}

TEST_F(PushTest, APushOfAnotherShapeLeadsNowhereOrShowsNoText)
{
    launch();
    ui::Application& application = ui::Application::sharedApplication();
    // No type, a type that is not a text, an unknown type: nothing.
    application.deliverRemoteNotification(fnd::Value::dictionary({ { "aps", fnd::Value("x") } }));
    application.deliverRemoteNotification(fnd::Value::dictionary({ { "type", fnd::Value::integer(1) } }));
    application.deliverRemoteNotification(push("other"));
    application.deliverRemoteNotification(fnd::Value::array({ fnd::Value("appstore") }));
    // One look after the four pushes is enough: nothing here dismisses an alert or clears the
    // opened addresses, so a trace of an earlier push would still be there.
    EXPECT_FALSE(driver->visibleAlert());
    EXPECT_TRUE(driver->openedURLs().empty());
    // "aps" or "alert" of another type: the alert shows no text.
    for (fnd::Value aps : { fnd::Value("Hi"), fnd::Value::dictionary({ { "alert", fnd::Value::integer(3) } }) }) {
        // The type is a known one, so the alert must still appear; only its text is lost.
        application.deliverRemoteNotification(push("appstore", aps));
        std::optional<ui::VisibleAlert> alert = driver->visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message, "");
        // Dismissed, so that the next round looks at its own alert and not at this one.
        EXPECT_TRUE(driver->pressAlertButton("Cancel"));
    }
}

TEST_F(PushTest, APushThatLaunchedTheApplicationOpensTheFeedbackFormOverTheGridShelf)
{
    // The application was not active when the push came, so the form opens without an alert asking
    // first.
    launch(options(ui::UIApplicationLaunchOptionsRemoteNotificationKey, push("feedback")));
    driver->advance(1);
    EXPECT_TRUE(feedbackShown());
    // Looked at once the form is up: were the push to stay in the preferences, a later launch
    // could find it there again.
    EXPECT_FALSE(fnd::UserDefaults::standard().objectForKey("push_message").isDictionary()) << "removed once used";
    EXPECT_TRUE(driver->snapshot(test::artifactsDir() + "/launch-feedback-push.png"));
}

} // namespace
} // namespace lumentra
