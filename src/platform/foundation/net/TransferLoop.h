#pragma once
// The one way this program makes an HTTP request. Every HTTP and HTTPS transfer, whichever request class starts it
// (URLConnection, asynchronous or URLConnection::sendSynchronousRequest, and HTTPReadStream), is one libcurl easy
// handle on one curl multi handle, driven by one thread of the program ("http transfers", in Thread::liveThreads())
// that starts with the first transfer and lives as long as the process. No other code starts a thread or a curl
// handle for a request: a new network call uses URLConnection, or HTTPReadStream when it pulls a body as it comes.
//
// The loop keeps one policy for every exchange, which a request class narrows (ExchangeRequest) and never widens:
//   - redirects followed by hand, at most MaximumRedirects, where RedirectRule.h lets them lead: to another origin
//     without the request's credentials, never from https to http, never with a body to another origin; 301, 302 and
//     303 turn a POST into a GET;
//   - only HTTP and HTTPS are spoken, also where a redirect leads; a URL's user-info goes as Basic authorization at
//     once and never appears in the URLs that errors and responses name;
//   - cookies from and into the shared cookie storage when the request handles cookies (URLRequest.h);
//   - the proxy the environment names, but never for loopback;
//   - no connection kept from one request to the next, so that curl never sends a request twice on its own;
//   - an idle time-out and a deadline for the whole transfer (TransferBounds), a cap on the reply's body and on its
//     header lines (MaximumHeaderLength);
//   - the application's end (endTransfers) cancels it, and so does the end of background work
//     (BackgroundWork::requestStop), which counts a running exchange as its own unless a caller waits for it.
// Failures are errors in NSURLErrorDomain. Request classes stay thin: each describes its exchange and hears of it
// through an ExchangeClient, whose calls come on the loop's thread, never under a lock of the loop's; a client
// must not wait there for anything but its own short locks. Cancelling and resuming are from any thread; the loop
// re-checks every deadline whenever it is woken, and Clock::advance wakes it, so deadlines in virtual time hold.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "foundation/Error.h"
#include "foundation/InputStream.h"
#include "foundation/net/HTTPURLResponse.h"
#include "foundation/net/Transfer.h"
#include "foundation/net/URLRequest.h"

namespace lumentra::fnd::detail {

inline constexpr int MaximumRedirects = 16;
inline constexpr size_t MaximumHeaderLength = 256 * 1024;

// How an exchange ended, told to its client once.
struct ExchangeOutcome {
    std::optional<Error> error; // nothing: the exchange completed, whatever its HTTP status
    std::exception_ptr exception; // a client's call threw, which stopped the exchange
    bool programStopping = false; // cancelled by BackgroundWork::requestStop
};

// Hears of one exchange; every call comes on the loop's thread.
class ExchangeClient {
public:
    enum class Take : uint8_t {
        Taken,
        Pause, // not taken: the same bytes come again after Exchange::resume()
        Stop, // not taken: the exchange ends, cancelled
    };
    virtual ~ExchangeClient() = default;
    // The final response's head, once, before any data; redirects and their bodies are not told.
    virtual void response(HTTPURLResponse response) = 0;
    virtual Take data(const char* bytes, size_t size) = 0;
    // The last call.
    virtual void ended(ExchangeOutcome outcome) = 0;
    // The bytes of the request's body sent so far.
    virtual void sent(int64_t) { }
    // A paused exchange goes on.
    virtual void resumed() { }
    // After each round of work of the loop while the exchange runs: bytes taken in the round may be told at once.
    virtual void turn() { }
};

// One exchange as a request class narrows the loop's policy.
struct ExchangeRequest {
    // How the message is framed.
    enum class Framing : uint8_t {
        // URL loading: a GET or HEAD sends no body (nor its Content-Type and Content-Length fields); other methods
        // send the request's body.
        URLLoading,
        // A stream request: a body (or a body stream) goes with any method but HEAD, framed by the transfer (a
        // Content-Length field sets a streamed body's length, else it is sent chunked); curl adds no fields of its
        // own; and bytes are taken in large reads.
        Stream,
    };

    explicit ExchangeRequest(URLRequest request)
        : request(std::move(request))
        , headerFields(this->request.allHTTPHeaderFields())
    {
    }

    // URL, method, body, idle time-out, deadline, body cap, cookies and whether it is a send made at the end.
    URLRequest request;
    // The fields sent, in order (from the request's unless replaced).
    HTTPHeaderFields headerFields;
    // Instead of the request's body: opened already, read on the loop's thread, closed when the exchange ends.
    std::shared_ptr<InputStream> bodyStream;
    Framing framing = Framing::URLLoading;
    // Narrowings: a stream's reader keeps its own time.
    bool idleTimeout = true;
    bool deadline = true;
    // While it runs, the exchange is background work ("http transfer": BackgroundWork::runningCount and
    // waitUntilIdle count it, and BackgroundWork::requestStop cancels it), unless a caller waits for it itself.
    bool countsAsBackgroundWork = true;
};

// A running exchange.
class Exchange {
public:
    // Made ready; nothing happens before start().
    static std::shared_ptr<Exchange> create(ExchangeRequest request, std::shared_ptr<ExchangeClient> client);
    virtual ~Exchange() = default;
    // Any thread, once.
    virtual void start() = 0;
    // Any thread: the exchange ends soon with NSURLErrorCancelled, unless it has ended already.
    virtual void cancel() = 0;
    // Any thread: a paused exchange goes on.
    virtual void resume() = 0;
};

// An HTTP transfer (Transfer.h) that blocks its caller until the loop has run it, which it does within the
// request's deadline. Not from the loop's own thread.
class HTTPTransfer final : public Transfer {
public:
    explicit HTTPTransfer(URLRequest request);
    ~HTTPTransfer() override;
    std::optional<Error> run(Events& events) override;
    void cancel() override;

    struct State;

private:
    URLRequest m_request;
    std::shared_ptr<State> m_state;
};

// Wakes the loop, when it runs, to look at every exchange's bounds again (endTransfers).
void wakeTransferLoop();

} // namespace lumentra::fnd::detail
