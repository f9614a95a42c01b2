// The application installs its share configuration once, at launch, and answers its settings through it; the
// offline share queue flushed before it touches no configuration.
#include <gtest/gtest.h>

#include "foundation/Exception.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/ScriptedSharer.h"
#include "share/ui/SHROfflineQueue.h"
#include "share/ui/SHRSharerRegistry.h"
#include "shell/launch/AppShellServices.h"
#include "support/AppHomeTest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

// Both tests drive AppShellServices against the process-wide shared SHRConfiguration, clearing it
// before they install and again at the end so that no instance carries over. The first reads
// settings back through the services, then expects a second install to throw. The second saves one
// queued share, flushes the queue, installs, and runs the driver until the saved list is gone.
TEST(AppShellServicesShare, InstallsTheApplicationsConfigurationOnce)
{
    SHRConfiguration::forgetSharedInstanceForTesting();
    AppShellServices services;
    services.installShareConfiguration();
    EXPECT_EQ(services.shareConfigurationValue("facebookAppId"), "502719384620157");
    EXPECT_EQ(services.shareConfigurationValue("appName"), "Lumentra");
    EXPECT_EQ(services.shareConfigurationValue("noSuchSetting"), "");
    try {
        services.installShareConfiguration();
        FAIL() << "installed twice";
    } catch (const fnd::Exception& e) {
        EXPECT_EQ(e.name(), "IllegalStateException");
    }
    SHRConfiguration::forgetSharedInstanceForTesting(); // the other launches of this program install their own
}

namespace {
class AppShellServicesOfflineQueue : public test::AppHomeTest { };
} // namespace

TEST_F(AppShellServicesOfflineQueue, ALaunchWithAQueuedShareReplaysItAfterInstallingTheConfiguration)
{
    ui::TestDriver driver;
    SHRConfiguration::forgetSharedInstanceForTesting();
    // The scripted answers are static state, so they are reset before this test sets its own.
    test::ScriptedSharer::answers() = {};
    test::ScriptedSharer::answers().requiresAuthentication = false;
    int sends = 0;
    test::ScriptedSharer::answers().send = [&sends](SHRSharer& sharer) {
        ++sends;
        sharer.sendDidFinish();
        return true;
    };
    // The queued entry below names its sharer by this same string, so the two must match.
    SHRSharerRegistry::registerClass<test::ScriptedSharer>("ScriptedSharer");
    fnd::Value entry = fnd::Value::dictionary();
    entry.set("item", SHRItem::withText("words").dictionaryRepresentation());
    entry.set("sharer", fnd::Value("ScriptedSharer"));
    entry.set("uid", fnd::Value("ScriptedSharer-2-1-1"));
    ASSERT_TRUE(SHROfflineQueue::saveOfflineQueueList({ entry }));
    // Overrides reachability so the replay does not depend on the machine's network; the nullopt
    // below lifts the override.
    sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);

    // As the launch does: the queue first, then the application's configuration.
    AppShellServices services;
    services.flushOfflineQueue();
    // Had the flush already installed a configuration, this would throw as the second install does
    // in the test above.
    EXPECT_NO_THROW(services.installShareConfiguration());
    EXPECT_TRUE(driver.runUntil([] { return !SHROfflineQueue::getOfflineQueueList().has_value(); }));
    EXPECT_EQ(sends, 1);

    // Replays stop while `sends` is still alive, since the scripted send holds a reference to it.
    SHROfflineQueue::stopReplaysForTesting();
    sys::ReachabilityTarget::setTestFlags(std::nullopt);
    SHRSharerRegistry::unregisterClass("ScriptedSharer");
    SHRConfiguration::forgetSharedInstanceForTesting();
}
