#pragma once
// One HTTP transfer over libcurl, run to its end on the calling thread: redirects followed by hand (at most
// 16; 301, 302 and 303 turn a POST into a GET, 307 and 308 keep it), an idle time-out and the request's bounds,
// failures as errors in NSURLErrorDomain. Internal to URL loading. Only HTTP and HTTPS are spoken, also where a
// redirect leads. A response's header lines are bounded too (MaximumHeaderLength), as a server may send them
// without end. Cookies go with each hop and are kept from each reply through the shared cookie storage, when the
// request lets them (URLRequest::httpShouldHandleCookies).
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "foundation/net/Transfer.h"

struct Curl_easy;
struct Curl_multi;

namespace lumentra::fnd::detail {

struct CurlEasyDeleter {
    void operator()(Curl_easy* easy) const;
};
struct CurlMultiDeleter {
    void operator()(Curl_multi* multi) const;
};

class CurlTransfer final : public Transfer {
public:
    explicit CurlTransfer(URLRequest request);
    ~CurlTransfer() override;
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    std::optional<Error> run(Events& events) override;
    void cancel() override;

    static constexpr int MaximumRedirects = 16;
    static constexpr size_t MaximumHeaderLength = 256 * 1024;

private:
    struct Hop;
    std::optional<Error> runHop(Hop& hop, Events& events);
    Error makeError(long code, const std::string& description) const;

    URLRequest m_request;
    std::string m_currentURL;
    std::optional<TransferBounds> m_bounds; // from the start of run()
    std::atomic<bool> m_cancelled { false };
    std::unique_ptr<Curl_multi, CurlMultiDeleter> m_multi;
    std::unique_ptr<Curl_easy, CurlEasyDeleter> m_easy;
};

} // namespace lumentra::fnd::detail
