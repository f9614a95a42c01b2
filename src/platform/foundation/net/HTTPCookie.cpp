/*
 * Turns "Set-Cookie" values into cookie records and a list of cookies back into one "Cookie"
 * value. cookiesWithResponseHeaderFields picks out the fields and hands each to
 * cookieFromSetCookieField, which cuts the text at semicolons, gathers the attributes and settles
 * domain, path and expiry only once all of them are read. The parsing helpers mostly work on views
 * into the caller's text and report unusable input as an empty optional. No state is kept between
 * calls, and the current time is an argument, so a result depends on the arguments alone.
 */
#include "foundation/net/HTTPCookie.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace lumentra::fnd {

namespace {

// Independent of the locale: bytes outside A to Z, those above 0x7F included, pass through
// unchanged.
char lowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = lowerASCII(c);
    return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
}

// Returns a view into the same text, valid only as long as that text is.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A control character other than the tab: it could end the header line a cookie goes back in.
bool holdsControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
        // character without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

bool isIPAddress(std::string_view host)
{
    if (host.find(':') != std::string_view::npos || host.find('[') != std::string_view::npos) return true;
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return isDigit(c) || c == '.'; });
}

// A host within `domain`: the domain itself, or a name that ends in "." and the domain (never "badexample.org" for
// "example.org"), and never an address.
bool domainMatches(std::string_view host, std::string_view domain)
{
    // The comparison is exact, so both names must be in lower case already, as
    // cookieFromSetCookieField makes them.
    if (host == domain) return true;
    return !isIPAddress(host) && host.size() > domain.size()
        && host.compare(host.size() - domain.size(), domain.size(), domain) == 0
        && host[host.size() - domain.size() - 1] == '.';
}

// The request path up to its last "/" (not included): where a cookie without a Path attribute applies.
std::string defaultPath(std::string_view requestPath)
{
    // "/docs/page" gives "/docs", while "/page", an empty path and one without a leading slash
    // give "/".
    if (requestPath.empty() || requestPath.front() != '/') return "/";
    const size_t last = requestPath.rfind('/');
    if (last == 0) return "/";
    return std::string(requestPath.substr(0, last));
}

// A cookie date, read as browsers read one: the time, day, month and year found among its tokens in any order
// ("Wed, 09 Jun 2021 10:18:14 GMT", "Wednesday, 09-Jun-21 10:18:14 GMT", "Wed Jun  9 10:18:14 2021"). None when a
// part is missing or out of range.
std::optional<double> parsedCookieDate(std::string_view text)
{
    // The colon (0x3A) is left out of these ranges so that "10:18:14" stays one token; the hyphen
    // is in them, so "09-Jun-21" falls into three.
    auto isDelimiter = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0x09 || (byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3B && byte <= 0x40)
            || (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E);
    };
    // Reads 1 to `most` digits at `at` (at least `least`), not followed by another digit.
    auto digits = [](std::string_view token, size_t& at, size_t least, size_t most, int& out) {
        size_t count = 0;
        int value = 0;
        while (at < token.size() && isDigit(token[at]) && count < most) {
            value = value * 10 + (token[at] - '0');
            ++at;
            ++count;
        }
        // Refusing a further digit keeps "2021" from being read as day 20 when at most two digits
        // are asked for. `out` is written on success only.
        if (count < least || (at < token.size() && isDigit(token[at]))) return false;
        out = value;
        return true;
    };
    static constexpr std::array<std::string_view, 12> kMonths
        = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };

    // Each part is filled by the first token that fits it and is not replaced afterwards.
    std::optional<int> hour, minute, second, day, month, year;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isDelimiter(text[at])) ++at;
        const size_t start = at;
        while (at < text.size() && !isDelimiter(text[at])) ++at;
        const std::string_view token = text.substr(start, at - start);
        if (token.empty()) continue;
        // The order of the attempts decides what a bare number means: time first, then day, month
        // and year. In "09 Jun 21" the 09 becomes the day, so 21 is left for the year.
        if (!hour) {
            size_t p = 0;
            int h = 0, m = 0, s = 0;
            // Each `p < token.size()` guards the read after it, since `digits` may stop at the
            // token's end. The locals reach the outer values only when all three numbers were
            // read.
            if (digits(token, p, 1, 2, h) && p < token.size() && token[p++] == ':' && digits(token, p, 1, 2, m)
                && p < token.size() && token[p++] == ':' && digits(token, p, 1, 2, s)) {
                hour = h;
                minute = m;
                second = s;
                continue;
            }
        }
        if (!day) {
            size_t p = 0;
            int d = 0;
            if (digits(token, p, 1, 2, d)) {
                day = d;
                continue;
            }
        }
        if (!month && token.size() >= 3) {
            // Three letters are enough, so "June" counts as "jun"; a weekday such as "Wed" matches
            // no month and is passed over.
            const std::string prefix = lowered(token.substr(0, 3));
            auto found = std::find(kMonths.begin(), kMonths.end(), prefix);
            if (found != kMonths.end()) {
                month = static_cast<int>(found - kMonths.begin()) + 1;
                continue;
            }
        }
        if (!year) {
            size_t p = 0;
            int y = 0;
            if (digits(token, p, 2, 4, y)) {
                year = y;
                continue;
            }
        }
    }
    // Minute and second are set together with the hour, so testing the hour covers all three.
    if (!hour || !day || !month || !year) return std::nullopt;
    int y = *year;
    // Two-digit years: 70 to 99 become 1970 to 1999, and 0 to 69 become 2000 to 2069. A year such
    // as 100 stays as it is and fails the 1601 bound below.
    if (y >= 70 && y <= 99) y += 1900;
    if (y >= 0 && y <= 69) y += 2000;
    static constexpr std::array<int, 12> kDays = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The table allows 29 days in February, so a common year's 29 February needs its own test. The
    // month comes from kMonths, which keeps the index within 0 to 11.
    if (y < 1601 || *day < 1 || *day > kDays[static_cast<size_t>(*month - 1)] || (*month == 2 && *day == 29 && !leap)
        || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    // Days since 1970 of a proleptic Gregorian date.
    const int64_t ym = *month <= 2 ? y - 1 : y;
    // The year is counted from March, so that the leap day falls at its end, and split into
    // 400-year eras of 146097 days. For 9 June 2021: era 5, year of era 21, shifted month 3, day
    // of year 100, day of era 7770, which gives 730485 + 7770 - 719468 = 18787 days.
    const int64_t era = ym / 400;
    const int64_t yearOfEra = ym - era * 400;
    const int64_t shiftedMonth = *month > 2 ? *month - 3 : *month + 9;
    const int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + *day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = era * 146097 + dayOfEra - 719468;
    return static_cast<double>(days) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

// A Max-Age: an optional "-" and digits (no more than a lifetime's worth counts); none for anything else.
std::optional<double> parsedMaxAge(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // Also refuses a lone "-", which is empty once the sign is removed.
    if (text.empty() || !std::all_of(text.begin(), text.end(), isDigit)) return std::nullopt;
    double seconds = 0;
    for (char c : text) {
        seconds = seconds * 10 + (c - '0');
        // Stopping here keeps a long run of digits from growing without bound: "99999999999" ends
        // at 99999999, past the maximum, and the caller cuts it down.
        if (seconds > MaximumCookieLifetime) break;
    }
    return negative ? -seconds : seconds;
}

} // namespace

std::optional<HTTPCookie> cookieFromSetCookieField(std::string_view fieldValue, const URL& url, double now)
{
    // Checked over the whole field, so a control character in an attribute refuses the cookie too.
    if (holdsControlCharacter(fieldValue)) return std::nullopt;
    const std::string host = lowered(url.host());
    if (host.empty()) return std::nullopt;
    const bool overHTTPS = equalIgnoringCase(url.scheme(), "https");

    // A failed find gives npos, which std::min turns into the text's length; the same idiom is
    // used for the attributes below.
    const size_t end = std::min(fieldValue.find(';'), fieldValue.size());
    const std::string_view pair = fieldValue.substr(0, end);
    // Only the first "=" splits the pair: "a=b=c" is the name "a" with the value "b=c".
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    HTTPCookie cookie;
    cookie.name = std::string(trimmed(pair.substr(0, equals)));
    cookie.value = std::string(trimmed(pair.substr(equals + 1)));
    if (cookie.name.empty() || cookie.name.size() + cookie.value.size() > MaximumCookieNameAndValueLength)
        return std::nullopt;

    std::optional<std::string> domain;
    std::optional<std::string> path;
    std::optional<double> maxAge;
    std::optional<double> expires;
    std::string_view attributes = end < fieldValue.size() ? fieldValue.substr(end + 1) : std::string_view();
    while (!attributes.empty()) {
        const size_t next = std::min(attributes.find(';'), attributes.size());
        const std::string_view attribute = attributes.substr(0, next);
        // Moved on before anything is examined, so the `continue` for an overlong value still
        // makes progress.
        attributes = next < attributes.size() ? attributes.substr(next + 1) : std::string_view();
        const size_t split = std::min(attribute.find('='), attribute.size());
        const std::string_view name = trimmed(attribute.substr(0, split));
        const std::string_view value = split < attribute.size() ? trimmed(attribute.substr(split + 1)) : "";
        if (value.size() > MaximumCookieAttributeLength) continue;
        if (equalIgnoringCase(name, "Expires")) {
            // A date that can't be read leaves an earlier valid Expires standing; Max-Age is
            // treated alike.
            if (auto date = parsedCookieDate(value)) expires = date;
        } else if (equalIgnoringCase(name, "Max-Age")) {
            if (auto seconds = parsedMaxAge(value)) maxAge = seconds;
        } else if (equalIgnoringCase(name, "Domain")) {
            std::string_view bare = value;
            if (!bare.empty() && bare.front() == '.') bare.remove_prefix(1);
            if (!bare.empty()) domain = lowered(bare);
        } else if (equalIgnoringCase(name, "Path")) {
            // Unlike the other attributes, an unusable Path clears an earlier one, and the default
            // path applies again.
            path = (!value.empty() && value.front() == '/') ? std::optional<std::string>(value) : std::nullopt;
        } else if (equalIgnoringCase(name, "Secure")) {
            cookie.secure = true;
        }
    }

    // Tested after the loop because Secure may stand anywhere among the attributes.
    if (cookie.secure && !overHTTPS) return std::nullopt;
    if (!domain || (*domain == host && (isIPAddress(host) || host.find('.') == std::string::npos))) {
        // An address, or a name of one label ("localhost"), keeps its cookies to itself.
        cookie.domain = host;
        cookie.hostOnly = true;
    } else {
        // Only the host's own domain or one above it that names more than a top-level domain: "example.org" for
        // "www.example.org", never "org".
        if (!domainMatches(host, *domain) || domain->find('.') == std::string::npos) return std::nullopt;
        cookie.domain = "." + *domain;
        cookie.hostOnly = false;
    }
    // Max-Age wins over Expires whatever their order. Zero or less is stored as now - 1, which is
    // already past; without either, expiresDate stays empty.
    cookie.path = path ? *path : defaultPath(url.path());
    if (maxAge)
        cookie.expiresDate = *maxAge <= 0 ? now - 1 : now + std::min(*maxAge, MaximumCookieLifetime);
    else if (expires)
        cookie.expiresDate = std::min(*expires, now + MaximumCookieLifetime);
    return cookie;
}

std::vector<HTTPCookie> cookiesWithResponseHeaderFields(const HTTPHeaderFields& fields, const URL& url, double now)
{
    std::vector<HTTPCookie> cookies;
    for (const auto& [name, value] : fields) {
        // Each field is parsed on its own, so a refused one doesn't affect its neighbours.
        if (!equalFieldNames(name, "Set-Cookie")) continue;
        if (std::optional<HTTPCookie> cookie = cookieFromSetCookieField(value, url, now))
            cookies.push_back(std::move(*cookie));
    }
    return cookies;
}

std::optional<std::string> cookieFieldValue(const std::vector<HTTPCookie>& cookies)
{
    std::string field;
    for (const HTTPCookie& cookie : cookies) {
        // A name holding "=" would be split at the wrong place when read back, while a value may
        // hold one, since the first "=" ends the name.
        if (cookie.name.empty() || cookie.name.find_first_of(";=") != std::string::npos
            || cookie.value.find(';') != std::string::npos || holdsControlCharacter(cookie.name)
            || holdsControlCharacter(cookie.value))
            continue;
        // Depends on what was written, not on the position, so a skipped first cookie leaves no
        // stray separator.
        if (!field.empty()) field += "; ";
        field += cookie.name;
        field += '=';
        field += cookie.value;
    }
    if (field.empty()) return std::nullopt;
    return field;
}

} // namespace lumentra::fnd
