#pragma once
// Sends a signed request on the run loop of the thread that starts it and makes one callback when it ends: the
// finish callback when a reply came whole (its ticket succeeds for a status below 400), the fail callback when the
// transfer failed, broke off or brought more than MaximumReplyLength bytes. The fetcher keeps itself and its
// callbacks alive until then, and lets go of them after.
#include <functional>
#include <memory>
#include <optional>

#include "foundation/Error.h"
#include "foundation/net/HTTPURLResponse.h"
#include "share/oauth/OAMutableURLRequest.h"
#include "share/oauth/OAServiceTicket.h"

namespace lumentra {

namespace fnd {
class URLConnection;
}

class OAAsynchronousDataFetcher : public std::enable_shared_from_this<OAAsynchronousDataFetcher> {
public:
    // Token replies and service answers are short: a reply past this is no answer of theirs.
    static constexpr uint64_t MaximumReplyLength = 2 * 1024 * 1024;

    using DidFinish = std::function<void(const OAServiceTicket&, const fnd::Data&)>;
    // The error is none when no connection could be made at all.
    using DidFail = std::function<void(const OAServiceTicket&, const fnd::Error*)>;

    static std::shared_ptr<OAAsynchronousDataFetcher> asynchronousFetcherWithRequest(
        OAMutableURLRequest request, DidFinish didFinish, DidFail didFail);
    ~OAAsynchronousDataFetcher();

    // Prepares (signs) the request and starts it.
    void start();
    // Stops the transfer; no callback comes after.
    void cancel();

    const OAMutableURLRequest& request() const { return m_request; }

private:
    OAAsynchronousDataFetcher(OAMutableURLRequest request, DidFinish didFinish, DidFail didFail);
    class ConnectionDelegate;
    void finish();
    void fail(const fnd::Error* error);

    OAMutableURLRequest m_request;
    std::optional<fnd::HTTPURLResponse> m_response;
    std::shared_ptr<fnd::URLConnection> m_connection;
    fnd::Data m_responseData;
    DidFinish m_didFinish;
    DidFail m_didFail;
};

} // namespace lumentra
