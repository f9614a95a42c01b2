// The application installs its share configuration once, at launch, and answers its settings through it.
#include <gtest/gtest.h>

#include "foundation/Exception.h"
#include "share/core/SHRConfiguration.h"
#include "shell/launch/AppShellServices.h"

using namespace lumentra;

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
