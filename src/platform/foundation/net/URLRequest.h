#pragma once
// A URL request: URL, method, header fields, body, cache policy, time-out and the bounds of its transfer (a
// deadline for the whole of it and a cap on the reply's body). Nothing is ever cached, so the cache policy is only
// carried along for callers that read it back.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Value.h"

namespace lumentra::fnd {

enum class URLRequestCachePolicy : uint8_t {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
    ReloadIgnoringLocalAndRemoteCacheData = 4,
};

using HTTPHeaderFields = std::vector<std::pair<std::string, std::string>>;

class URLRequest {
public:
    static constexpr double DefaultTimeoutInterval = 60;
    // Bounds that suit a reply held in memory; a caller expecting more (a book written to a file) sets its own.
    static constexpr double DefaultTransferDeadline = 300;
    static constexpr uint64_t DefaultMaximumBodyLength = 16 * 1024 * 1024;

    explicit URLRequest(std::string url,
        URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
        double timeoutInterval = DefaultTimeoutInterval);

    const std::string& url() const { return m_url; }
    void setURL(std::string url) { m_url = std::move(url); }

    // "GET" unless set.
    const std::string& httpMethod() const { return m_method; }
    void setHTTPMethod(std::string method) { m_method = std::move(method); }

    // Field names compare without regard to case; setting a field replaces its earlier value, and an
    // empty value removes it.
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    void setValue(std::string value, std::string_view httpHeaderField);
    const HTTPHeaderFields& allHTTPHeaderFields() const { return m_headers; }

    const Data& httpBody() const { return m_body; }
    void setHTTPBody(Data body) { m_body = std::move(body); }

    // Whether the request carries the shared cookie storage's cookies for its URL (HTTPCookieStorage.h) and its
    // replies' cookies, those of redirects too, are kept there; true unless set. A "Cookie" field set on the request
    // goes instead of the stored ones.
    bool httpShouldHandleCookies() const { return m_handlesCookies; }
    void setHTTPShouldHandleCookies(bool handles) { m_handlesCookies = handles; }

    URLRequestCachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(URLRequestCachePolicy policy) { m_cachePolicy = policy; }

    // Idle time in seconds: a transfer fails when no byte has moved for this long.
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }

    // Seconds of Clock time the whole transfer may take, redirects included, however steadily bytes move:
    // past it the transfer fails with NSURLErrorTimedOut. Zero or less means the default.
    double transferDeadline() const { return m_transferDeadline; }
    void setTransferDeadline(double seconds) { m_transferDeadline = seconds; }

    // The most bytes the reply's body may hold: a reply that announces more, or brings more, fails with
    // NSURLErrorDataLengthExceedsMaximum, and what came before the cap is not a reply of its own.
    uint64_t maximumBodyLength() const { return m_maximumBodyLength; }
    void setMaximumBodyLength(uint64_t bytes) { m_maximumBodyLength = bytes; }

    // A send the application makes as it ends (the usage upload, the end-of-session report). When the application
    // ends (endTransfers), such a send may go on for the grace the end gives; every other transfer is cancelled.
    bool sentAtEnd() const { return m_sentAtEnd; }
    void setSentAtEnd(bool sentAtEnd) { m_sentAtEnd = sentAtEnd; }

private:
    std::string m_url;
    std::string m_method = "GET";
    HTTPHeaderFields m_headers;
    Data m_body;
    URLRequestCachePolicy m_cachePolicy;
    double m_timeoutInterval;
    double m_transferDeadline = DefaultTransferDeadline;
    uint64_t m_maximumBodyLength = DefaultMaximumBodyLength;
    bool m_handlesCookies = true;
    bool m_sentAtEnd = false;
};

// Tests of stalled transfers: every request's idle time-out is multiplied by `scale` (1 by default), so that a
// peer that stops sending fails the request in milliseconds rather than minutes. Process-wide; any thread.
void setIdleTimeoutScaleForTesting(double scale);
double idleTimeoutScale();

// Case-insensitive ASCII comparison of header field names.
bool equalFieldNames(std::string_view a, std::string_view b);

} // namespace lumentra::fnd
