#pragma once
// A parsed URL: "scheme:" "//host[:port]" path "?query" "#fragment", each part kept as written (escapes and all).
// Text that is not a URL gives no URL: a blank or any other character a URL may not hold, a byte outside ASCII,
// a "%" not followed by two hex digits, a second "#", a port that is not a number.
#include <optional>
#include <string>
#include <string_view>

namespace lumentra::fnd {

class URL {
public:
    static std::optional<URL> withString(std::string_view text);

    const std::string& absoluteString() const { return m_text; }
    // Empty when absent; the scheme and host as written.
    const std::string& scheme() const { return m_scheme; }
    const std::string& host() const { return m_host; }
    // -1 when the URL names none.
    int port() const { return m_port; }
    const std::string& path() const { return m_path; }
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

    bool operator==(const URL& other) const { return m_text == other.m_text; }

private:
    URL() = default;
    std::string m_text;
    std::string m_scheme;
    std::string m_host;
    int m_port = -1;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

// The one standard escaping of a text for a URL: UTF-8 bytes, each but letters, digits and "-._~" as "%XX"
// (upper-case hex).
std::string percentEscape(std::string_view text);

// Escapes only what keeps `text` from being a URL (blanks, bytes outside ASCII, a stray "%", ...), so that a URL
// whose escapes were replaced reads as one again.
std::string escapingNonURLCharacters(std::string_view text);

} // namespace lumentra::fnd
