// Application::openURL hands the address to the opener in place: the test driver records it and opens
// nothing, and puts the opener before it back when it goes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/core/Application.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra::ui;

TEST(OpenURL, TheTestDriverRecordsTheAddressesInOrderAndPutsTheOpenerBack)
{
    std::vector<std::string> outer;
    auto previous = Application::sharedApplication().setURLOpener([&](const std::string& url) {
        outer.push_back(url);
        return false;
    });
    {
        TestDriver driver;
        EXPECT_TRUE(Application::sharedApplication().openURL("http://127.0.0.1/a%20b"));
        EXPECT_TRUE(Application::sharedApplication().openURL("https://example.org/wiki/x"));
        EXPECT_EQ(
            driver.openedURLs(), (std::vector<std::string> { "http://127.0.0.1/a%20b", "https://example.org/wiki/x" }));
    }
    EXPECT_FALSE(Application::sharedApplication().openURL("http://after"));
    EXPECT_EQ(outer, std::vector<std::string> { "http://after" });
    Application::sharedApplication().setURLOpener(std::move(previous));
}

TEST(OpenURL, AnAddressOfASchemeNoProgramTakesIsRefusedSoThatTheCallerCanTryAnotherWay)
{
    TestDriver driver;
    std::vector<std::string> asked;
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
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Application::sharedApplication().openURL(c.url), c.opened);
        if (c.opened) expected.push_back(c.url);
    }
    EXPECT_EQ(driver.openedURLs(), expected);
    EXPECT_EQ(asked, (std::vector<std::string> { "fbauth", "fb502719384620157" }));
    Application::sharedApplication().setSchemeHandlerLookup(std::move(previous));
}
