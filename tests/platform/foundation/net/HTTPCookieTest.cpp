// Set-Cookie fields read into cookies (names, values, domains, paths, expiry, secure), hostile fields refused or
// bounded, and the Cookie field that carries cookies back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Text.h"
#include "foundation/net/HTTPCookie.h"

using namespace lumentra::fnd;

namespace {

constexpr double kNow = 1'600'000'000; // September 2020
constexpr double kJune9th2021 = 1'623'233'894; // Wed, 09 Jun 2021 10:18:14 GMT

// "name=value domain path", then "host-only", "secure" and "expires=<seconds from kNow>" when they hold; "none"
// when the field sets no cookie.
std::string described(const std::string& url, const std::string& field)
{
    std::optional<HTTPCookie> cookie = cookieFromSetCookieField(field, *URL::withString(url), kNow);
    if (!cookie) return "none";
    std::string out = cookie->name + "=" + cookie->value + " " + cookie->domain + " " + cookie->path;
    if (cookie->hostOnly) out += " host-only";
    if (cookie->secure) out += " secure";
    if (cookie->expiresDate) out += format(" expires=%+.0f", *cookie->expiresDate - kNow);
    return out;
}

std::string expiresAt(double seconds)
{
    return format(" expires=%+.0f", seconds - kNow);
}

} // namespace

TEST(SetCookieField, NamesDomainsAndPathsAreReadAsTheAnsweringHostAllows)
{
    const std::string page = "http://www.example.org/docs/page";
    struct Case {
        std::string url;
        std::string field;
        std::string cookie;
    } cases[] = {
        { page, "a=1", "a=1 www.example.org /docs host-only" },
        { page, " a = 1 ; Path=/x ", "a=1 www.example.org /x host-only" },
        { page, "a=x=y; Path", "a=x=y www.example.org /docs host-only" },
        { page, "a=", "a= www.example.org /docs host-only" },
        { page, "a=1; Path=relative", "a=1 www.example.org /docs host-only" },
        { "http://www.example.org/page", "a=1", "a=1 www.example.org / host-only" },
        { "http://www.example.org", "a=1", "a=1 www.example.org / host-only" },
        { "http://WWW.Example.org/", "a=1", "a=1 www.example.org / host-only" },
        { page, "a=1; Domain=.Example.ORG", "a=1 .example.org /docs" },
        { page, "a=1; domain=example.org; path=/", "a=1 .example.org /" },
        { page, "a=1; Domain=www.example.org", "a=1 .www.example.org /docs" },
        { page, "a=1; Domain=", "a=1 www.example.org /docs host-only" },
        { page, "a=1; Domain=other.org", "none" },
        { page, "a=1; Domain=ample.org", "none" },
        { page, "a=1; Domain=deep.www.example.org", "none" },
        { page, "a=1; Domain=org", "none" },
        { "http://localhost/", "a=1; Domain=localhost", "a=1 localhost / host-only" },
        { "http://127.0.0.1/", "a=1; Domain=127.0.0.1", "a=1 127.0.0.1 / host-only" },
        { "http://127.0.0.1/", "a=1; Domain=0.0.1", "none" },
        { page, "a=1; Secure", "none" },
        { "https://www.example.org/", "a=1; Secure", "a=1 www.example.org / host-only secure" },
        { "https://www.example.org/", "a=1; HttpOnly; SameSite=Lax", "a=1 www.example.org / host-only" },
        { page, "novalue", "none" },
        { page, "=1", "none" },
        { page, "", "none" },
    };
    for (const Case& c : cases) EXPECT_EQ(described(c.url, c.field), c.cookie) << c.url << " " << c.field;
}

TEST(SetCookieField, MaxAgeAndExpiresSetTheExpiryWithinALifetime)
{
    const std::string url = "http://example.org/";
    const std::string lifetime = format(" expires=%+.0f", MaximumCookieLifetime);
    struct Case {
        std::string field;
        std::string expiry;
    } cases[] = {
        { "a=1; Max-Age=60", " expires=+60" },
        { "a=1; Max-Age=0", " expires=-1" },
        { "a=1; Max-Age=-5", " expires=-1" },
        { "a=1; Max-Age=6O", "" },
        { "a=1; Max-Age=", "" },
        { "a=1; Max-Age=99999999999999999999999999999999", lifetime },
        { "a=1; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT", " expires=+60" },
        { "a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT", expiresAt(kJune9th2021) },
        { "a=1; Expires=Wednesday, 09-Jun-21 10:18:14 GMT", expiresAt(kJune9th2021) },
        { "a=1; Expires=Wed Jun  9 10:18:14 2021", expiresAt(kJune9th2021) },
        { "a=1; expires=9 jUNE 2021 10:18:14", expiresAt(kJune9th2021) },
        { "a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", expiresAt(0) },
        { "a=1; Expires=Thu, 01 Jan 70 00:00:00 GMT", expiresAt(0) },
        { "a=1; Expires=Sun, 01 Jan 69 00:00:00 GMT", lifetime },
        { "a=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT", lifetime },
        { "a=1; Expires=Tue, 30 Feb 2021 10:00:00 GMT", "" },
        { "a=1; Expires=Mon, 29 Feb 2021 10:00:00 GMT", "" },
        { "a=1; Expires=Tue, 29 Feb 2000 10:00:00 GMT", expiresAt(951'818'400) },
        { "a=1; Expires=Wed, 09 Jun 2021 24:00:00 GMT", "" },
        { "a=1; Expires=Wed, 09 Jun 1600 10:18:14 GMT", "" },
        { "a=1; Expires=Wed, 09 Jun 2021", "" },
        { "a=1; Expires=tomorrow", "" },
    };
    for (const Case& c : cases) EXPECT_EQ(described(url, c.field), "a=1 example.org / host-only" + c.expiry) << c.field;
}

TEST(SetCookieField, HostileFieldsAreRefusedOrBounded)
{
    const std::string url = "http://example.org/docs/page";
    const std::string longest(MaximumCookieNameAndValueLength - 1, 'v');
    const std::string longAttribute(MaximumCookieAttributeLength, 'p');
    struct Case {
        std::string field;
        std::string cookie;
    } cases[] = {
        { "a=" + longest, "a=" + longest + " example.org /docs host-only" },
        { "a=" + longest + "v", "none" },
        { "a" + longest + "v=", "none" },
        { "a=1; Path=/" + longAttribute, "a=1 example.org /docs host-only" },
        { "a=1; Path=/" + longAttribute.substr(1), "a=1 example.org /" + longAttribute.substr(1) + " host-only" },
        { "a=1; Domain=" + longAttribute + ".example.org", "a=1 example.org /docs host-only" },
        { "a=1\r\nX-Injected: 1", "none" },
        { "a=1\nb=2", "none" },
        { std::string("a=1\0b", 5), "none" },
        { "a=\x01", "none" },
        { "a\x7f=1", "none" },
        { "a=1; Path=/\x1b", "none" },
        { "a=1\t; Path=/", "a=1 example.org / host-only" },
        { "a=\xd0\xb4\xd0\xb0", "a=\xd0\xb4\xd0\xb0 example.org /docs host-only" },
    };
    for (const Case& c : cases) EXPECT_EQ(described(url, c.field), c.cookie) << c.field.substr(0, 40);
}

TEST(SetCookieField, EverySetCookieFieldOfAReplyCountsInOrder)
{
    const HTTPHeaderFields fields {
        { "Set-Cookie", "a=1" },
        { "Content-Type", "text/plain" },
        { "set-cookie", "bad\x01=1" },
        { "SET-COOKIE", "b=2; Path=/" },
    };
    std::vector<HTTPCookie> cookies
        = cookiesWithResponseHeaderFields(fields, *URL::withString("http://example.org/x/y"), kNow);
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].name + cookies[0].path, "a/x");
    EXPECT_EQ(cookies[1].name + cookies[1].path, "b/");
}

TEST(CookieField, CarriesTheCookiesInTheirOrderAndLeavesOutWhatWouldBreakTheLine)
{
    auto cookie = [](std::string name, std::string value) {
        return HTTPCookie { std::move(name), std::move(value), "example.org", "/", false, true, {} };
    };
    struct Case {
        std::vector<HTTPCookie> cookies;
        std::optional<std::string> field;
    } cases[] = {
        { {}, std::nullopt },
        { { cookie("a", "1") }, "a=1" },
        { { cookie("b", "2"), cookie("a", "") }, "b=2; a=" },
        { { cookie("a", "1\r\nX-Injected: 1"), cookie("b", "2") }, "b=2" },
        { { cookie("a;b", "1"), cookie("c=d", "1"), cookie("", "1"), cookie("e", "1;f=2") }, std::nullopt },
        { { cookie("a\x01", "1"), cookie("b", std::string("\0", 1)) }, std::nullopt },
    };
    for (const Case& c : cases) EXPECT_EQ(cookieFieldValue(c.cookies), c.field) << c.cookies.size();
}
