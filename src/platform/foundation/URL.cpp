/*
 * Checks and splits URL text. withString first refuses any text with a character out of place,
 * then cuts fragment, query, scheme and authority off a shrinking view, and what is left is the
 * path. escapingNonURLCharacters applies the same character rules but escapes what breaks them, so
 * a change to what a URL may hold has to reach both.
 */
#include "foundation/URL.h"

#include <cctype>

#include "foundation/Text.h"

namespace lumentra::fnd {

namespace {

bool isHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The characters a URL holds as they stand (RFC 3986's unreserved and reserved sets); "%" is judged apart.
bool isURLCharacter(char c)
{
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return false;
    if (std::isalnum(u)) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

bool isEscapeAt(std::string_view s, size_t i)
{
    // The length is tested before the digits are read, so an escape cut short at the end ("a%4")
    // is false. The caller keeps i inside s.
    return s[i] == '%' && i + 2 < s.size() && isHexDigit(s[i + 1]) && isHexDigit(s[i + 2]);
}

} // namespace

std::optional<URL> URL::withString(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    bool sawHash = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return std::nullopt;
            // Passes the two digits; the loop's own step passes the "%".
            i += 2;
            continue;
        }
        if (!isURLCharacter(c)) return std::nullopt;
        if (c == '#') {
            if (sawHash) return std::nullopt;
            sawHash = true;
        }
    }

    URL url;
    url.m_text = std::string(text);
    std::string_view rest = text;
    // The fragment goes first because it may hold a "?": in "a#b?c" it is "b?c", and there is no
    // query.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.m_fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
        // Set even when nothing follows the "?", so "a?" has an empty query while "a" has none.
        url.m_query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    size_t colon = rest.find(':');
    // A colon alone makes no scheme: "/a:b" fails on its first character and "a/b:c" on its slash,
    // and both stay whole in the path.
    if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        std::string_view scheme = rest.substr(0, colon);
        bool isScheme = true;
        for (char c : scheme)
            isScheme = isScheme && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
        if (isScheme) {
            url.m_scheme = std::string(scheme);
            rest = rest.substr(colon + 1);
        }
    }
    if (hasPrefix(rest, "//")) {
        rest = rest.substr(2);
        size_t end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // User information before the last "@" is left out of the host; absoluteString() still
        // holds it.
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
        size_t portColon = authority.rfind(':');
        // A colon with a "]" after it belongs to a bracketed address: "[::1]" stays whole, while
        // "[::1]:80" splits at its last colon.
        if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
            std::string_view port = authority.substr(portColon + 1);
            authority = authority.substr(0, portColon);
            if (!port.empty()) {
                // Five digits are enough for 65535 and keep the sum below far from overflowing an
                // int. An empty port, as in "host:", never gets here and leaves -1.
                if (port.size() > 5) return std::nullopt;
                int value = 0;
                for (char c : port) {
                    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
                    value = value * 10 + (c - '0');
                }
                if (value > 65535) return std::nullopt;
                url.m_port = value;
            }
        }
        url.m_host = std::string(authority);
    }
    url.m_path = std::string(rest);
    return url;
}

std::string percentEscape(std::string_view text)
{
    return percentEncode(text);
}

std::string escapingNonURLCharacters(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    bool sawHash = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A "%" that begins no escape is itself escaped, so "50%" becomes "50%25", while "%20" is
        // kept.
        bool keep = isURLCharacter(c) || isEscapeAt(text, i);
        if (c == '#') {
            // Only the first "#" can begin a fragment; later ones become "%23", since withString
            // refuses a second.
            keep = !sawHash;
            sawHash = true;
        }
        if (keep) {
            out += c;
        } else {
            auto u = static_cast<unsigned char>(c);
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

} // namespace lumentra::fnd
