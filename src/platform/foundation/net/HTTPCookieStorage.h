#pragma once
// The process's cookies for URL loading, kept in memory only (nothing outlives the process). A cookie is known by
// its name, domain and path; storing one with the same three replaces it. Replies from anywhere fill it, so it is
// bounded: a domain keeps its MaximumCookiesPerDomain newest cookies and the storage its MaximumCookies newest.
// Thread-safe.
#include <cstddef>
#include <vector>

#include "foundation/URL.h"
#include "foundation/net/HTTPCookie.h"

namespace lumentra::fnd {

class HTTPCookieStorage {
public:
    static constexpr size_t MaximumCookiesPerDomain = 50;
    static constexpr size_t MaximumCookies = 1000;

    static HTTPCookieStorage& sharedHTTPCookieStorage();

    // A cookie that expired already deletes its stored namesake and is not kept.
    void setCookie(const HTTPCookie& cookie);
    std::vector<HTTPCookie> cookies() const;
    // The unexpired cookies a request for `url` carries: the host within the domain, the path under the cookie's,
    // secure ones on https only. Longer paths first.
    std::vector<HTTPCookie> cookiesForURL(const URL& url) const;
    // Removes the stored cookie with the same name, domain and path; nothing when there is none.
    void deleteCookie(const HTTPCookie& cookie);
    void deleteAllCookies();

private:
    HTTPCookieStorage() = default;
};

} // namespace lumentra::fnd
