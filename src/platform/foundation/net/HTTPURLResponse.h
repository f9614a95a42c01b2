#pragma once
// The response to an HTTP request: the URL it finally came from, its status and header fields, and the
// length its body announced (-1 when it announced none).
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/net/URLRequest.h"

namespace lumentra::fnd {

class HTTPURLResponse {
public:
    HTTPURLResponse() = default;
    HTTPURLResponse(std::string url, int statusCode, HTTPHeaderFields headerFields, int64_t expectedContentLength);

    const std::string& url() const { return m_url; }
    int statusCode() const { return m_statusCode; }
    // In the order they came; a field repeated by the server appears once per line.
    const HTTPHeaderFields& allHeaderFields() const { return m_headerFields; }
    // The first value of the field, names compared without regard to case.
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    int64_t expectedContentLength() const { return m_expectedContentLength; }

    // A short English text for an HTTP status ("not found" for 404), lower case as the platform gives it; for
    // a status without one, the text of its class ("client error" for an unknown 4xx).
    static std::string localizedStringForStatusCode(int statusCode);

private:
    std::string m_url;
    int m_statusCode = 0;
    HTTPHeaderFields m_headerFields;
    int64_t m_expectedContentLength = -1;
};

} // namespace lumentra::fnd
