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
