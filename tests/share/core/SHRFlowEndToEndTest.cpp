// The whole share flow on screen with the test service, its logins in a Secret Service of the test's own and its
// sends going to the loopback peer: the login form, the share form, the send and its display, auto-share, the
// failures, and a service whose origin is not set.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/FileManager.h"
#include "foundation/NotificationCenter.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRTestService.h"
#include "share/core/ScriptedSharer.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormController.h"
#include "share/ui/SHRFormFieldCell.h"
#include "share/ui/SHROfflineQueue.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/controls/Label.h"
#include "ui/controls/Switch.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using test::SHRTestService;

namespace {

class SHRFlowOnScreen : public test::AppHomeTest {
protected:
    // GTEST_SKIP returns from SetUp before anything is installed, yet gtest still calls TearDown,
    // so the clean-up there must also work after a skipped start. The Secret Service is needed
    // because the first test reads the saved login back with secret-tool.
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        const char* store = std::getenv("LUMENTRA_TEST_KEYRING");
        if (!store || std::string(store) != "secret") GTEST_SKIP() << "run by ctest inside keyring_session.sh";
        test::TestConfigurator::install();
        // The helper is shared by the whole process, so a view left over from an earlier test
        // would otherwise be taken for this test's form.
        SHR::currentHelper().resetForTesting();
        m_driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver.runPending();
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        setenv("LUMENTRA_TESTSERVICE_API_ADDRESS", m_peer.url("").c_str(), 1);
        m_bodies = m_dir.path() + "/bodies";
        // path() hands out a reference that is assigned here. The peer records what is posted to
        // this path in m_bodies, which lies in the test's own folder, so the tests do not see each
        // other's sends.
        SHRTestService::path() = "/record?file=" + m_bodies;
    }
    void TearDown() override
    {
        unsetenv("LUMENTRA_TESTSERVICE_API_ADDRESS");
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
    }
    // One line for each recorded send. While the peer has written nothing the stream fails to open
    // and the result is empty, so runUntil can poll this before the first send.
    std::vector<std::string> bodies() const
    {
        std::ifstream in(m_bodies);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Null when no view is up, when the current view is not a sharer, and when the sharer's top
    // controller is not a form. The pointer does not own the form, so fetch it again after a step
    // that changes the screen.
    SHRFormController* shownForm()
    {
        auto sharer = std::dynamic_pointer_cast<SHRSharer>(SHR::currentHelper().currentView());
        return sharer ? dynamic_cast<SHRFormController*>(sharer->topViewController()) : nullptr;
    }
    // Asks secret-tool, a separate program, so the login is checked where it is stored and not
    // through the code that wrote it. A failed lookup fails the test but still returns, and the
    // caller then compares whatever was printed.
    std::string secret(const std::string& account)
    {
        std::string out;
        EXPECT_EQ(test::run("secret-tool lookup service SHR_AUTH_SHRTestService account " + account, &out), 0);
        return out;
    }
    ui::TestDriver m_driver;
    test::HttpPeer m_peer;
    test::TempDir m_dir;
    std::string m_bodies;
};

} // namespace

TEST_F(SHRFlowOnScreen, LogsInSharesAndThenAutoShares)
{
    const fnd::URL page = *fnd::URL::withString("https://example.org/books/1");
    auto sharer = SHRSharer::shareURL<SHRTestService>(page, "A page");
    m_driver.advance(1);

    // The login form, its first field taking the keyboard.
    SHRFormController* login = shownForm();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->title(), "Login");
    // typeText goes to the field that has the keyboard, so without an active field the name typed
    // next would have nowhere to go.
    ASSERT_NE(login->activeField(), nullptr);
    ASSERT_TRUE(m_driver.typeText("reader"));
    // Row 1 of section 0 is the password: selecting it moves the keyboard there, which the two
    // secrets read back below confirm. The blank in "pa ss" shows that the value is stored whole.
    login->tableView().selectRowAtIndexPath(ui::IndexPath { 0, 1 }, false);
    ASSERT_TRUE(m_driver.typeText("pa ss"));
    ASSERT_TRUE(m_driver.pressButton("Login"));
    m_driver.advance(1);
    EXPECT_EQ(secret("username"), "reader");
    EXPECT_EQ(secret("password"), "pa ss");

    // The share form: the title, the link under it, the auto-share switch.
    SHRFormController* form = shownForm();
    ASSERT_NE(form, nullptr);
    // The login form must have given way to another controller; the same pointer here would mean
    // that the press on "Login" led nowhere.
    ASSERT_NE(form, login);
    ASSERT_EQ(form->sections().size(), 2u);
    EXPECT_EQ(form->sections()[0].rows[0].labelText, "Title");
    EXPECT_EQ(form->sections()[0].footer, "https://example.org/books/1");
    EXPECT_EQ(form->sections()[1].rows[0].labelText, "Auto Share");
    // The table returns its general cell type, so the cast and the check on toggle() come first: a
    // row of another kind would give null here and not a crash at setOn.
    auto* autoShare = dynamic_cast<SHRFormFieldCell*>(form->tableView().cellForRowAtIndexPath({ 1, 0 }));
    ASSERT_NE(autoShare, nullptr);
    ASSERT_NE(autoShare->toggle(), nullptr);
    // The switch is set directly, before the send is pressed. Its effect is read at the end
    // through shouldAutoShare and by the second share, which shows no form.
    autoShare->toggle()->setOn(true);
    // What the display says while the send is under way, read as the send finishes (just before the display changes),
    // so that a reply quicker than the press cannot hide it.
    std::string whileSending;
    auto watch = fnd::NotificationCenter::defaultCenter().addObserver(SHRSendDidFinishNotification, [&](const auto&) {
        if (auto* label = SHRActivityIndicator::currentIndicator().subMessageLabel()) whileSending = label->text();
    });
    // A failing ASSERT returns from the test at once, so the observer is removed by a destructor.
    // The lambda holds whileSending by reference; unwatch is declared after that string and
    // therefore destroyed before it, so no notification can reach a dead string.
    struct Unwatch {
        fnd::ObserverToken token;
        ~Unwatch() { fnd::NotificationCenter::defaultCenter().removeObserver(token); }
    } unwatch { watch };
    ASSERT_TRUE(m_driver.pressButton("Send to Test Service"));
    // Two waits, because the peer writes the body before the application has handled the reply.
    // With the first alone, the display could still show the sending text when it is checked for
    // "Saved!".
    ASSERT_TRUE(m_driver.runUntil([&] { return bodies().size() == 1; }));
    ASSERT_TRUE(m_driver.runUntil([&] { return SHRTestService::replies().size() == 1; }));
    m_driver.runPending();
    EXPECT_EQ(whileSending, "Saving to Test Service");
    EXPECT_EQ(SHRActivityIndicator::currentIndicator().subMessageLabel()->text(), "Saved!");
    // The values are escaped whole: ":" becomes %3A, "/" becomes %2F and the blank in the title
    // %20, not "+".
    EXPECT_EQ(bodies()[0], "user=reader&url=https%3A%2F%2Fexample.org%2Fbooks%2F1&title=A%20page");
    // The two steps bracket the delay: at 0.9 s the display must still be in a window, and at 0.9
    // + 0.2 = 1.1 s it must be gone.
    m_driver.advance(0.9);
    EXPECT_NE(SHRActivityIndicator::currentIndicator().window(), nullptr);
    m_driver.advance(0.2);
    EXPECT_EQ(SHRActivityIndicator::currentIndicator().window(), nullptr) << "gone 1.0 s after it was saved";
    EXPECT_EQ(SHR::currentHelper().currentView(), nullptr);
    EXPECT_TRUE(sharer->shouldAutoShare());

    // Auto-share: the next share goes without a form.
    auto next = SHRSharer::shareURL<SHRTestService>(*fnd::URL::withString("https://example.org/books/2"));
    m_driver.runPending();
    EXPECT_EQ(SHR::currentHelper().currentView(), nullptr);
    ASSERT_TRUE(m_driver.runUntil([&] { return bodies().size() == 2; }));
    EXPECT_NE(bodies()[1].find("books%2F2"), std::string::npos);
}

TEST_F(SHRFlowOnScreen, AFailureAlertsAndARefusedLoginAsksAgain)
{
    // The user name is stored directly, so these shares start out logged in and a login form seen
    // later can only be the result of the refusal.
    ASSERT_TRUE(SHRCredentials::setAuthValue("reader", "username", "SHRTestService"));
    struct Case {
        int code;
        const char* message;
        bool loginAgain;
    };
    const Case cases[] = {
        { 500, "The test service answered 500", false },
        { 401, "Could not authenticate you. Please relogin.", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Both cases share one fixture, so the state of the 500 case is cleared before the 401
        // case starts.
        SHR::currentHelper().resetForTesting();
        // The code parameter makes the peer answer with that status.
        SHRTestService::path() = "/record?file=" + m_bodies + "&code=" + std::to_string(c.code);
        auto sharer = SHRSharer::shareText<SHRTestService>("a passage");
        ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.visibleAlert().has_value(); }));
        auto alert = m_driver.visibleAlert();
        EXPECT_EQ(alert->title, "Error");
        EXPECT_EQ(alert->message, c.message);
        m_driver.pressAlertButton("Close");
        // The login form is looked for after the alert has closed and time has passed; checking
        // right after the press could miss it.
        m_driver.advance(1);
        SHRFormController* form = shownForm();
        // True just for a form titled "Login", so no form and a form of another kind both count as
        // not asking again.
        EXPECT_EQ(form != nullptr && form->title() == "Login", c.loginAgain);
        // A form still on screen is cancelled and given time to leave, so that the next case does
        // not find it.
        if (form) {
            form->cancel();
            m_driver.advance(1);
        }
    }
}

TEST_F(SHRFlowOnScreen, WithoutItsOriginTheServiceSaysSoAtOnce)
{
    unsetenv("LUMENTRA_TESTSERVICE_API_ADDRESS");
    for (bool online : { true, false }) {
        SCOPED_TRACE(online ? "online" : "offline");
        // Zero flags mean that the network is not reachable. The offline round matters because a
        // share could go to the queue there, where the missing origin would show up only at a
        // later launch.
        sys::ReachabilityTarget::setTestFlags(online ? sys::kSCNetworkReachabilityFlagsReachable : 0u);
        auto sharer = SHRSharer::shareURL<SHRTestService>(*fnd::URL::withString("https://example.org/"));
        m_driver.runPending();
        auto alert = m_driver.visibleAlert();
        ASSERT_TRUE(alert.has_value());
        EXPECT_EQ(alert->title, "Error");
        EXPECT_EQ(alert->message, "Test Service is not set up in this build.");
        EXPECT_EQ(SHR::currentHelper().currentView(), nullptr) << "no form";
        // No queue file may appear in either round: the share is refused before it can be stored.
        EXPECT_FALSE(fnd::FileManager::defaultManager().fileExistsAtPath(SHROfflineQueue::offlineQueueListPath()));
        m_driver.pressAlertButton("Close");
        m_driver.runPending();
    }
}
