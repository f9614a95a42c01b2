#pragma once
// URL loading: a request sent synchronously, or an asynchronous connection that reports to its delegate on
// the run loop of the thread that started it. This is the way to make an HTTP request (HTTPReadStream is the other
// request class, for a body pulled as it comes): every HTTP transfer runs on the one transfer loop
// (TransferLoop.h), which keeps one policy for redirects, cookies, the proxy, time-outs and caps; a synchronous
// request waits for the loop to end its transfer, within the request's deadline. No HTTP request gets a thread of
// its own (an asynchronous load of a file URL reads the file on one).
//
// A connection keeps itself and its delegate alive while its transfer runs, and lets go of the delegate
// after its last callback. After cancel() returns no callback comes. The request's time-out is idle time:
// the transfer fails when no byte has moved for that long. Its transfer deadline bounds the whole transfer and
// its maximum body length the reply's body (URLRequest.h), so that neither a slow nor an endless reply holds a
// caller longer or takes more memory than the request allows. An HTTP error status is a response like any other;
// failures are errors in NSURLErrorDomain (URLError.h). A file URL of this machine is read from the disk: a
// response with status 200 and the file's length, then its bytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/net/HTTPURLResponse.h"
#include "foundation/net/URLRequest.h"

namespace lumentra::fnd {

class RunLoop;
class URLConnection;
namespace detail {
class Exchange;
class Transfer;
} // namespace detail

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    // Once, before any data.
    virtual void didReceiveResponse(URLConnection&, const HTTPURLResponse&) { }
    virtual void didReceiveData(URLConnection&, const Data&) { }
    // The last callback of a transfer that completed, or...
    virtual void didFinishLoading(URLConnection&) { }
    // ...of one that failed.
    virtual void didFailWithError(URLConnection&, const Error&) { }
};

class URLConnection : public std::enable_shared_from_this<URLConnection> {
public:
    // Starts the transfer at once; callbacks come on RunLoop::current() of the calling thread, which must
    // be pumped for them to arrive. Never returns null.
    static std::shared_ptr<URLConnection> connectionWithRequest(
        const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate);

    // Blocks until the transfer ends, at the latest at the request's transfer deadline. Answers the body and fills
    // `response`, or answers nothing and fills `error`; either out-parameter may be null.
    static std::optional<Data> sendSynchronousRequest(
        const URLRequest& request, HTTPURLResponse* response, Error* error);

    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Stops the transfer; from any thread. A callback already running on the delegate's thread finishes
    // first (unless cancel is called from inside it).
    void cancel();

    const URLRequest& originalRequest() const { return m_request; }

private:
    URLConnection(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate);
    void runFileTransfer();
    void ended(std::optional<Error> error);
    enum class Last : bool { No, Yes };
    void deliver(Last last, std::function<void(URLConnectionDelegate&)> call);

    class Client;
    const URLRequest m_request;
    // The one of the two that runs it: a file URL's transfer on a thread of its own, or an HTTP exchange.
    std::unique_ptr<detail::Transfer> m_transfer;
    std::shared_ptr<detail::Exchange> m_exchange;
    // Not owned: work queued on the loop holds the connection, and a loop whose thread has ended is let go.
    std::weak_ptr<RunLoop> m_runLoop;
    std::recursive_mutex m_deliveryMutex;
    std::shared_ptr<URLConnectionDelegate> m_delegate; // null once cancelled or after the last callback
};

// The bytes at `url`, read by a synchronous GET that blocks the calling thread without turning its run loop (work
// queued on it waits until the read is over). Nothing when the load fails, the status is not 2xx, or the reply
// brings more than `maximumLength` bytes; a read stalls for at most `timeoutInterval` seconds between bytes.
inline constexpr uint64_t DataWithContentsOfURLMaximumLength = 2 * 1024 * 1024;
// The application ends: every transfer in flight, and every one started from now on, ends at once as cancelled,
// but for sends made at the end (URLRequest::sentAtEnd), which have `graceSeconds` of real time from this call,
// together, before they are cancelled too. Their data stays with whoever sent it, as after any failure. Any thread.
void endTransfers(double graceSeconds);
// Whether endTransfers was called; tests of the end call resetEndOfTransfersForTesting() after.
bool transfersEnding();
void resetEndOfTransfersForTesting();
// HTTP transfers running now, on any thread.
size_t transfersInFlight();

std::optional<Data> dataWithContentsOfURL(const std::string& url, double timeoutInterval = 60,
    uint64_t maximumLength = DataWithContentsOfURLMaximumLength);

} // namespace lumentra::fnd
