/*
 * Implements the header fields of a request, kept as a list in the order they were first set, and
 * a process-wide scale for idle time-outs.
 */
#include "foundation/net/URLRequest.h"

#include <algorithm>
#include <atomic>

namespace lumentra::fnd {

bool equalFieldNames(std::string_view a, std::string_view b)
{
    // Folds only A to Z, whatever the locale: 'K' (75) becomes 75 - 65 + 97 = 107, 'k'. The sizes
    // are compared first, so std::equal cannot read past the end of b.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

URLRequest::URLRequest(std::string url, URLRequestCachePolicy cachePolicy, double timeoutInterval)
    : m_url(std::move(url))
    , m_cachePolicy(cachePolicy)
    , m_timeoutInterval(timeoutInterval)
{
}

std::optional<std::string> URLRequest::valueForHTTPHeaderField(std::string_view field) const
{
    for (const auto& [name, value] : m_headers) {
        if (equalFieldNames(name, field)) return value;
    }
    return std::nullopt;
}

void URLRequest::setValue(std::string value, std::string_view httpHeaderField)
{
    auto it = std::find_if(m_headers.begin(), m_headers.end(),
        [&](const auto& field) { return equalFieldNames(field.first, httpHeaderField); });
    if (value.empty()) {
        if (it != m_headers.end()) m_headers.erase(it);
        return;
    }
    // Only the value changes: after "Content-Type", setting "content-type" keeps the first
    // spelling and its place.
    if (it != m_headers.end())
        it->second = std::move(value);
    else
        m_headers.emplace_back(std::string(httpHeaderField), std::move(value));
}

namespace {
std::atomic<double> g_idleTimeoutScale { 1.0 };
}

void setIdleTimeoutScaleForTesting(double scale)
{
    // Zero, a negative number or NaN restores 1.
    g_idleTimeoutScale = scale > 0 ? scale : 1.0;
}

double idleTimeoutScale()
{
    return g_idleTimeoutScale.load();
}

} // namespace lumentra::fnd
