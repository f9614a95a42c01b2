// Set-Cookie fields come from any server a request reaches. The first byte picks the answering URL; each following
// line is one field's value. Whatever is read must be a cookie the host may set (its own domain or one above it
// with more than one label, secure ones over https only), hold no control character and stay within its bounds;
// the storage stays within its own, and the Cookie field built from it never breaks its line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "foundation/net/HTTPCookieStorage.h"

using namespace lumentra::fnd;

namespace {

constexpr double kNow = 1'600'000'000;

bool holdsControlCharacter(std::string_view text)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
    }
    return false;
}

bool within(std::string_view host, std::string_view domain)
{
    return host == domain
        || (host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain
            && host[host.size() - domain.size() - 1] == '.');
}

void check(const HTTPCookie& cookie, const URL& url)
{
    const std::string& host = url.host();
    const bool overHTTPS = url.scheme() == "https";
    if (cookie.name.empty() || cookie.name.size() + cookie.value.size() > MaximumCookieNameAndValueLength) std::abort();
    if (holdsControlCharacter(cookie.name) || holdsControlCharacter(cookie.value) || holdsControlCharacter(cookie.path)
        || holdsControlCharacter(cookie.domain))
        std::abort();
    if (cookie.name.find_first_of(";=") != std::string::npos || cookie.value.find(';') != std::string::npos)
        std::abort();
    if (cookie.path.empty() || cookie.path.front() != '/' || cookie.path.size() > MaximumCookieAttributeLength)
        std::abort();
    if (cookie.secure && !overHTTPS) std::abort();
    if (cookie.hostOnly) {
        if (cookie.domain != host) std::abort();
    } else {
        if (cookie.domain.size() < 2 || cookie.domain.front() != '.') std::abort();
        const std::string_view domain = std::string_view(cookie.domain).substr(1);
        if (domain.find('.') == std::string_view::npos || !within(host, domain)) std::abort();
    }
    if (cookie.expiresDate && *cookie.expiresDate > kNow + MaximumCookieLifetime) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::array<std::string_view, 4> kURLs = {
        "http://www.example.org/docs/page",
        "https://a.b.example.co.uk/",
        "http://127.0.0.1:8080/x/y/z?q=1",
        "http://localhost",
    };
    if (size == 0) return 0;
    const URL url = *URL::withString(kURLs[data[0] % kURLs.size()]);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    HTTPHeaderFields fields;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        fields.emplace_back("Set-Cookie", std::string(text.substr(start, end - start)));
        start = end + 1;
    }
    HTTPCookieStorage& storage = HTTPCookieStorage::sharedHTTPCookieStorage();
    storage.deleteAllCookies();
    for (const HTTPCookie& cookie : cookiesWithResponseHeaderFields(fields, url, kNow)) {
        check(cookie, url);
        storage.setCookie(cookie);
    }
    std::map<std::string, size_t> perDomain;
    for (const HTTPCookie& cookie : storage.cookies()) {
        const std::string_view bare = std::string_view(cookie.domain).substr(cookie.domain.front() == '.' ? 1 : 0);
        if (++perDomain[std::string(bare)] > HTTPCookieStorage::MaximumCookiesPerDomain) std::abort();
    }
    if (auto field = cookieFieldValue(storage.cookiesForURL(url))) {
        if (field->empty() || holdsControlCharacter(*field)) std::abort();
    }
    return 0;
}
