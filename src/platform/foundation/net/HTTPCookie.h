#pragma once
// A cookie of URL loading, and the two ends of its road: the "Set-Cookie" fields of a reply read into cookies (the
// way a browser reads them), and the one "Cookie" field a request carries them back in. A reply comes from
// anywhere, so whatever it sets is bounded: a cookie of more than MaximumNameAndValueLength bytes, or one holding a
// control character, is not taken; nor is one for a domain other than the answering host's own, or a secure one
// set over plain HTTP.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/URL.h"
#include "foundation/net/URLRequest.h"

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

// What one cookie may hold, its name and value together; an attribute's value past MaximumAttributeLength is
// taken as absent. A cookie lives at most MaximumLifetime seconds, whatever its reply says.
inline constexpr size_t MaximumCookieNameAndValueLength = 4096;
inline constexpr size_t MaximumCookieAttributeLength = 1024;
inline constexpr double MaximumCookieLifetime = 400.0 * 24 * 3600;

// The cookie one "Set-Cookie" field's value sets for a reply from `url` (wall time `now`, seconds since 1970), or
// none when the field sets none that may be kept. A cookie that expired already (Max-Age=0, an Expires gone by)
// comes back as such: storing it deletes its stored namesake.
std::optional<HTTPCookie> cookieFromSetCookieField(std::string_view fieldValue, const URL& url, double now);

// The cookies every "Set-Cookie" field of `fields` sets, in their order.
std::vector<HTTPCookie> cookiesWithResponseHeaderFields(const HTTPHeaderFields& fields, const URL& url, double now);

// The value of the "Cookie" field that carries `cookies` ("name=value; name=value" in their order), or none when
// there is no cookie to carry; a cookie whose name or value would break the field's line is left out.
std::optional<std::string> cookieFieldValue(const std::vector<HTTPCookie>& cookies);

} // namespace lumentra::fnd
