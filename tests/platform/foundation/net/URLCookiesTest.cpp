// URL loading and the shared cookie storage against a loopback peer: the cookies replies set (redirects' too) go
// back with later requests to the hosts and paths they are for, until they expire or are replaced; a request may
// keep out of it; hostile replies fill the storage no further than its bounds. Host names under "localhost" reach
// the peer on 127.0.0.1 without a name lookup.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/URL.h"
#include "foundation/net/HTTPCookieStorage.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"

using namespace lumentra::fnd;
using lumentra::test::HttpPeer;

namespace {

class URLCookies : public testing::Test {
protected:
    static void SetUpTestSuite() { s_peer = new HttpPeer(); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override { storage().deleteAllCookies(); }
    void TearDown() override
    {
        storage().deleteAllCookies();
        Clock::setReal();
    }

    static HTTPCookieStorage& storage() { return HTTPCookieStorage::sharedHTTPCookieStorage(); }

    // "http://<host>:<peer's port><path>", the fields to set as the peer's query.
    static std::string address(
        const std::string& host, const std::string& path, const std::vector<std::string>& sets = {})
    {
        std::string url = "http://" + host + ":" + std::to_string(s_peer->port()) + path;
        char separator = path.find('?') == std::string::npos ? '?' : '&';
        for (const std::string& set : sets) {
            url += separator + std::string("set=") + percentEscape(set);
            separator = '&';
        }
        return url;
    }

    // The Cookie field the peer received ("cookie:" and the field).
    static std::string visit(const URLRequest& request)
    {
        HTTPURLResponse response;
        Error error;
        std::optional<Data> body = URLConnection::sendSynchronousRequest(request, &response, &error);
        if (!body) return "failed: " + error.localizedDescription();
        return std::string(body->begin(), body->end());
    }
    static std::string visit(const std::string& url) { return visit(URLRequest(url)); }

    static HttpPeer* s_peer;
};

HttpPeer* URLCookies::s_peer = nullptr;

} // namespace

TEST_F(URLCookies, RepliesSetTheCookiesThatLaterRequestsToTheirHostsAndPathsCarry)
{
    // Each step's request, one after the other, and the Cookie field it carried (before its own reply set any).
    struct Step {
        std::string host;
        std::string path;
        std::vector<std::string> sets;
        std::string carried;
    } steps[] = {
        { "app.localhost", "/cookies/docs/page",
            { "plain=1", "root=2; Path=/", "wide=3; Domain=app.localhost; Path=/", "safe=4; Secure; Path=/",
                "foreign=5; Domain=other.localhost; Path=/", "top=6; Domain=localhost; Path=/", "bad=\x01" },
            "" },
        { "app.localhost", "/cookies/docs/more", {}, "plain=1; root=2; wide=3" },
        { "APP.localhost", "/cookies/docs", {}, "plain=1; root=2; wide=3" },
        { "www.app.localhost", "/cookies/docs/more", {}, "wide=3" },
        { "app.localhost", "/cookies/documents", {}, "root=2; wide=3" },
        { "other.localhost", "/cookies/", {}, "" },
        { "localhost", "/cookies/", {}, "" },
        { "127.0.0.1", "/cookies/", {}, "" },
        // Replaced, and deleted by an age of 0 and by a date gone by.
        { "app.localhost", "/cookies/docs/x",
            { "root=7; Path=/", "plain=; Max-Age=0",
                "wide=; Domain=app.localhost; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT" },
            "plain=1; root=2; wide=3" },
        { "app.localhost", "/cookies/docs/x", {}, "root=7" },
        // An address keeps its cookies to itself.
        { "127.0.0.1", "/cookies/", { "ip=1; Domain=127.0.0.1; Path=/" }, "" },
        { "127.0.0.1", "/cookies/", {}, "ip=1" },
        { "localhost", "/cookies/", {}, "" },
    };
    for (const Step& step : steps) {
        const std::string url = address(step.host, step.path, step.sets);
        EXPECT_EQ(visit(url), "cookie:" + step.carried) << url;
    }
    EXPECT_EQ(storage().cookies().size(), 2u) << "root and ip";
}

TEST_F(URLCookies, ARedirectsCookiesGoWithTheNextHopAlready)
{
    EXPECT_EQ(
        visit(address("app.localhost", "/cookies/first?to=%2Fcookies%2Fsecond", { "hop=1; Path=/" })), "cookie:hop=1");
    // A redirect to another host: the cookie stays with the host that set it.
    const std::string elsewhere = percentEscape(address("other.localhost", "/cookies/end"));
    EXPECT_EQ(visit(address("app.localhost", "/cookies/first?to=" + elsewhere, { "away=1; Path=/" })), "cookie:");
    EXPECT_EQ(visit(address("app.localhost", "/cookies/again")), "cookie:hop=1; away=1");
}

TEST_F(URLCookies, ARequestThatHandlesNoCookiesNeitherCarriesNorKeepsThemAndItsOwnFieldGoesInstead)
{
    storage().setCookie({ "kept", "1", "app.localhost", "/", false, true, {} });
    struct Case {
        bool handles;
        const char* field;
        const char* carried;
        size_t stored;
    } cases[] = {
        { false, "", "cookie:", 1 },
        { false, "mine=1", "cookie:mine=1", 1 },
        { true, "mine=1", "cookie:mine=1", 2 },
        { true, "", "cookie:kept=1; new=1", 2 },
    };
    for (const Case& c : cases) {
        URLRequest request(address("app.localhost", "/cookies/page", { "new=1; Path=/" }));
        request.setHTTPShouldHandleCookies(c.handles);
        request.setValue(c.field, "Cookie");
        EXPECT_EQ(visit(request), c.carried) << c.handles << " " << c.field;
        EXPECT_EQ(storage().cookies().size(), c.stored) << c.handles << " " << c.field;
    }
}

TEST_F(URLCookies, ACookieGoesUntilItExpiresByTheWallClock)
{
    Clock::setVirtual(0);
    EXPECT_EQ(visit(address("app.localhost", "/cookies/page", { "brief=1; Max-Age=60; Path=/", "long=1; Path=/" })),
        "cookie:");
    Clock::advance(59);
    EXPECT_EQ(visit(address("app.localhost", "/cookies/page")), "cookie:brief=1; long=1");
    Clock::advance(2);
    EXPECT_EQ(visit(address("app.localhost", "/cookies/page")), "cookie:long=1");
}

TEST_F(URLCookies, AReplySettingCookiesWithoutEndFillsNoMoreThanItsDomainsShare)
{
    storage().setCookie({ "elsewhere", "1", "other.localhost", "/", false, true, {} });
    EXPECT_EQ(
        visit(address("app.localhost", "/cookies/page?many=300", { "huge=" + std::string(5000, 'x') })), "cookie:");
    const std::string carried = visit(address("app.localhost", "/cookies/page"));
    std::string expected = "cookie:";
    for (size_t i = 300 - HTTPCookieStorage::MaximumCookiesPerDomain; i < 300; ++i)
        expected += (i == 300 - HTTPCookieStorage::MaximumCookiesPerDomain ? "m" : "; m") + std::to_string(i) + "="
            + std::to_string(i);
    EXPECT_EQ(carried, expected) << "the newest of the domain's cookies";
    EXPECT_EQ(visit(address("other.localhost", "/cookies/page")), "cookie:elsewhere=1") << "another domain's stay";
}
