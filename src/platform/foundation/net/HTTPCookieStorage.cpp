/*
 * Keeps cookies in one process-wide list, guarded by a mutex and ordered from oldest stored to
 * newest. Storing removes the namesake and expired entries, appends the new cookie and then trims
 * from the front; lookups copy matches out under the lock. The HTTPCookieStorage object itself
 * holds nothing: its methods all work on the jar.
 */
#include "foundation/net/HTTPCookieStorage.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "foundation/Clock.h"
#include "foundation/Mutex.h"

namespace lumentra::fnd {

namespace {

std::string lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool sameDomainName(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Name and path are compared exactly, the domain in any case. A leading dot counts, so
// "example.org" and ".example.org" are separate cookies.
bool sameCookie(const HTTPCookie& a, const HTTPCookie& b)
{
    return a.name == b.name && a.path == b.path && sameDomainName(a.domain, b.domain);
}

// Expects `host` in lower case; only the cookie's domain is lowered here.
bool domainMatches(const HTTPCookie& cookie, const std::string& host)
{
    std::string domain = lowered(cookie.domain);
    const bool leadingDot = !domain.empty() && domain.front() == '.';
    if (leadingDot) domain.erase(0, 1);
    if (domain.empty()) return false;
    if (host == domain) return true;
    // hostOnly restricts a cookie only when its domain has no leading dot.
    if (cookie.hostOnly && !leadingDot) return false;
    // A suffix on a label's edge: "example.org" covers "www.example.org", never "badexample.org".
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0
        && host[host.size() - domain.size() - 1] == '.';
}

// The domain without its leading ".": the host-only cookies of a host and its domain cookies share their bound.
std::string_view bareDomain(const HTTPCookie& cookie)
{
    // A view into the cookie's own string, not to be kept longer than the cookie.
    std::string_view domain = cookie.domain;
    if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    return domain;
}

bool pathMatches(const std::string& cookiePath, const std::string& requestPath)
{
    const std::string path = cookiePath.empty() ? "/" : cookiePath;
    if (requestPath.compare(0, path.size(), path) != 0) return false;
    // The match must end at a path segment: "/docs" covers "/docs" and "/docs/a" but not
    // "/docsearch". The size test comes first, so the index is read only when the request path is
    // longer.
    return requestPath.size() == path.size() || path.back() == '/' || requestPath[path.size()] == '/';
}

struct Jar {
    mutable Mutex mutex;
    std::vector<HTTPCookie> cookies;
};

Jar& jar()
{
    // Deliberately not deleted, so the jar stays usable while other static objects are destroyed
    // at exit.
    static auto* kept = new Jar();
    return *kept;
}

} // namespace

HTTPCookieStorage& HTTPCookieStorage::sharedHTTPCookieStorage()
{
    static auto* kept = new HTTPCookieStorage();
    return *kept;
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie)
{
    const double now = Clock::wallSecondsSince1970();
    std::lock_guard lock(jar().mutex);
    auto& cookies = jar().cookies;
    // Also sweeps out every expired cookie, whatever its domain, so they don't count towards the
    // bounds below.
    std::erase_if(cookies, [&](const HTTPCookie& stored) {
        return sameCookie(stored, cookie) || (stored.expiresDate && *stored.expiresDate <= now);
    });
    // Must follow the removal above: this is how an expired cookie deletes its namesake without
    // being stored.
    if (cookie.expiresDate && *cookie.expiresDate <= now) return;
    // A replaced cookie moves to the back and so counts as the newest.
    cookies.push_back(cookie);
    // The oldest go first when a domain, or the whole jar, holds more than it may.
    const std::string domain(bareDomain(cookie));
    const auto sameDomain = [&](const HTTPCookie& stored) { return sameDomainName(bareDomain(stored), domain); };
    auto inDomain = static_cast<size_t>(std::count_if(cookies.begin(), cookies.end(), sameDomain));
    for (auto it = cookies.begin(); inDomain > MaximumCookiesPerDomain && it != cookies.end();) {
        if (sameDomain(*it)) {
            it = cookies.erase(it);
            --inDomain;
        } else {
            ++it;
        }
    }
    if (cookies.size() > MaximumCookies)
        cookies.erase(cookies.begin(), cookies.begin() + static_cast<std::ptrdiff_t>(cookies.size() - MaximumCookies));
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const
{
    std::lock_guard lock(jar().mutex);
    // Returns a copy made under the lock; changing it doesn't touch the jar.
    return jar().cookies;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const URL& url) const
{
    const std::string host = lowered(url.host());
    const std::string path = url.path().empty() ? "/" : url.path();
    const bool secure = lowered(url.scheme()) == "https";
    const double now = Clock::wallSecondsSince1970();
    std::vector<HTTPCookie> found;
    {
        // The lock covers just the scan; sorting works on the copies after it is released.
        std::lock_guard lock(jar().mutex);
        for (const HTTPCookie& cookie : jar().cookies) {
            // Expired cookies are skipped here but not erased; the next setCookie does that.
            if (cookie.expiresDate && *cookie.expiresDate <= now) continue;
            if (cookie.secure && !secure) continue;
            if (domainMatches(cookie, host) && pathMatches(cookie.path, path)) found.push_back(cookie);
        }
    }
    // A stable sort keeps cookies with equally long paths in stored order, oldest first.
    std::stable_sort(found.begin(), found.end(),
        [](const HTTPCookie& a, const HTTPCookie& b) { return a.path.size() > b.path.size(); });
    return found;
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie)
{
    std::lock_guard lock(jar().mutex);
    // Matching includes the domain's leading dot, so pass a cookie as it was stored.
    std::erase_if(jar().cookies, [&](const HTTPCookie& stored) { return sameCookie(stored, cookie); });
}

void HTTPCookieStorage::deleteAllCookies()
{
    std::lock_guard lock(jar().mutex);
    jar().cookies.clear();
}

} // namespace lumentra::fnd
