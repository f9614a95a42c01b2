/*
 * Holds one response's head as plain values and looks things up in it. The constructor moves its
 * strings and fields in and no method here changes them later, so the getters can be called in any
 * order. The status texts stand apart from the stored response: they depend only on the number
 * passed in.
 */
#include "foundation/net/HTTPURLResponse.h"

#include <utility>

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
    // A walk in arrival order, so of two "Set-Cookie" lines the first one's value is answered. A
    // field sent with an empty value answers an empty string; only a missing one answers nothing.
    for (const auto& [name, value] : m_headerFields) {
        if (equalFieldNames(name, field)) return value;
    }
    return std::nullopt;
}

std::string HTTPURLResponse::localizedStringForStatusCode(int statusCode)
{
    static const std::pair<int, const char*> kTexts[] = {
        { 100, "continue" },
        { 101, "switching protocols" },
        { 200, "no error" },
        { 201, "created" },
        { 202, "accepted" },
        { 203, "non-authoritative information" },
        { 204, "no content" },
        { 205, "reset content" },
        { 206, "partial content" },
        { 300, "multiple choices" },
        { 301, "moved permanently" },
        { 302, "found" },
        { 303, "see other" },
        { 304, "not modified" },
        { 305, "needs proxy" },
        { 307, "temporarily redirected" },
        { 400, "bad request" },
        { 401, "unauthorized" },
        { 402, "payment required" },
        { 403, "forbidden" },
        { 404, "not found" },
        { 405, "method not allowed" },
        { 406, "unacceptable" },
        { 407, "proxy authentication required" },
        { 408, "request timed out" },
        { 409, "conflict" },
        { 410, "no longer exists" },
        { 411, "length required" },
        { 412, "precondition failed" },
        { 413, "request too large" },
        { 414, "requested URL too long" },
        { 415, "unsupported media type" },
        { 416, "requested range not satisfiable" },
        { 417, "expectation failed" },
        { 500, "internal server error" },
        { 501, "unimplemented" },
        { 502, "bad gateway" },
        { 503, "service unavailable" },
        { 504, "gateway timed out" },
        { 505, "unsupported version" },
    };
    for (const auto& [code, text] : kTexts)
        if (code == statusCode) return text;
    // Integer division leaves the status's class: 418 / 100 is 4, "client error", and 308, which
    // the table lacks, gives "redirected". Numbers outside 100 to 599, such as 0 or 600, take the
    // default, so the text is never empty.
    switch (statusCode / 100) {
    case 1:
        return "informational";
    case 2:
        return "success";
    case 3:
        return "redirected";
    case 4:
        return "client error";
    case 5:
        return "server error";
    default:
        return "server error";
    }
}

} // namespace lumentra::fnd
