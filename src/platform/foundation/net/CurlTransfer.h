#pragma once
// One HTTP transfer over libcurl, run to its end on the calling thread: redirects followed by hand (at most
// 16; 301, 302 and 303 turn a POST into a GET, 307 and 308 keep it), an idle time-out, failures as errors in
// NSURLErrorDomain. Internal to URL loading.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/net/HTTPURLResponse.h"
#include "foundation/net/URLRequest.h"

struct Curl_easy;
struct Curl_multi;

namespace lumentra::fnd::detail {

struct CurlEasyDeleter {
    void operator()(Curl_easy* easy) const;
};
struct CurlMultiDeleter {
    void operator()(Curl_multi* multi) const;
};

class CurlTransfer {
public:
    // Called on the transferring thread. The response comes once, before any data; redirect responses and
    // their bodies are not reported.
    struct Events {
        std::function<void(HTTPURLResponse)> response;
        std::function<void(const char* bytes, size_t size)> data;
    };

    explicit CurlTransfer(URLRequest request);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Runs the transfer; answers its failure, or nothing when it completed (whatever the HTTP status).
    // Exceptions thrown by the events stop the transfer and are thrown again from here.
    std::optional<Error> run(Events& events);
    // From any thread: run() stops soon after and answers NSURLErrorCancelled.
    void cancel();

    static constexpr int MaximumRedirects = 16;

private:
    struct Hop;
    std::optional<Error> runHop(Hop& hop, Events& events);
    Error makeError(long code, const std::string& description) const;

    URLRequest m_request;
    std::string m_currentURL;
    std::atomic<bool> m_cancelled { false };
    std::unique_ptr<Curl_multi, CurlMultiDeleter> m_multi;
    std::unique_ptr<Curl_easy, CurlEasyDeleter> m_easy;
};

} // namespace lumentra::fnd::detail
