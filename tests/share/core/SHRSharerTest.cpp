// The sharer base on the virtual clock: the registry of services by name, the share flow that keeps a sharer
// from its start to its end (and lets go then, whoever started it and whatever became of the sheet), the class
// answers, and the rule that a service without its origins fails at once.
#include <gtest/gtest.h>

#include "foundation/FileManager.h"
#include "foundation/NotificationCenter.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ScriptedSharer.h"
#include "share/core/ShareText.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActionSheet.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormController.h"
#include "share/ui/SHROfflineQueue.h"
#include "share/ui/SHRShareFlow.h"
#include "share/ui/SHRSharer.h"
#include "share/ui/SHRSharerRegistry.h"
#include "support/AppHomeTest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/NavigationItem.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using test::ScriptedSharer;

namespace {

// The tests share three pieces of process-wide state: the scripted answers, the presenter and the
// registry. SetUp puts each into a known state, and a test changes only the answers its case is
// about.
class SHRSharerBase : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        m_configurator = test::TestConfigurator::install();
        ScriptedSharer::answers() = {};
        SHR::currentHelper().resetForTesting();
        SHRSharerRegistry::registerClass<ScriptedSharer>("ScriptedSharer");
        // Forms and alerts need a window with a root controller to come up on, and runPending lets
        // the window take it before the test begins.
        m_driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver.runPending();
        // Tests start with a network, unlike those of the offline queue, so a case about missing
        // network has to turn it off itself.
        setOnline(true);
    }
    void TearDown() override
    {
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHRSharerRegistry::unregisterClass("ScriptedSharer");
        SHR::currentHelper().resetForTesting();
    }
    static void setOnline(bool online)
    {
        sys::ReachabilityTarget::setTestFlags(online ? sys::kSCNetworkReachabilityFlagsReachable : 0u);
    }
    ui::TestDriver m_driver;
    std::shared_ptr<test::TestConfigurator> m_configurator;
};

// Counts the events a sharer posts.
struct EventLog {
    EventLog()
    {
        for (const char* name : { SHRSendDidStartNotification, SHRSendDidFinishNotification,
                 SHRSendDidFailWithErrorNotification, SHRSendDidCancelNotification })
            observers.emplace_back(fnd::NotificationCenter::defaultCenter(),
                fnd::NotificationCenter::defaultCenter().addObserver(
                    name, [this, name](const fnd::Notification&) { events.push_back(name); }));
    }
    std::vector<std::string> events;
    // Declared after the events and so destroyed before them: the observers go while the list they
    // write to still exists.
    std::vector<fnd::ScopedObserver> observers;
};

} // namespace

TEST_F(SHRSharerBase, RegistryMakesKnownServicesAndNothingForAnUnknownName)
{
    auto sharer = SHRSharerRegistry::create("ScriptedSharer");
    ASSERT_NE(sharer, nullptr);
    EXPECT_EQ(sharer->sharerId(), "ScriptedSharer");
    // An unknown name gives a null sharer, no class answers and no registration, so callers have
    // to check before use. Entries of the offline queue can carry such names.
    EXPECT_EQ(SHRSharerRegistry::create("SHRNoSuchService"), nullptr);
    EXPECT_FALSE(SHRSharerRegistry::classAnswers("SHRNoSuchService").has_value());
    EXPECT_FALSE(SHRSharerRegistry::isRegistered("SHRNoSuchService"));

    // The class answers are read at each call and not kept from registration. With configured
    // false canShare is false, and once it is true the next call gives true.
    ScriptedSharer::answers().configured = false;
    auto answers = SHRSharerRegistry::classAnswers("ScriptedSharer");
    ASSERT_TRUE(answers.has_value());
    EXPECT_EQ(answers->sharerTitle, "Scripted");
    EXPECT_FALSE(answers->isConfigured);
    EXPECT_FALSE(answers->canShare) << "an unconfigured service is offered by no menu";
    ScriptedSharer::answers().configured = true;
    EXPECT_TRUE(SHRSharerRegistry::classAnswers("ScriptedSharer")->canShare);
}

TEST_F(SHRSharerBase, ClassAnswersMapShareTypes)
{
    struct Row {
        int32_t type;
        bool base;
        bool scripted;
    };
    // The scripted service takes types 1 to 4 and the base none. The rows 0, 5 and -1 stand just
    // outside that range or below zero, where a check of one end alone would let them through.
    const Row rows[] = {
        { 0, false, false },
        { 1, false, true },
        { 2, false, true },
        { 3, false, true },
        { 4, false, true },
        { 5, false, false },
        { 6, false, false },
        { 7, false, false },
        { -1, false, false },
    };
    auto base = std::make_shared<SHRSharer>();
    auto scripted = std::make_shared<ScriptedSharer>();
    EXPECT_EQ(base->sharerId(), "SHRSharer");
    EXPECT_EQ(base->sharerTitle(), "");
    EXPECT_TRUE(base->shareRequiresInternetConnection());
    EXPECT_TRUE(base->canShareOffline());
    EXPECT_TRUE(base->requiresAuthentication());
    EXPECT_TRUE(base->canAutoShare());
    // canShare is true although the base takes no type at all: the two answers are separate, and a
    // caller has to ask about the type as well.
    EXPECT_TRUE(base->canShare());
    EXPECT_FALSE(base->authorizationFormCaption().has_value());
    // These are the login fields a service gets when it supplies none of its own. Their keys are
    // the names under which the credentials are stored, as with "username" in the tests below.
    const auto fields = base->authorizationFormFields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].key, "username");
    EXPECT_EQ(fields[0].type, SHRFormFieldTypeTextNoCorrect);
    EXPECT_EQ(fields[1].key, "password");
    EXPECT_EQ(fields[1].type, SHRFormFieldTypePassword);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(base->canShareType(row.type), row.base);
        EXPECT_EQ(scripted->canShareType(row.type), row.scripted);
    }
}

TEST_F(SHRSharerBase, TheFlowKeepsASharerUntilOneLetGo)
{
    SHRShareFlow& flow = SHRShareFlow::shared();
    // The flow is shared by the whole process, so counts are compared with the one at the start
    // and not with zero.
    const size_t before = flow.runningCount();
    auto sharer = std::make_shared<ScriptedSharer>();
    std::weak_ptr<ScriptedSharer> weak = sharer;
    flow.keep(sharer);
    flow.keep(sharer);
    EXPECT_EQ(flow.runningCount(), before + 1) << "kept once however often it is asked";
    // letGo takes a reference, and the test's own pointer is dropped next. The raw pointer stays
    // valid because the flow still holds the sharer.
    ScriptedSharer* raw = sharer.get();
    sharer.reset();
    m_driver.runPending();
    ASSERT_FALSE(weak.expired()) << "kept while its share runs";

    // Letting go has two steps: the sharer stops counting as running at once, but it is released
    // only on a later turn of the loop. That is why the raw pointer can still be used for the
    // second call.
    flow.letGo(*raw);
    EXPECT_FALSE(flow.isRunning(*raw));
    EXPECT_FALSE(weak.expired()) << "the reporting code may still use it until the turn ends";
    flow.letGo(*raw);
    m_driver.runPending();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(flow.runningCount(), before);

    // A second letting go of a live sharer's one keep lets go of nothing else.
    auto kept = std::make_shared<ScriptedSharer>();
    flow.keep(kept);
    flow.letGo(*kept);
    flow.letGo(*kept);
    m_driver.runPending();
    // A count of 1 means that the test's pointer is the only owner left: the flow has dropped its
    // one reference, and the second call has not taken another away.
    EXPECT_EQ(kept.use_count(), 1);
}

// The sharer a share sheet started, as its send starts: the test's only way to it.
struct StartedSharer {
    // Held weakly so that the test does not itself keep the sharer alive, which would make the
    // checks on its release worthless.
    std::weak_ptr<SHRSharer> sharer;
};

TEST_F(SHRSharerBase, ASendOutlivesTheSheetThatStartedItAndIsLetGoWhenItFinishes)
{
    ScriptedSharer::answers().requiresAuthentication = false;
    ScriptedSharer::repliesHeard() = 0;
    StartedSharer started;
    // The answer notes the sharer, reports the start and has the finish come 5 seconds later. That
    // leaves time for the sheet to go while the send is under way.
    ScriptedSharer::answers().send = [&](SHRSharer& sharer) {
        started.sharer = std::static_pointer_cast<SHRSharer>(sharer.shared_from_this());
        sharer.sendDidStart();
        static_cast<ScriptedSharer&>(sharer).finishLater(5);
        return true;
    };
    // The sheet offers its buttons from the favourites for the item's type, so the scripted
    // service has to be a favourite for texts to be pressed below.
    SHR::setFavorites({ "ScriptedSharer" }, SHRShareTypeText);
    EventLog log;
    std::weak_ptr<SHRActionSheet> sheet;
    {
        // The test's strong pointer ends with this block, so from then on the screen alone keeps
        // the sheet.
        auto shown = SHRActionSheet::actionSheetForItem(SHRItem::withText("Call me Ishmael."));
        sheet = shown;
        shown->showInView(m_driver.window().rootViewController()->view());
    }
    m_driver.runPending();
    ASSERT_FALSE(sheet.expired()) << "the sheet on screen keeps it";
    ASSERT_TRUE(m_driver.pressButton("Scripted"));
    // One second is enough for the sheet to leave and well short of the reply at 5. The clock then
    // stands at 6 for the check on the finish and at 8 for the check on the release.
    m_driver.advance(1);
    EXPECT_TRUE(sheet.expired()) << "the sheet has gone";
    ASSERT_FALSE(started.sharer.expired()) << "the send in flight is kept by the flow";
    EXPECT_TRUE(SHRShareFlow::shared().isRunning(*started.sharer.lock()));
    EXPECT_EQ(log.events, std::vector<std::string> { SHRSendDidStartNotification });

    m_driver.advance(5);
    EXPECT_EQ(ScriptedSharer::repliesHeard(), 1);
    EXPECT_EQ(log.events, (std::vector<std::string> { SHRSendDidStartNotification, SHRSendDidFinishNotification }));
    m_driver.advance(2);
    EXPECT_TRUE(started.sharer.expired()) << "the finished share is let go";
}

TEST_F(SHRSharerBase, ACancelledSendIsLetGoAndItsLateReplyGoesUnheard)
{
    ScriptedSharer::answers().requiresAuthentication = false;
    ScriptedSharer::repliesHeard() = 0;
    ScriptedSharer::answers().send = [](SHRSharer& sharer) {
        sharer.sendDidStart();
        static_cast<ScriptedSharer&>(sharer).finishLater(5);
        return true;
    };
    EventLog log;
    std::weak_ptr<ScriptedSharer> weak;
    {
        auto sharer = std::make_shared<ScriptedSharer>();
        weak = sharer;
        sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("words")));
        SHRShareFlow::shared().start(sharer);
        // A text needs no form and this service no login, so the send happens inside start, before
        // the loop has run at all.
        EXPECT_EQ(sharer->sends, 1);
    }
    m_driver.advance(1);
    ASSERT_FALSE(weak.expired());
    // The cancel comes 1 second into a send whose reply is due at 5. By the last check the clock
    // stands at 7, so a reply that was still wired to the sharer would have been counted and would
    // have added a finish event.
    weak.lock()->sendDidCancel();
    m_driver.advance(1);
    EXPECT_TRUE(weak.expired()) << "the cancelled share is let go";

    // The reply comes after its sharer has gone: nothing hears it (a raw pointer would be used after free here).
    m_driver.advance(5);
    EXPECT_EQ(ScriptedSharer::repliesHeard(), 0);
    EXPECT_EQ(log.events, (std::vector<std::string> { SHRSendDidStartNotification, SHRSendDidCancelNotification }));
}

TEST_F(SHRSharerBase, ACancelledShareFormLetsTheSharerGo)
{
    ScriptedSharer::answers().requiresAuthentication = false;
    EventLog log;
    std::weak_ptr<ScriptedSharer> weak;
    {
        auto sharer = std::make_shared<ScriptedSharer>();
        weak = sharer;
        // A link is used because it gets a form, while a text would be sent at once and leave
        // nothing to cancel.
        sharer->setItem(std::make_shared<SHRItem>(SHRItem::withURL(*fnd::URL::withString("http://example.org/"))));
        SHRShareFlow::shared().start(sharer);
    }
    m_driver.advance(1);
    ASSERT_FALSE(weak.expired()) << "the form is up";
    EXPECT_TRUE(SHRShareFlow::shared().isRunning(*weak.lock()));
    ASSERT_TRUE(m_driver.pressButton("Cancel"));
    m_driver.advance(1);
    // The cancel is the only event: the send never began, so no start precedes it.
    EXPECT_EQ(log.events, std::vector<std::string> { SHRSendDidCancelNotification });
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(weak.lock(), nullptr);
}

TEST_F(SHRSharerBase, AShareThatEndsWithoutAnEventIsLetGo)
{
    // Each row ends a share by a way that posts no event, so the flow cannot rely on events to let
    // go. The last field is the number of entries expected in the queue.
    struct Row {
        const char* what;
        bool online;
        bool allowOffline;
        bool requiresAuthentication;
        bool sendStarts;
        const char* alertMessage; // none when the share ends without a word
        size_t queued;
    };
    // The third row differs from the first only in the login. Offline sharing is allowed, but
    // nobody can log in without a network, so the share ends in an alert and nothing is queued.
    const Row rows[] = {
        { "queued offline", false, true, false, true, nullptr, 1 },
        { "refused offline", false, false, false, true, "You must be online in order to share with Scripted", 0 },
        { "no login offline", false, true, true, true, "You must be online to login to Scripted", 0 },
        { "a send that does not start", true, true, false, false, nullptr, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // An empty list is saved so that the entry queued by the first row does not count in the
        // later ones.
        SHROfflineQueue::saveOfflineQueueList({});
        setOnline(row.online);
        m_configurator->put("allowOffline", fnd::Value::integer(row.allowOffline ? 1 : 0));
        ScriptedSharer::answers().requiresAuthentication = row.requiresAuthentication;
        // Only the last row is online and gets as far as the send, where false means that it did
        // not start.
        ScriptedSharer::answers().send = [&](SHRSharer&) { return row.sendStarts; };
        EventLog log;
        const size_t before = SHRShareFlow::shared().runningCount();
        std::weak_ptr<ScriptedSharer> weak;
        {
            auto sharer = std::make_shared<ScriptedSharer>();
            weak = sharer;
            sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("words")));
            SHRShareFlow::shared().start(sharer);
        }
        // The release waits for a later turn, so the pending tasks have to run before the checks.
        // They also bring up the alert.
        m_driver.runPending();
        EXPECT_EQ(SHRShareFlow::shared().runningCount(), before);
        EXPECT_TRUE(weak.expired());
        EXPECT_TRUE(log.events.empty());
        auto alert = m_driver.visibleAlert();
        EXPECT_EQ(alert.has_value(), row.alertMessage != nullptr);
        if (alert) {
            EXPECT_EQ(alert->message, row.alertMessage);
            // The alert is closed inside the loop, since one left open would be taken for the next
            // row's.
            m_driver.pressAlertButton("Close");
            m_driver.advance(1);
        }
        // A queue that cannot be read gives no value, which counts here as zero entries.
        const auto list = SHROfflineQueue::getOfflineQueueList();
        EXPECT_EQ(list ? list->size() : 0u, row.queued);
    }
}

TEST_F(SHRSharerBase, UnconfiguredServiceFailsAtOnceOnlineOrOffline)
{
    ScriptedSharer::answers().configured = false;
    // Both states must give the same result, so the check on the configuration has to come before
    // the network and the login are looked at. Otherwise the offline pass would queue the share,
    // and the online pass would ask for a login.
    for (bool online : { true, false }) {
        SCOPED_TRACE(online ? "online" : "offline");
        setOnline(online);
        EventLog log;
        auto sharer = std::make_shared<ScriptedSharer>();
        sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("a passage")));
        sharer->share();
        // The event is posted within share itself: the loop has not run yet. The alert, in
        // contrast, is looked for only after a turn of the loop.
        EXPECT_EQ(log.events, std::vector<std::string> { SHRSendDidFailWithErrorNotification });
        ASSERT_TRUE(sharer->lastError().has_value());
        EXPECT_EQ(sharer->lastError()->localizedDescription(), "Scripted is not set up in this build.");
        EXPECT_EQ(SHR::currentHelper().currentView(), nullptr) << "no login form";
        EXPECT_EQ(sharer->sends, 0);
        // Nothing may stay pending, or a later login could take up a share that has already
        // failed.
        EXPECT_EQ(sharer->pendingAction(), SHRPendingNone);
        EXPECT_FALSE(fnd::FileManager::defaultManager().fileExistsAtPath(SHROfflineQueue::offlineQueueListPath()))
            << "nothing queued";
        m_driver.runPending();
        auto alert = m_driver.visibleAlert();
        ASSERT_TRUE(alert.has_value());
        EXPECT_EQ(alert->title, "Error");
        EXPECT_EQ(alert->message, "Scripted is not set up in this build.");
        EXPECT_TRUE(m_driver.pressAlertButton("Close"));
        m_driver.runPending();
    }
}

TEST_F(SHRSharerBase, AuthorizationNeedsOneStoredLoginValue)
{
    auto sharer = std::make_shared<ScriptedSharer>();
    EXPECT_FALSE(sharer->isAuthorized());
    // The answer is asked for again at each call, so the same sharer changes from unauthorized to
    // authorized without being made anew.
    ScriptedSharer::answers().requiresAuthentication = false;
    EXPECT_TRUE(sharer->isAuthorized()) << "a service without a login";
    ScriptedSharer::answers().requiresAuthentication = true;
    ASSERT_TRUE(SHRCredentials::setAuthValue("reader", "username", "ScriptedSharer"));
    EXPECT_TRUE(sharer->isAuthorized()) << "one of the two keys is enough";
    // Logging out removes the stored value itself and does not just mark this instance, so every
    // sharer of the service loses its login.
    sharer->logout();
    EXPECT_FALSE(sharer->isAuthorized());
    EXPECT_FALSE(SHRCredentials::getAuthValueForKey("username", "ScriptedSharer").has_value());
}

TEST_F(SHRSharerBase, AutoShareSendsWithoutAFormAndATextNeedsNone)
{
    ScriptedSharer::answers().requiresAuthentication = false;
    struct Case {
        const char* name;
        bool allowAutoShare;
        bool shouldAutoShare;
        SHRItem item;
        bool form;
    };
    // A form comes up when the item is not a text and auto-share is either not allowed or not
    // chosen. In the last row the choice is on but the setting is off, so the link still gets its
    // form.
    const Case cases[] = {
        { "auto-share on", true, true, SHRItem::withURL(*fnd::URL::withString("https://example.org/a"), "A"), false },
        { "auto-share off, a link", true, false, SHRItem::withURL(*fnd::URL::withString("https://example.org/a"), "A"),
            true },
        { "auto-share off, a text", true, false, SHRItem::withText("words"), false },
        { "not allowed: the stored choice is not asked", false, true,
            SHRItem::withURL(*fnd::URL::withString("https://example.org/a"), "A"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an idle presenter, since a form from the case before would make
        // this one wait.
        SHR::currentHelper().resetForTesting();
        m_configurator->put("allowAutoShare", fnd::Value::integer(c.allowAutoShare ? 1 : 0));
        auto sharer = std::make_shared<ScriptedSharer>();
        sharer->setShouldAutoShare(c.shouldAutoShare);
        sharer->setItem(std::make_shared<SHRItem>(c.item));
        sharer->share();
        m_driver.advance(1);
        EXPECT_EQ(sharer->sends, c.form ? 0 : 1);
        // The sharer is itself the navigation controller that the form is pushed on. Without a
        // form the cast gives null, and the rest of the pass is skipped.
        auto* form = dynamic_cast<SHRFormController*>(sharer->topViewController());
        ASSERT_EQ(form != nullptr, c.form);
        if (!form) {
            EXPECT_EQ(SHR::currentHelper().currentView(), nullptr);
            continue;
        }
        EXPECT_EQ(SHR::currentHelper().currentView(), sharer);
        ASSERT_GE(form->sections().size(), 1u);
        ASSERT_EQ(form->sections()[0].rows.size(), 1u);
        EXPECT_EQ(form->sections()[0].rows[0].key, "title");
        EXPECT_EQ(form->sections()[0].rows[0].start, "A");
        EXPECT_EQ(form->sections()[0].footer, "https://example.org/a");
        EXPECT_EQ(form->navigationItem().rightBarButtonItem()->title(), "Send to Scripted");
        // The switch for auto-share has a section of its own, present only where the setting
        // allows it: two sections in the second row, one in the last.
        EXPECT_EQ(form->sections().size(), c.allowAutoShare ? 2u : 1u) << "the Auto Share section";
        sharer->dismissModalViewControllerAnimated(false);
        m_driver.advance(1);
    }
}

TEST_F(SHRSharerBase, AServiceAnswersForItsOwnAutoShareOverTheStoredChoice)
{
    ScriptedSharer::answers().requiresAuthentication = false;
    struct Case {
        const char* name;
        // No value means that the service leaves the matter to the stored choice; true or false
        // overrules it.
        std::optional<bool> serviceAnswer;
        bool storedChoice;
        bool form;
    };
    // In the last two rows the stored choice is the opposite of the service's answer, so the
    // result shows which of them won.
    const Case cases[] = {
        { "the stored choice, off", std::nullopt, false, true },
        { "the stored choice, on", std::nullopt, true, false },
        { "the service always auto-shares", true, false, false },
        { "the service never does", false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SHR::currentHelper().resetForTesting();
        ScriptedSharer::answers().shouldAutoShare = c.serviceAnswer;
        auto sharer = std::make_shared<ScriptedSharer>();
        sharer->setShouldAutoShare(c.storedChoice);
        // shouldAutoShare gives the combined answer and not the stored choice: in the third row it
        // is true although false was stored just above.
        EXPECT_EQ(sharer->shouldAutoShare(), !c.form);
        sharer->setItem(
            std::make_shared<SHRItem>(SHRItem::withURL(*fnd::URL::withString("https://example.org/a"), "A")));
        sharer->share();
        m_driver.advance(1);
        EXPECT_EQ(sharer->sends, c.form ? 0 : 1);
        EXPECT_EQ(dynamic_cast<SHRFormController*>(sharer->topViewController()) != nullptr, c.form);
        if (!c.form) continue;
        sharer->dismissModalViewControllerAnimated(false);
        m_driver.advance(1);
    }
}

TEST_F(SHRSharerBase, OfflineSharesAreQueuedQuietlyOrRefusedWithAnAlert)
{
    ScriptedSharer::answers().requiresAuthentication = false;
    setOnline(false);
    auto text = std::make_shared<SHRItem>(SHRItem::withText("words"));

    auto queued = std::make_shared<ScriptedSharer>();
    queued->setItem(text);
    // True means that the share was dealt with, not that it was sent: here it went into the queue,
    // and the send was never called.
    EXPECT_TRUE(queued->tryToSend());
    EXPECT_EQ(queued->sends, 0);
    m_driver.runPending();
    EXPECT_FALSE(m_driver.visibleAlert().has_value()) << "queued without a word";
    auto list = SHROfflineQueue::getOfflineQueueList();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 1u);

    // The service now declines the queue. The two sharers below differ only in being quiet: the
    // quiet one gets false because nothing was done, the other true because the user has been
    // told.
    ScriptedSharer::answers().canShareOffline = false;
    auto quiet = std::make_shared<ScriptedSharer>();
    quiet->setItem(text);
    quiet->setQuiet(true);
    EXPECT_FALSE(quiet->tryToSend());
    m_driver.runPending();
    EXPECT_FALSE(m_driver.visibleAlert().has_value()) << "a quiet sharer shows nothing";

    auto loud = std::make_shared<ScriptedSharer>();
    loud->setItem(text);
    EXPECT_TRUE(loud->tryToSend()) << "the alert stands for the send";
    m_driver.runPending();
    auto alert = m_driver.visibleAlert();
    ASSERT_TRUE(alert.has_value());
    EXPECT_EQ(alert->title, "Offline");
    EXPECT_EQ(alert->message, "You must be online in order to share with Scripted");
    m_driver.pressAlertButton("Close");

    m_configurator->put("allowOffline", fnd::Value::integer(0));
    ScriptedSharer::answers().canShareOffline = true;
    // The setting overrules the service: with allowOffline at 0 the entry is refused even though
    // the service agrees, and the list keeps the one entry from the start of the test.
    EXPECT_FALSE(SHROfflineQueue::addToOfflineQueue(*text, "ScriptedSharer"));
    EXPECT_EQ(SHROfflineQueue::getOfflineQueueList()->size(), 1u);
}

TEST_F(SHRSharerBase, AQuietSharerShowsNoActivityOrAlert)
{
    // The quiet pass comes second, so an indicator or alert left over from the first would make it
    // fail.
    for (bool quiet : { false, true }) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        auto sharer = std::make_shared<ScriptedSharer>();
        sharer->setQuiet(quiet);
        sharer->sendDidStart();
        m_driver.advance(0.5);
        // The indicator is a shared object that exists either way; having a window is what tells
        // that it is on screen.
        EXPECT_EQ(SHRActivityIndicator::currentIndicator().window() != nullptr, !quiet);
        sharer->sendDidFailWithError(SHR::error("It broke"));
        m_driver.advance(0.5);
        auto alert = m_driver.visibleAlert();
        EXPECT_EQ(alert.has_value(), !quiet);
        if (alert) {
            EXPECT_EQ(alert->message, "It broke");
            m_driver.pressAlertButton("Close");
        }
        // Time for the alert and the indicator to leave before the next pass looks for them.
        m_driver.advance(1);
    }
}

TEST_F(SHRSharerBase, AFormSendThatDoesNotStartReportsAFailure)
{
    ScriptedSharer::answers().requiresAuthentication = false;
    // The answer is only the validation and reports nothing itself, so a failure seen below comes
    // from the form's side. A share without a form that does not start ends with no event at all.
    ScriptedSharer::answers().send = [](SHRSharer& sharer) { return sharer.validateItem(); };
    for (bool quiet : { false, true }) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        SHR::currentHelper().resetForTesting();
        EventLog log;
        auto sharer = std::make_shared<ScriptedSharer>();
        // A link item without its link: the service refuses it.
        SHRItem item;
        item.shareType = SHRShareTypeURL;
        item.title = "No link";
        sharer->setItem(std::make_shared<SHRItem>(item));
        sharer->setQuiet(quiet);
        // The missing link does not keep the form from coming up, because the item is validated
        // only when the service sends.
        sharer->share();
        m_driver.advance(1);
        auto* form = dynamic_cast<SHRFormController*>(sharer->topViewController());
        ASSERT_NE(form, nullptr);
        form->validateForm();
        m_driver.advance(1);
        // The send is counted although it returned false: it was called once and not tried again.
        EXPECT_EQ(sharer->sends, 1);
        // A quiet sharer posts no failure either, so a listener learns nothing from it. In both
        // passes the start event is missing, as the send never began.
        EXPECT_EQ(log.events,
            quiet ? std::vector<std::string> {} : std::vector<std::string> { SHRSendDidFailWithErrorNotification });
        EXPECT_EQ(m_driver.visibleAlert().has_value(), !quiet);
        if (!quiet) m_driver.pressAlertButton("Close");
        m_driver.advance(1);
        EXPECT_EQ(SHR::currentHelper().currentView(), nullptr) << "the form has gone";
    }
}
