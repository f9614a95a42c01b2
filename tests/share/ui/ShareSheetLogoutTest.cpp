// The sheet's Logout with the application's own services, their logins in a Secret Service of the test's own (the
// program runs inside tests/peers/keyring_session.sh; the plain entry skips): every service of the sharers' list
// logged in as it keeps its login, one tap, and `secret-tool` finds none of them.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/services/ShareServices.h"
#include "share/services/flickr/SHRFlickr.h"
#include "share/ui/QVSHRActionSheet.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRSharer.h"
#include "share/ui/SHRSharerRegistry.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "system/Keychain.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

// The stored items of one service, as `secret-tool` finds them.
size_t storedItems(const std::string& service)
{
    std::string found;
    // No match is a failure status: the count is what tells.
    test::run(
        "secret-tool search --all service " + test::shellQuote(SHRCredentials::serviceFor(service)) + " 2>&1", &found);
    size_t items = 0;
    for (size_t at = found.find("secret = "); at != std::string::npos; at = found.find("secret = ", at + 1)) ++items;
    return items;
}

// The keys each service keeps its login under in the keychain: the rows of its login form for those that log in
// through the form, the tokens the service's own pages gave for the others. Facebook and VKontakte keep theirs in
// the settings, not here.
std::vector<std::string> loginKeys(const std::string& service)
{
    const std::map<std::string, std::vector<std::string>> tokens = {
        { "SHRTwitter", { "accessKey", "accessSecret", "sessionHandle" } },
        { "SHRFoursquareV2", { "accessToken" } },
        { "SHRFlickr", { SHRFlickrAuthTokenKey } },
        { "SHRFacebook", {} },
        { "SHRVkontakte", {} },
    };
    if (auto found = tokens.find(service); found != tokens.end()) return found->second;
    std::vector<std::string> keys;
    if (auto sharer = SHRSharerRegistry::create(service))
        for (const SHRFormFieldSettings& field : sharer->authorizationFormFields()) keys.push_back(field.key);
    return keys;
}

// Every item of the application's kind in the keyring.
size_t everyStoredItem()
{
    std::string found;
    test::run("secret-tool search --all xdg:schema org.lumentra.Credential 2>&1", &found);
    size_t items = 0;
    for (size_t at = found.find("secret = "); at != std::string::npos; at = found.find("secret = ", at + 1)) ++items;
    return items;
}

class ShareSheetLogoutTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        const char* store = std::getenv("LUMENTRA_TEST_KEYRING");
        if (!store || std::string(store) != "secret") GTEST_SKIP() << "run by ctest in a keyring session";
        ASSERT_EQ(sys::Keychain::store(), sys::Keychain::Store::SecretService);
        SHR::currentHelper().resetForTesting();
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
        registerShareServices();
    }
};

TEST_F(ShareSheetLogoutTest, LogoutLeavesNoLoginOfAnyServiceInTheSecretService)
{
    const fnd::Value* listed = SHR::sharersDictionary().find("services");
    ASSERT_TRUE(listed && listed->isArray());
    std::vector<std::string> services;
    for (const fnd::Value& service : listed->asArray()) services.push_back(service.asString());
    ASSERT_GE(services.size(), 4u);

    size_t stored = 0;
    for (const std::string& service : services) {
        SCOPED_TRACE(service);
        const std::vector<std::string> keys = loginKeys(service);
        for (const std::string& key : keys)
            ASSERT_TRUE(SHRCredentials::setAuthValue("login of " + service, key, service));
        EXPECT_EQ(storedItems(service), keys.size());
        stored += keys.size();
    }
    ASSERT_GT(stored, 10u);
    EXPECT_EQ(everyStoredItem(), stored);

    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    auto root = std::make_shared<ui::View>(driver.window().bounds());
    driver.window().addSubview(root);
    SHRItem passage;
    passage.text = "A passage";
    passage.title = "War and Peace";
    QVSHRActionSheet::actionSheetForItem(passage)->showInView(*root);
    ASSERT_TRUE(driver.pressActionSheetButton("Logout"));
    driver.runPending();

    EXPECT_EQ(everyStoredItem(), 0u);
    for (const std::string& service : services) {
        SCOPED_TRACE(service);
        EXPECT_EQ(storedItems(service), 0u);
        auto sharer = SHRSharerRegistry::create(service);
        ASSERT_TRUE(sharer);
        EXPECT_FALSE(sharer->isAuthorized());
    }
}

} // namespace
} // namespace lumentra
