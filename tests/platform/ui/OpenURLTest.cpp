// Application::openURL hands the address to the opener in place: the test driver records it and opens
// nothing, and puts the opener before it back when it goes.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "ui/core/Application.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra::ui;

TEST(OpenURL, TheTestDriverRecordsTheAddressesInOrderAndPutsTheOpenerBack)
{
    std::vector<std::string> outer;
    // Setting an opener returns the one that was there, which is kept to be put back at the end.
    // This one returns false, so its answer can be told from the driver's, which is true.
    auto previous = Application::sharedApplication().setURLOpener([&](const std::string& url) {
        outer.push_back(url);
        return false;
    });
    {
        // Creating the driver puts its own opener in place of the one above, and leaving the scope
        // puts that one back.
        TestDriver driver;
        EXPECT_TRUE(Application::sharedApplication().openURL("http://127.0.0.1/a%20b"));
        EXPECT_TRUE(Application::sharedApplication().openURL("https://example.org/wiki/x"));
        // The addresses are recorded as given: "%20" is not decoded.
        EXPECT_EQ(
            driver.openedURLs(), (std::vector<std::string> { "http://127.0.0.1/a%20b", "https://example.org/wiki/x" }));
    }
    // The false is the outer opener's own answer, so together with the entry in outer it shows
    // that the call reached that opener again.
    EXPECT_FALSE(Application::sharedApplication().openURL("http://after"));
    EXPECT_EQ(outer, std::vector<std::string> { "http://after" });
    // The application object is shared by the tests, and the opener above refers to the local
    // vector, so it must not stay installed after this test.
    Application::sharedApplication().setURLOpener(std::move(previous));
}

TEST(OpenURL, AnAddressOfASchemeNoProgramTakesIsRefusedSoThatTheCallerCanTryAnotherWay)
{
    TestDriver driver;
    std::vector<std::string> asked;
    // The lookup stands in for the desktop's list of programs: it notes each scheme it is asked
    // about and knows a single one, in lower case.
    auto previous = Application::sharedApplication().setSchemeHandlerLookup([&](const std::string& scheme) {
        asked.push_back(scheme);
        return scheme == "fb502719384620157";
    });
    struct Case {
        std::string url;
        bool opened;
    };
    const Case cases[] = {
        { "fbauth://authorize?client_id=1", false },
        { "FB502719384620157://authorize#access_token=T", true },
        { "HTTPS://example.org/", true },
        { "file:///tmp/x.epub", true },
        { "no scheme at all", false },
        { "://nothing", false },
        { "", false },
    };
    // Refused addresses must not reach the opener, so the driver's record has to equal the
    // accepted ones, in order and in their original spelling.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Application::sharedApplication().openURL(c.url), c.opened);
        if (c.opened) expected.push_back(c.url);
    }
    EXPECT_EQ(driver.openedURLs(), expected);
    // Two of the seven addresses lead to a question. https and file are accepted without asking,
    // and an address without a scheme is refused without asking. "FB502719384620157" is asked in
    // lower case, as schemes do not depend on case.
    EXPECT_EQ(asked, (std::vector<std::string> { "fbauth", "fb502719384620157" }));
    Application::sharedApplication().setSchemeHandlerLookup(std::move(previous));
}

// An address the desktop should open but nothing opens (no `xdg-open`, or an opener that fails) is not lost in
// silence: an alert names it. A refused scheme shows nothing, so that its caller can try another way.
TEST(OpenURL, AnAddressNothingOpensIsToldInAnAlert)
{
    TestDriver driver;
    // Alerts outlive a driver: one left by an earlier test goes first.
    while (auto left = driver.visibleAlert()) driver.pressAlertButton(left->buttonTitles.front());
    // With PATH naming just this empty folder, no program can be found by name, which imitates a
    // desktop without `xdg-open`.
    const std::string emptyFolder = ::testing::TempDir() + "/no-programs";
    std::filesystem::create_directories(emptyFolder);
    const char* path = std::getenv("PATH");
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string savedPath = path ? path : "";
    struct Case {
        const char* name;
        std::string url;
        bool xdgOpenMissing;
        bool alert;
    };
    const Case cases[] = {
        { "no xdg-open on the PATH", "https://example.org/page", true, true },
        { "an opener that fails", "http://127.0.0.1/a", false, true },
        { "a scheme nothing takes", "nosuchscheme://x", false, false },
    };
    // This lookup takes no scheme, so the third row is refused by its scheme. The http and https
    // rows get past this and fail at the opening itself.
    auto lookup = Application::sharedApplication().setSchemeHandlerLookup([](const std::string&) { return false; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Application::URLOpener previous;
        if (c.xdgOpenMissing) {
            setenv("PATH", emptyFolder.c_str(), 1);
            // An empty opener takes the driver's recorder out of the way, so openURL falls back on
            // the program it looks for on the PATH.
            previous = Application::sharedApplication().setURLOpener({});
        } else {
            previous = Application::sharedApplication().setURLOpener([](const std::string&) { return false; });
        }
        EXPECT_FALSE(Application::sharedApplication().openURL(c.url));
        // PATH and opener are put back before the checks, so the next row starts from the normal
        // state.
        setenv("PATH", savedPath.c_str(), 1);
        Application::sharedApplication().setURLOpener(std::move(previous));
        driver.runPending();
        const auto alert = driver.visibleAlert();
        EXPECT_EQ(alert.has_value(), c.alert);
        if (!alert) continue;
        EXPECT_EQ(alert->title, lumentra::fnd::localizedString("Cannot Open"));
        EXPECT_NE(alert->message.find(c.url), std::string::npos) << alert->message;
        // Dismissing the alert keeps it from being taken for the next row's.
        EXPECT_TRUE(driver.pressAlertButton(alert->buttonTitles.front()));
    }
    // A caller with another way to go on asks for no alert.
    auto previous = Application::sharedApplication().setURLOpener([](const std::string&) { return false; });
    // The second argument turns the alert off, while the result still tells the caller that
    // nothing was opened.
    EXPECT_FALSE(Application::sharedApplication().openURL("https://example.org/login", false));
    Application::sharedApplication().setURLOpener(std::move(previous));
    driver.runPending();
    EXPECT_FALSE(driver.visibleAlert());
    Application::sharedApplication().setSchemeHandlerLookup(std::move(lookup));
    // The driver's recorder was replaced during each openURL call of this test, so it has nothing
    // to show.
    EXPECT_TRUE(driver.openedURLs().empty());
}
