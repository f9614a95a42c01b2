#pragma once
// One transfer of a URL, run to its end on the calling thread; internal to URL loading. HTTP and HTTPS go through
// libcurl (CurlTransfer.h); a file URL is read from the disk (FileTransfer.h), and only when it is the URL asked
// for: a redirect never leads to a file.
#include <functional>
#include <memory>
#include <optional>

#include "foundation/Error.h"
#include "foundation/net/HTTPURLResponse.h"
#include "foundation/net/URLRequest.h"

namespace lumentra::fnd::detail {

class Transfer {
public:
    // Called on the transferring thread. The response comes once, before any data; redirect responses and
    // their bodies are not reported.
    struct Events {
        std::function<void(HTTPURLResponse)> response;
        std::function<void(const char* bytes, size_t size)> data;
    };

    // The transfer for the request's URL scheme. Never returns null.
    static std::unique_ptr<Transfer> forRequest(const URLRequest& request);

    virtual ~Transfer() = default;
    // Runs the transfer; answers its failure, or nothing when it completed (whatever the HTTP status).
    // Exceptions thrown by the events stop the transfer and are thrown again from here.
    virtual std::optional<Error> run(Events& events) = 0;
    // From any thread: run() stops soon after and answers NSURLErrorCancelled.
    virtual void cancel() = 0;
};

} // namespace lumentra::fnd::detail
