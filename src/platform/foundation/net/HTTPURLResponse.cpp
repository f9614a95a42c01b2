#include "foundation/net/HTTPURLResponse.h"

namespace lumentra::fnd {

HTTPURLResponse::HTTPURLResponse(
    std::string url, int statusCode, HTTPHeaderFields headerFields, int64_t expectedContentLength)
    : m_url(std::move(url))
    , m_statusCode(statusCode)
    , m_headerFields(std::move(headerFields))
    , m_expectedContentLength(expectedContentLength)
{
}

std::optional<std::string> HTTPURLResponse::valueForHTTPHeaderField(std::string_view field) const
{
    for (const auto& [name, value] : m_headerFields) {
        if (equalFieldNames(name, field)) return value;
    }
    return std::nullopt;
}

} // namespace lumentra::fnd
