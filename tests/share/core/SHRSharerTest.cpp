// The sharer base on the virtual clock: the registry of services by name, the hold a service keeps on itself
// while it waits, the class answers, and the rule that a service without its origins fails at once.
#include <gtest/gtest.h>

#include "foundation/FileManager.h"
#include "foundation/NotificationCenter.h"
#include "share/core/SHR.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/core/SHROfflineQueue.h"
#include "share/core/SHRSharer.h"
#include "share/core/SHRSharerRegistry.h"
#include "share/core/ShareText.h"
#include "share/core/ScriptedSharer.h"
#include "support/AppHomeTest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using test::ScriptedSharer;

namespace {

class SHRSharerBase : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        ScriptedSharer::answers() = {};
        SHR::currentHelper().resetForTesting();
        SHRSharerRegistry::registerClass<ScriptedSharer>("ScriptedSharer");
        m_driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver.runPending();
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
    std::vector<fnd::ScopedObserver> observers;
};

} // namespace

TEST_F(SHRSharerBase, RegistryMakesKnownServicesAndNothingForAnUnknownName)
{
    auto sharer = SHRSharerRegistry::create("ScriptedSharer");
    ASSERT_NE(sharer, nullptr);
    EXPECT_EQ(sharer->sharerId(), "ScriptedSharer");
    EXPECT_EQ(SHRSharerRegistry::create("SHRNoSuchService"), nullptr);
    EXPECT_FALSE(SHRSharerRegistry::classAnswers("SHRNoSuchService").has_value());
    EXPECT_FALSE(SHRSharerRegistry::isRegistered("SHRNoSuchService"));

    ScriptedSharer::answers().configured = false;
    auto answers = SHRSharerRegistry::classAnswers("ScriptedSharer");
    ASSERT_TRUE(answers.has_value());
    EXPECT_EQ(answers->sharerTitle, "Scripted");
    EXPECT_FALSE(answers->isConfigured);
    EXPECT_TRUE(answers->canShare) << "an unconfigured service keeps its button";
}

TEST_F(SHRSharerBase, ClassAnswersMapShareTypes)
{
    struct Row {
        int32_t type;
        bool base;
        bool scripted;
    };
    const Row rows[] = {
        { 0, false, false }, { 1, false, true }, { 2, false, true }, { 3, false, true }, { 4, false, true },
        { 5, false, false }, { 6, false, false }, { 7, false, false }, { -1, false, false },
    };
    auto base = std::make_shared<SHRSharer>();
    auto scripted = std::make_shared<ScriptedSharer>();
    EXPECT_EQ(base->sharerId(), "SHRSharer");
    EXPECT_EQ(base->sharerTitle(), "");
    EXPECT_TRUE(base->shareRequiresInternetConnection());
    EXPECT_TRUE(base->canShareOffline());
    EXPECT_TRUE(base->requiresAuthentication());
    EXPECT_TRUE(base->canAutoShare());
    EXPECT_TRUE(base->canShare());
    EXPECT_FALSE(base->authorizationFormCaption().has_value());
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

TEST_F(SHRSharerBase, HoldKeepsTheSharerUntilOneRelease)
{
    auto sharer = std::make_shared<ScriptedSharer>();
    std::weak_ptr<ScriptedSharer> weak = sharer;
    sharer->retainSelf();
    sharer->retainSelf();
    EXPECT_TRUE(sharer->isRetainingSelf());
    ScriptedSharer* raw = sharer.get();
    sharer.reset();
    m_driver.runPending();
    ASSERT_FALSE(weak.expired()) << "held while the reply is awaited";

    raw->releaseSelf();
    EXPECT_FALSE(raw->isRetainingSelf());
    EXPECT_FALSE(weak.expired()) << "the releasing code may still use it until the turn ends";
    raw->releaseSelf();
    m_driver.runPending();
    EXPECT_TRUE(weak.expired());

    // A second release of a live sharer's one hold lets go of nothing else.
    auto kept = std::make_shared<ScriptedSharer>();
    kept->retainSelf();
    kept->releaseSelf();
    kept->releaseSelf();
    m_driver.runPending();
    EXPECT_EQ(kept.use_count(), 1);
}

TEST_F(SHRSharerBase, UnconfiguredServiceFailsAtOnceOnlineOrOffline)
{
    ScriptedSharer::answers().configured = false;
    for (bool online : { true, false }) {
        SCOPED_TRACE(online ? "online" : "offline");
        setOnline(online);
        EventLog log;
        auto sharer = std::make_shared<ScriptedSharer>();
        sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("a passage")));
        sharer->share();
        EXPECT_EQ(log.events, std::vector<std::string> { SHRSendDidFailWithErrorNotification });
        ASSERT_TRUE(sharer->lastError().has_value());
        EXPECT_EQ(sharer->lastError()->localizedDescription(), "Scripted is not set up in this build.");
        EXPECT_EQ(SHR::currentHelper().currentView(), nullptr) << "no login form";
        EXPECT_EQ(sharer->sends, 0);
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
