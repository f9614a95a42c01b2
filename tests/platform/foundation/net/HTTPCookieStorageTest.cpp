// The process's cookie storage: which cookies a URL carries, replacement by name, domain and path, deletion, and
// stores from many threads at once.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/net/HTTPCookieStorage.h"

using namespace lumentra::fnd;

namespace {

class HTTPCookieStorageTest : public ::testing::Test {
protected:
    void SetUp() override { storage().deleteAllCookies(); }
    void TearDown() override { storage().deleteAllCookies(); }
    static HTTPCookieStorage& storage() { return HTTPCookieStorage::sharedHTTPCookieStorage(); }
    static std::string namesFor(const std::string& url)
    {
        std::string names;
        for (const HTTPCookie& cookie : storage().cookiesForURL(*URL::withString(url))) {
            names += (names.empty() ? "" : " ") + cookie.name;
        }
        return names;
    }
};

} // namespace

TEST_F(HTTPCookieStorageTest, AURLCarriesTheCookiesOfItsHostPathAndScheme)
{
    const double now = Clock::wallSecondsSince1970();
    const std::vector<HTTPCookie> cookies {
        { "site", "1", ".example.org", "/", false, false, {} },
        { "host", "1", "www.example.org", "/", false, true, {} },
        { "docs", "1", "example.org", "/docs", false, false, {} },
        { "safe", "1", "example.org", "/", true, false, {} },
        { "gone", "1", "example.org", "/", false, false, now - 1 },
        { "later", "1", "example.org", "/", false, false, now + 3600 },
    };
    for (const HTTPCookie& cookie : cookies) storage().setCookie(cookie);
    struct Case {
        const char* url;
        const char* names;
    } cases[] = {
        { "http://www.example.org/", "site host later" },
        { "https://www.example.org/", "site host safe later" },
        { "http://example.org/docs/a", "docs site later" },
        { "http://example.org/docs", "docs site later" },
        { "http://example.org/docsets", "site later" },
        { "http://EXAMPLE.org", "site later" },
        { "http://deep.www.example.org/", "site later" },
        { "http://badexample.org/", "" },
        { "http://example.com/", "" },
    };
    for (const Case& c : cases) EXPECT_EQ(namesFor(c.url), c.names) << c.url;
}

TEST_F(HTTPCookieStorageTest, NameDomainAndPathKnowACookie)
{
    storage().setCookie({ "visit", "1", "example.org", "/", false, false, {} });
    storage().setCookie({ "visit", "2", "example.org", "/", false, false, {} });
    storage().setCookie({ "visit", "3", "example.org", "/docs", false, false, {} });
    storage().setCookie({ "visit", "4", "other.org", "/", false, false, {} });
    ASSERT_EQ(storage().cookies().size(), 3u);
    std::vector<HTTPCookie> found = storage().cookiesForURL(*URL::withString("http://example.org/docs/x"));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].value, "3") << "the longer path first";
    EXPECT_EQ(found[1].value, "2") << "the later store replaced the first";

    storage().deleteCookie({ "visit", "", "EXAMPLE.org", "/", false, false, {} });
    found = storage().cookiesForURL(*URL::withString("http://example.org/docs/x"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].value, "3");
    storage().deleteCookie({ "visit", "", "example.org", "/nowhere", false, false, {} });
    EXPECT_EQ(storage().cookies().size(), 2u) << "deleting a cookie not stored changes nothing";
}

TEST_F(HTTPCookieStorageTest, ThreadsStoreAndReadAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                // A host each: one domain keeps only its share.
                const std::string host = "c" + std::to_string(t) + "-" + std::to_string(i) + ".example.org";
                storage().setCookie({ "c", "v", host, "/", false, false, {} });
                EXPECT_EQ(storage().cookiesForURL(*URL::withString("http://" + host + "/")).size(), 1u);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(storage().cookies().size(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(HTTPCookieStorageTest, TheStorageKeepsItsNewestCookiesWithinItsBounds)
{
    const size_t domains = HTTPCookieStorage::MaximumCookies + 100;
    for (size_t i = 0; i < domains; ++i)
        storage().setCookie({ "c", std::to_string(i), "d" + std::to_string(i) + ".example.org", "/", false, true, {} });
    const std::vector<HTTPCookie> kept = storage().cookies();
    ASSERT_EQ(kept.size(), HTTPCookieStorage::MaximumCookies);
    EXPECT_EQ(kept.front().value, "100");
    EXPECT_EQ(namesFor("http://d99.example.org/"), "");
    EXPECT_EQ(namesFor("http://d1099.example.org/"), "c");

    // A host's cookies and its domain's share one bound.
    storage().deleteAllCookies();
    for (size_t i = 0; i < HTTPCookieStorage::MaximumCookiesPerDomain; ++i) {
        storage().setCookie({ "host" + std::to_string(i), "1", "example.org", "/", false, true, {} });
        storage().setCookie({ "wide" + std::to_string(i), "1", ".EXAMPLE.org", "/", false, false, {} });
    }
    storage().setCookie({ "other", "1", "www.example.org", "/", false, true, {} });
    EXPECT_EQ(storage().cookies().size(), HTTPCookieStorage::MaximumCookiesPerDomain + 1);
    EXPECT_EQ(storage().cookies().front().name, "host25");
}
