// The analytics facade: its one start, the settings it hands each session, and the life cycle it drives from the
// application's notifications under the virtual clock, and the page views it counts. Reports run in place, with no host
// configured.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BeaconTestSupport.h"
#include "foundation/ApplicationNotifications.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "support/AppHomeTest.h"
#include "telemetry/beacon/BeaconAnalytics.h"
#include "telemetry/beacon/BeaconAutoIncrement.h"
#include "telemetry/beacon/BeaconPageViewDelegate.h"
#include "telemetry/beacon/BeaconSession.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/TabBarController.h"
#include "ui/core/Application.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/presentation/AlertCenter.h"
#include "ui/presentation/AlertView.h"

using namespace lumentra;

namespace {

// Gives every test a freshly reset facade, a virtual clock at 0 and a thread starter that runs
// each report on the calling thread. A test can therefore post a notification and check its effect
// on the next line, with no waiting.
class BeaconAnalyticsTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        // The base class comes first: it sets the application home and bundle that the code reset
        // below works in.
        AppHomeTest::SetUp();
        setenv("LUMENTRA_PASTEBOARD_DIR", m_shared.path().c_str(), 1);
        unsetenv("LUMENTRA_BEACON_ADDRESS");
        fnd::Clock::setVirtual(0);
        BeaconAnalytics::resetForTesting();
        BeaconAutoIncrement::instance().resetAll();
        // Counts a send and runs it before returning, so m_sends is already right when the call
        // that caused the send comes back.
        BeaconAnalytics::setThreadStarterForTesting([this](std::function<void()> work) {
            ++m_sends;
            work();
        });
    }
    void TearDown() override
    {
        // The alert center is shared by all tests of the program, so an alert left open here would
        // be the first one the next test sees. Each press is expected to close one alert and may
        // bring up another, hence the loop.
        auto& alerts = ui::AlertCenter::defaultCenter();
        while (alerts.visibleAlert()) alerts.pressButtonAtIndex(0);
        // Pending writes finish here, while the fixture's temporary folders still exist; these are
        // removed when the fixture is destroyed, after TearDown.
        BeaconSession::flushPendingWritesForTesting();
        BeaconAnalytics::resetForTesting();
        fnd::Clock::setReal();
        unsetenv("LUMENTRA_PASTEBOARD_DIR");
    }
    static void post(const char* name) { fnd::NotificationCenter::defaultCenter().post(name); }
    // Runs the run loop until an alert is up, with a limit of 60, and answers its message. The
    // message is copied before Cancel is pressed, so that the next call meets the next alert and
    // not this one. With no alert it answers "(none)", which makes a failed comparison readable.
    static std::string visibleAlertMessage()
    {
        fnd::RunLoop::current().runUntil([] { return ui::AlertCenter::defaultCenter().visibleAlert() != nullptr; }, 60);
        auto alert = ui::AlertCenter::defaultCenter().visibleAlert();
        if (!alert) return "(none)";
        std::string message = alert->message();
        ui::AlertCenter::defaultCenter().pressButton("Cancel");
        return message;
    }

    // The pasteboard folder of this test alone, so nothing stored there carries over to another
    // test; the Python check of the saved sessions gets its path too.
    test::TempDir m_shared;
    // Counts pieces of work handed to the thread starter, not reports delivered: without a host a
    // send still counts.
    int m_sends = 0;
};

} // namespace

// Settings made before the start are kept for the session, while an event logged before it is
// dropped. The key loses its leading, inner and trailing spaces.
TEST_F(BeaconAnalyticsTest, StartsOnceWithTheKeyWithoutSpacesAndTheSettingsGivenBefore)
{
    BeaconAnalytics::setUserID("early user");
    BeaconAnalytics::setAge(40);
    BeaconAnalytics::logEvent("before any session");
    BeaconAnalytics::setAppVersion("1.0");
    BeaconAnalytics::startSession(" K7RW 2MQX9TDN4BHC6PJA ");
    auto session = BeaconSession::currentSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->apiKey(), "K7WK5CAN1JBL4CVB0EUI");
    EXPECT_EQ(session->appVersion(), "1.0");
    EXPECT_EQ(session->userID(), "early user");
    EXPECT_TRUE(session->age());
    EXPECT_TRUE(session->eventCounts().empty());
    EXPECT_TRUE(session->sessionReportsOnPauseEnabled());
    EXPECT_EQ(m_sends, 1) << "the launch send";

    // A second start changes nothing but raises an alert: the session object, the version and the
    // send count are compared below with what the first start left.
    BeaconAnalytics::startSession("OTHER");
    EXPECT_EQ(visibleAlertMessage(), "startSession has been called already. It should only be called once.");
    BeaconAnalytics::setAppVersion("2.0");
    EXPECT_EQ(visibleAlertMessage(), "BeaconAnalytics: Please call setAppVersion before startSession.");
    EXPECT_EQ(BeaconSession::currentSession(), session);
    EXPECT_EQ(BeaconAnalytics::appVersion(), "1.0");
    EXPECT_EQ(m_sends, 1);
    EXPECT_EQ(BeaconAnalytics::serverURL(), "") << "no host configured";
}

// The first logError comes before any session and leaves no trace, so exactly one error is
// expected. In its record, field 3 is the caller's message and field 4 joins the error's
// description and failure reason with a colon and a space.
TEST_F(BeaconAnalyticsTest, AnErrorObjectReachesTheCurrentSessionAsItsDescriptionAndReason)
{
    const fnd::Error error("QVErrorDomain", 3,
        fnd::Value::dictionary({ { fnd::NSLocalizedDescriptionKey, fnd::Value("Нет места") },
            { "NSLocalizedFailureReason", fnd::Value("диск заполнен") } }));
    BeaconAnalytics::logError("Save", "before any session", error);
    BeaconAnalytics::startSession("KEY");
    BeaconAnalytics::logError("Save", "Книга не сохранена", error);
    auto session = BeaconSession::currentSession();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->errors().size(), 1u);
    EXPECT_EQ(session->errors()[0].at(3).asString(), "Книга не сохранена");
    EXPECT_EQ(session->errors()[0].at(4).asString(), "Нет места: диск заполнен");
}

TEST_F(BeaconAnalyticsTest, ABecomeActiveWithinTheIntervalContinuesAndLaterStartsANewSession)
{
    BeaconAnalytics::setAppVersion("1.0");
    BeaconAnalytics::startSession("KEY");
    auto first = BeaconSession::currentSession();
    post(ui::UIApplicationDidBecomeActiveNotification);
    EXPECT_EQ(BeaconSession::currentSession(), first) << "no pause: a gap of 0";

    BeaconAnalytics::logEvent("Открыта книга", AnalyticsAttributes { { "Название", "Книга" }, { "Автор", "Автор" } });
    post(fnd::UIApplicationWillResignActiveNotification);
    // The launch made the first send and this pause makes the second.
    EXPECT_EQ(m_sends, 2) << "a pause reports";
    fnd::Clock::advance(10);
    post(ui::UIApplicationDidBecomeActiveNotification);
    EXPECT_EQ(BeaconSession::currentSession(), first);
    // The 10 virtual seconds away are added to the session's pause time in milliseconds, and since
    // the session goes on, nothing is saved yet.
    EXPECT_EQ(first->totalPauseIntervalMillis(), 10000);
    EXPECT_TRUE(BeaconSession::savedSessions().empty());

    // This pause starts at virtual time 10 and ends at 20.001, so its gap is measured afresh and
    // does not include the earlier pause.
    post(fnd::UIApplicationWillResignActiveNotification);
    fnd::Clock::advance(10.001);
    post(ui::UIApplicationDidBecomeActiveNotification);
    auto second = BeaconSession::currentSession();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // The ended session is saved with exactly the bytes its data() gives, which ties the stored
    // form to the object.
    EXPECT_EQ(BeaconSession::savedSessions(), std::vector<fnd::Data> { first->data() });
    BeaconAnalytics::logEvent("again");
    ASSERT_EQ(second->eventLog().size(), 1u);
    EXPECT_EQ(second->eventLog()[0].eventLogId, 1) << "event ids start again";

    // Termination ends the second session as well, so it joins the first one among the saved: two
    // in all and none current.
    post(fnd::UIApplicationWillTerminateNotification);
    EXPECT_FALSE(BeaconSession::currentSession());
    EXPECT_EQ(BeaconSession::savedSessions().size(), 2u);
}

// The setting is made before the start. The pause then sends nothing, yet still gives the session
// an end time.
TEST_F(BeaconAnalyticsTest, WithoutReportsOnPauseAPauseOnlyClosesTheRecord)
{
    BeaconAnalytics::setSessionReportsOnPauseEnabled(false);
    BeaconAnalytics::startSession("KEY");
    post(fnd::UIApplicationWillResignActiveNotification);
    EXPECT_EQ(m_sends, 1) << "only the launch send";
    EXPECT_TRUE(BeaconSession::currentSession()->endTime());
}

// The address is looked up on each call, so setting the variable after SetUp is enough and no
// session is needed. Secure transport swaps only the scheme; host, port and path stay as they are.
TEST_F(BeaconAnalyticsTest, TheReportAddressIsConfiguredAndHasASecureTwin)
{
    setenv("LUMENTRA_BEACON_ADDRESS", "http://127.0.0.1:8123", 1);
    EXPECT_EQ(BeaconAnalytics::serverURL(), "http://127.0.0.1:8123/aas.do");
    BeaconAnalytics::setSecureTransportEnabled(true);
    EXPECT_EQ(BeaconAnalytics::serverURL(), "https://127.0.0.1:8123/aas.do");
    BeaconAnalytics::setSecureTransportEnabled(false);
    EXPECT_EQ(BeaconAnalytics::serverURL(), "http://127.0.0.1:8123/aas.do");
    unsetenv("LUMENTRA_BEACON_ADDRESS");
}

TEST_F(BeaconAnalyticsTest, EachPauseReportRunsUnderAnApplicationBackgroundTaskEndedOnce)
{
    auto& application = ui::Application::sharedApplication();
    // The application object is shared with other tests, so open tasks and faults are compared
    // with these starting values and not with zero.
    const size_t open = application.openBackgroundTaskCount();
    const int faults = application.backgroundTaskFaults();
    std::vector<std::function<void()>> senders;
    // Replaces the fixture's starter with one that stores the work. The test decides when each
    // sender runs and can look at the open tasks in between. m_sends does not count here.
    BeaconAnalytics::setThreadStarterForTesting(
        [&](std::function<void()> work) { senders.push_back(std::move(work)); });
    BeaconAnalytics::startSession("KEY");
    ASSERT_EQ(senders.size(), 1u) << "the launch send";

    post(fnd::UIApplicationWillResignActiveNotification);
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(application.openBackgroundTaskCount(), open + 1) << "the pause report runs under a task";
    senders[1]();
    EXPECT_EQ(application.openBackgroundTaskCount(), open) << "the pause sender ended it";
    // The sender has already ended its task, so there is nothing left to expire; an ending
    // repeated here would show in the fault count checked last.
    application.expireBackgroundTasks();

    // A pause whose earlier task is still open ends that one before it begins its own.
    post(ui::UIApplicationDidBecomeActiveNotification);
    // Two pauses with no activation between them make senders 2 and 3, but only one task more than
    // at the start is open. The clock never moves in this test, so becoming active continues the
    // session and adds no launch send.
    post(fnd::UIApplicationWillResignActiveNotification);
    post(fnd::UIApplicationWillResignActiveNotification);
    ASSERT_EQ(senders.size(), 4u);
    EXPECT_EQ(application.openBackgroundTaskCount(), open + 1);
    senders[2]();
    senders[3]();
    EXPECT_EQ(application.openBackgroundTaskCount(), open);

    // The program ends while the next pause's sender still runs: the expiration handler ends the task, and the
    // sender finishing later finds it ended.
    post(ui::UIApplicationDidBecomeActiveNotification);
    post(fnd::UIApplicationWillResignActiveNotification);
    ASSERT_EQ(senders.size(), 5u);
    EXPECT_EQ(application.openBackgroundTaskCount(), open + 1);
    application.willTerminate();
    EXPECT_EQ(application.openBackgroundTaskCount(), open) << "expired at the end of the program";
    // Runs after its task has expired; it must notice that and not end the task a second time.
    senders[4]();
    // willTerminate was called on the shared application, so its life cycle is reset before other
    // tests use it.
    application.resetLifeCycle();
    EXPECT_EQ(application.backgroundTaskFaults(), faults) << "no task was ended twice";
}

// Each pass pauses for 11 seconds, over the 10 that continue a session, so it ends one session and
// starts the next. After 51 passes, sessions 0 to 50 have ended and 51 is current. With room for
// 50, session 0 is gone and 1 to 50 remain.
TEST_F(BeaconAnalyticsTest, WithoutAHostNothingIsSentAndTheNewestFiftySessionsWait)
{
    BeaconAnalytics::startSession("KEY");
    ASSERT_EQ(BeaconAnalytics::serverURL(), "") << "no address configured";
    BeaconAnalytics::logEvent("session 0");
    for (int session = 1; session <= 51; ++session) {
        post(fnd::UIApplicationWillResignActiveNotification);
        fnd::Clock::advance(11);
        post(ui::UIApplicationDidBecomeActiveNotification);
        BeaconAnalytics::logEvent("session " + std::to_string(session));
    }
    const std::vector<fnd::Data> saved = BeaconSession::savedSessions();
    ASSERT_EQ(saved.size(), 50u) << "the 51st ended session pushed the oldest out";
    // The report body is decoded by a Python reader apart from the engine's own code. Hex digits
    // carry the binary bytes safely through the script's text. The script prints ok only after the
    // names match from oldest to newest, so a wrong order fails as well.
    EXPECT_EQ(test::peerPython("from beacon_peer import read_body\nb = read_body(bytes.fromhex('"
                      + test::hexOf(BeaconSession::dataForSessions(saved, false, false, false, false)) + R"('))
names = [s['events'][0]['name'] for s in b['sessions']]
assert names == ['session %d' % i for i in range(1, 51)], names
print('ok')
)",
                  m_shared.path()),
        "ok\n");
}

namespace {

// Counts the two callbacks apart, to show that the page view delegate wrapped around it passes
// both on.
struct RecordingNavigationDelegate : ui::NavigationControllerDelegate {
    void navigationControllerWillShowViewController(ui::NavigationController&, ui::ViewController&, bool) override
    {
        ++willShow;
    }
    void navigationControllerDidShowViewController(ui::NavigationController&, ui::ViewController&, bool) override
    {
        ++didShow;
    }
    int willShow = 0;
    int didShow = 0;
};

// Refuses the second tab, told by its address, and allows the others; it needs a tab bar with at
// least two tabs.
struct RefusingTabDelegate : ui::TabBarControllerDelegate {
    bool tabBarControllerShouldSelectViewController(ui::TabBarController& tabs, ui::ViewController& tab) override
    {
        return &tab != tabs.viewControllers()[1].get();
    }
    void tabBarControllerDidEndCustomizingViewControllers(
        ui::TabBarController&, const std::vector<std::shared_ptr<ui::ViewController>>&, bool changed) override
    {
        // Counts only an ending reported as changed, so the test also shows that the flag arrives
        // unaltered.
        customized += changed ? 1 : 0;
    }
    int customized = 0;
};

} // namespace

TEST_F(BeaconAnalyticsTest, EveryShownScreenAndSelectedTabCountsAPageViewAndTheWrappedDelegateStillDecides)
{
    BeaconAnalytics::startSession("KEY");
    auto session = BeaconSession::currentSession();
    auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    navigation->view();
    auto wrapped = std::make_shared<RecordingNavigationDelegate>();
    // The delegate has to be set before logAllPageViews, which puts its own delegate around the
    // one it finds.
    navigation->setDelegate(wrapped);
    // The root controller is already in place, so only the three pushes below are counted.
    BeaconAnalytics::logAllPageViews(*navigation);
    for (int i = 0; i < 3; ++i) {
        fnd::Clock::advance(1);
        navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    }
    EXPECT_EQ(session->pageViewCount(), 3) << "three shows, and no will-show, count";
    EXPECT_EQ(wrapped->willShow, 3);
    EXPECT_EQ(wrapped->didShow, 3);

    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({ std::make_shared<ui::ViewController>(), std::make_shared<ui::ViewController>(),
        std::make_shared<ui::ViewController>() });
    auto refusing = std::make_shared<RefusingTabDelegate>();
    tabs->setDelegate(refusing);
    BeaconAnalytics::logAllPageViews(*tabs);
    fnd::Clock::advance(1);
    // The refusal travels back through the wrapper, the selection stays at 0 and no page view is
    // added. The accepted tab then takes the count from 3 to 4.
    EXPECT_FALSE(tabs->userSelectTab(1)) << "the wrapped delegate still refuses";
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_TRUE(tabs->userSelectTab(2));
    EXPECT_EQ(session->pageViewCount(), 4);
    // Customizing has nothing to do with page views, but its callback must still reach the wrapped
    // delegate.
    tabs->beginCustomizing();
    tabs->endCustomizing(true);
    EXPECT_EQ(refusing->customized, 1);

    // The same index 1 that was refused above is accepted here, where there is no delegate to ask.
    auto open = std::make_shared<ui::TabBarController>();
    open->setViewControllers({ std::make_shared<ui::ViewController>(), std::make_shared<ui::ViewController>() });
    BeaconAnalytics::logAllPageViews(*open);
    EXPECT_TRUE(open->userSelectTab(1)) << "without a wrapped delegate every tab may be selected";

    // A plain controller is neither a navigation nor a tab bar controller, so there is nothing to
    // attach to and the call answers false or empty.
    ui::ViewController plain;
    EXPECT_FALSE(BeaconPageViewDelegate::createDelegateOnTarget(plain));
}
