// Share settings by name from the three configurators, the one installation, the bar tints and service origins.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "foundation/Exception.h"
#include "foundation/PropertyList.h"
#include "share/book/BookSharer.h"
#include "share/core/SHRConfiguration.h"
#include "support/TestSupport.h"

using namespace lumentra;

// Each row puts one key to all three configurations and compares both the value and its type. A
// setting that changes in one configurator therefore fails under its own key and column.
TEST(SHRConfigurators, AnswerEachSettingByName)
{
    SHRConfiguration byDefault(std::make_shared<DefaultSHRConfigurator>());
    SHRConfiguration legacy(std::make_shared<LegacySHRConfigurator>());
    SHRConfiguration application(std::make_shared<QVConfigurator>());
    auto text = [](const char* s) { return fnd::Value(s); };
    auto number = [](int64_t n) { return fnd::Value::integer(n); };
    auto flag = [](bool b) { return fnd::Value::boolean(b); };
    // A default-made Value is what a configuration returns for a key it has no answer to, so
    // `none` differs from the empty texts in the table, which are answers.
    const fnd::Value none {};
    struct Row {
        const char* key;
        fnd::Value byDefault, legacy, application;
    };
    // The columns differ in type as well as value: `usePlaceholders` is a boolean false by default
    // and in the application but the integer 0 in the legacy column, and `allowOffline` is true
    // against 1.
    const Row rows[] = {
        { "appName", text("My App Name"), text("My App Name"), text("Lumentra") },
        { "vkontakteAppId", text(""), text(""), text("4827163") },
        { "facebookAppId", text(""), text(""), text("502719384620157") },
        { "facebookLocalAppId", text(""), text(""), text("") },
        { "twitterConsumerKey", text(""), text(""), text("Qm4TxR8vLp2Wd9KsYe7HaZ") },
        { "twitterSecret", text(""), text(""), text("Hx6Ob1Cx6Tp2Jq3Lh0Gv9Dh4Ze3Fd6Sh4Ut5Ed3YsK") },
        { "twitterUseXAuth", number(0), number(0), number(0) },
        { "evernoteConsumerKey", text(""), text(""), text("quorvine") },
        { "evernoteSecret", text(""), text(""), text("4df0eb1ff77e155b") },
        { "flickrCallbackUrl", text("app://flickr"), text("app://flickr"), text("app://flickr") },
        { "barStyle", text("UIBarStyleDefault"), text("UIBarStyleDefault"), text("UIBarStyleDefault") },
        { "formBgColorBlue", number(-1), number(-1), number(-1) },
        { "modalPresentationStyle", text("UIModalPresentationFormSheet"), text("UIModalPresentationFormSheet"),
            text("UIModalPresentationFormSheet") },
        { "shareMenuAlphabeticalOrder", number(0), number(1), number(0) },
        { "usePlaceholders", flag(false), number(0), flag(false) },
        { "maxFavCount", number(3), number(3), number(3) },
        { "authPrefix", text("SHR_AUTH_"), text("SHR_AUTH_"), text("SHR_AUTH_") },
        { "allowOffline", flag(true), number(1), flag(true) },
        { "facebookUseSessionProxy", none, flag(false), none },
        { "barTintColorRed", none, number(-1), none },
        { "barTintForView:", none, none, none },
        { "noSuchSetting", none, none, none },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        fnd::Value got[] = { byDefault.configurationValue(row.key), legacy.configurationValue(row.key),
            application.configurationValue(row.key) };
        // The order must match that of `got`, since the loop pairs the two arrays by index: 0 is
        // the default, 1 the legacy and 2 the application configurator.
        const fnd::Value* expected[] = { &row.byDefault, &row.legacy, &row.application };
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i], *expected[i]) << "configurator " << i;
            // The type is checked apart from the value, so a boolean false in place of an integer
            // 0 is caught whatever equality makes of the pair.
            EXPECT_EQ(got[i].type(), expected[i]->type()) << "configurator " << i;
        }
    }

    // The application's pages sit on the publisher's site, and the login returns to its root.
    const std::string appURL = application.configurationValue("appURL").asString();
    const std::string callback = application.configurationValue("twitterCallbackUrl").asString();
    EXPECT_TRUE(appURL.starts_with("http://") || appURL.starts_with("https://")) << appURL;
    EXPECT_TRUE(appURL.ends_with("#lumentra")) << appURL;
    EXPECT_EQ(appURL.rfind(callback + "/", 0), 0u) << appURL << " not on " << callback;
    const size_t host = callback.find("://");
    // This has to stop the test, because npos + 3 wraps round to 2 and the search below would
    // start inside the scheme.
    ASSERT_NE(host, std::string::npos) << callback;
    EXPECT_EQ(callback.find('/', host + 3), std::string::npos) << callback << " has a path";
}

// The lookup goes by the exact class name: `QVSHRFacebook` gets no tint although `SHRFacebook` has
// one, and the legacy configurator gives none for a name the application does tint.
TEST(SHRConfigurators, TintTheBarsOfTwoSharersByClassName)
{
    QVConfigurator application;
    auto twitter = application.barTintForView("SHRTwitter");
    // An empty optional must end the test here, as the lines below dereference it.
    ASSERT_TRUE(twitter.has_value());
    // Components run from 0 to 1. The divisor is written 255.0 because 151 / 255 in integers would
    // be 0.
    EXPECT_DOUBLE_EQ(twitter->green, 151 / 255.0);
    EXPECT_DOUBLE_EQ(twitter->blue, 222 / 255.0);
    auto facebook = application.barTintForView("SHRFacebook");
    ASSERT_TRUE(facebook.has_value());
    EXPECT_DOUBLE_EQ(facebook->red, 59 / 255.0);
    EXPECT_FALSE(application.barTintForView("QVSHRFacebook").has_value());
    EXPECT_FALSE(LegacySHRConfigurator().barTintForView("SHRTwitter").has_value());
}

// The order matters: the first installation must succeed and be visible through `sharedInstance`
// before the second is tried. Another test installing a configuration in the same process would
// make the first call throw.
TEST(SHRConfigurationInstance, IsInstalledOnce)
{
    // The only test of this program that touches the process-wide configuration.
    auto configurator = std::make_shared<QVConfigurator>();
    SHRConfiguration& installed = SHRConfiguration::sharedInstanceWithConfigurator(configurator);
    // Addresses are compared, so the installed configuration has to hold this very configurator
    // and not an equal one.
    EXPECT_EQ(&installed.configurator(), configurator.get());
    EXPECT_EQ(&SHRConfiguration::sharedInstance(), &installed);
    EXPECT_EQ(SHRConfiguration::sharedInstance().configurationValue("appName").asString(), "Lumentra");
    try {
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
        // FAIL records the failure and returns without throwing a foundation exception, so the
        // handler below cannot hide it.
        FAIL() << "a second installation went through";
    } catch (const fnd::Exception& e) {
        EXPECT_EQ(e.name(), "IllegalStateException");
        EXPECT_EQ(e.reason(), "SHRConfiguration has already been configured with a delegate.");
    }
}

TEST(SHRServiceOrigins, AreHttpsOrLoopbackHttpOnly)
{
    struct Case {
        const char* address;
        const char* origin; // null: not configured
    };
    // https is accepted for a named host, plain http only for loopback. Hosts that merely begin
    // like a loopback address are refused, as are a path, user info, an empty host and an address
    // without a scheme. A lone trailing slash is dropped, so that :8443/ followed by /edam/user
    // does not give two slashes.
    const Case cases[] = {
        { "", nullptr },
        { "https://notes.example.org", "https://notes.example.org" },
        { "https://notes.example.org:8443/", "https://notes.example.org:8443" },
        { "http://127.0.0.1:4000", "http://127.0.0.1:4000" },
        { "http://localhost:4000", "http://localhost:4000" },
        { "http://[::1]:4000", "http://[::1]:4000" },
        { "http://notes.example.org", nullptr },
        { "http://127.example.org", nullptr },
        { "http://127.0.0.1.example.org", nullptr },
        { "ftp://127.0.0.1", nullptr },
        { "https://notes.example.org/edam", nullptr },
        { "https://user:pw@notes.example.org", nullptr },
        { "https://", nullptr },
        { "notes.example.org", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The last argument makes setenv overwrite; with 0 the first row's empty address would
        // stay in place for all the later ones.
        setenv("LUMENTRA_EVERNOTE_USERSTORE_ADDRESS", c.address, 1);
        auto origin = SHRServiceOrigin("Evernote", "UserStore");
        EXPECT_EQ(origin.has_value(), c.origin != nullptr);
        // The origin is compared only when it is both expected and present; a mismatch in presence
        // has already been reported above.
        if (c.origin && origin) {
            EXPECT_EQ(*origin, c.origin);
        }
        // Made after the variable is set, so the row's address counts whether it is read on
        // construction or on lookup.
        QVConfigurator application;
        // A refused origin yields an empty string and not an absent value or a bare path, so
        // callers can test for emptiness.
        EXPECT_EQ(application.valueForKey("evernoteUserStoreURL")->asString(),
            c.origin ? std::string(c.origin) + "/edam/user" : "");
    }
    // The environment belongs to the whole process, so a value left here would reach the tests
    // that run later.
    unsetenv("LUMENTRA_EVERNOTE_USERSTORE_ADDRESS");

    // The note store takes the token on every call: an http origin elsewhere leaves it unconfigured.
    setenv("LUMENTRA_EVERNOTE_NOTESTORE_ADDRESS", "http://notes.example.org", 1);
    EXPECT_EQ(QVConfigurator().valueForKey("evernoteNetStoreURLBase")->asString(), "");
    setenv("LUMENTRA_EVERNOTE_NOTESTORE_ADDRESS", "https://notes.example.org", 1);
    EXPECT_EQ(QVConfigurator().valueForKey("evernoteNetStoreURLBase")->asString(),
        "https://notes.example.org/edam/note/");
    unsetenv("LUMENTRA_EVERNOTE_NOTESTORE_ADDRESS");
}

// $LUMENTRA_PUBLISHER_SITE moves every use of the site at once: a login that returns to the overridden site is
// caught, and nothing shared still points at the bundle's site.
TEST(SHRPublisherSite, EveryUseFollowsTheVariable)
{
    // Read before the variable is set; afterwards the same call returns the override and there
    // would be nothing to compare the restored site with.
    const std::string shipped = SHRPublisherSite();
    // Given without a trailing slash on purpose: the site root gains one, while the login callback
    // is expected without it.
    setenv("LUMENTRA_PUBLISHER_SITE", "https://other-site.test", 1);
    QVConfigurator application;
    const std::string site = "https://other-site.test/";
    // If the bundle's site equalled the override, the checks below would pass without showing that
    // anything had moved.
    EXPECT_NE(shipped, site);
    EXPECT_EQ(SHRPublisherSite(), site);
    EXPECT_EQ(BookSharer::publisherSiteRoot(), site);
    EXPECT_EQ(BookSharer::productPageAddress(), site + "app/#lumentra");
    EXPECT_EQ(application.valueForKey("appURL")->asString(), site + "reader/#lumentra");
    EXPECT_EQ(application.valueForKey("twitterCallbackUrl")->asString(), "https://other-site.test");
    unsetenv("LUMENTRA_PUBLISHER_SITE");
    // With the variable gone the bundle's site is back, so the override was not remembered.
    // `shipped` ends in a slash, which is why the path is appended without one.
    EXPECT_EQ(QVConfigurator().valueForKey("appURL")->asString(), shipped + "reader/#lumentra");
}

namespace {

std::string readText(const std::string& path)
{
    // A file that cannot be opened reads as an empty string; the caller notices when its search
    // for the sentence finds nothing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// The table of origins, the shipped Info.plist and the README tell the same story: every origin the code reads
// has its key in the Info.plist, shipped empty, and its variable in the README's sentence on sharing, and
// neither names an origin of a service that the table does not hold.
TEST(SHRServiceOrigins, TheTableTheShippedInfoPlistAndTheReadmeAgree)
{
    const std::string root = test::sourceDir();
    std::optional<fnd::Value> info = fnd::readPropertyListFile(root + "/resources/bundle/Info.plist");
    ASSERT_TRUE(info && info->isDictionary());
    const std::string readme = readText(root + "/README.md");
    // Only the text between the two phrases is examined, so a variable named elsewhere in the
    // README neither satisfies nor breaks the checks.
    const size_t from = readme.find("sharing service's endpoint origin");
    ASSERT_NE(from, std::string::npos) << "the README's sentence on sharing";
    const size_t to = readme.find("none shipped", from);
    ASSERT_NE(to, std::string::npos);
    const std::string sentence = readme.substr(from, to - from);

    // Filled while walking the table, then used for the opposite direction: what the Info.plist
    // and the README name must be in these sets.
    std::set<std::string> keys;
    std::set<std::string> variables;
    std::set<std::string> services;
    for (const SHRServiceOriginEntry& entry : SHRServiceOriginTable()) {
        const std::string key = SHRServiceOriginKey(entry.service, entry.role);
        const std::string variable = SHRServiceOriginVariable(entry.service, entry.role);
        SCOPED_TRACE(key);
        // `second` is false when the key was already in the set, which exposes a repeated service
        // and role.
        EXPECT_TRUE(keys.insert(key).second) << "listed twice";
        variables.insert(variable);
        services.insert(entry.service);
        const fnd::Value value = info->get(key);
        EXPECT_TRUE(value.isString()) << "missing from the Info.plist";
        EXPECT_EQ(value.asString(), "") << "shipped with an origin";
        // The backticks are part of the search, so a longer variable name that contains this one
        // does not count as a mention.
        EXPECT_NE(sentence.find("`" + variable + "`"), std::string::npos) << variable << " missing from the README";
    }
    for (const auto& [key, value] : info->asDictionary()) {
        if (!key.starts_with("Lumentra") || !key.ends_with("Address")) continue;
        for (const std::string& service : services) {
            // Address keys of services outside the table are passed over; a key counts as stray
            // only if it begins with a listed service's name and no table entry produced it.
            if (key.starts_with("Lumentra" + service) && !keys.contains(key)) {
                ADD_FAILURE() << key << " in the Info.plist is no origin the code reads";
            }
        }
    }
    const std::regex named("`(LUMENTRA_[A-Z0-9_]+)`");
    // The iterator keeps pointers to `named` and `sentence`, so both must outlive the loop. A
    // default-made iterator marks the end, and group 1 is the name without its backticks.
    for (auto it = std::sregex_iterator(sentence.begin(), sentence.end(), named); it != std::sregex_iterator(); ++it) {
        const std::string variable = (*it)[1];
        EXPECT_TRUE(variables.contains(variable)) << variable << " in the README is no origin the code reads";
    }
}
