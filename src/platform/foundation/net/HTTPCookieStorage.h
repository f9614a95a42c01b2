#pragma once
// The process's cookies for URL loading, kept in memory only (nothing outlives the process). A cookie is known by
// its name, domain and path; storing one with the same three replaces it. Thread-safe.
#include <optional>
#include <string>
#include <vector>

#include "foundation/URL.h"

namespace lumentra::fnd {

struct HTTPCookie {
    std::string name;
    std::string value;
    // A domain with a leading "." (or any cookie not host-only) is sent to the domain's hosts too; without one
    // only to the host itself.
    std::string domain;
    std::string path = "/";
    bool secure = false;
    bool hostOnly = false;
    // Seconds since 1970 (the Clock's wall time); none: it lasts as long as the process.
    std::optional<double> expiresDate;
};

class HTTPCookieStorage {
public:
    static HTTPCookieStorage& sharedHTTPCookieStorage();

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
