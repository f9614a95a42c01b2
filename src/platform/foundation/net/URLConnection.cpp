/*
 * Loads URLs either asynchronously, with callbacks to a delegate, or synchronously on the calling
 * thread. An asynchronous load takes one of two paths: a file URL is read by a transfer on its own
 * thread, anything else by an exchange that reports to a Client. Both paths meet in deliver(),
 * which queues each event on the run loop of the thread that created the connection, so the
 * delegate is called there. The delegate pointer doubles as the state of the connection: cancel()
 * and the last event clear it under the delivery mutex, and work still queued then finds null and
 * does nothing.
 */
#include "foundation/net/URLConnection.h"

#include <stop_token>

#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/net/FileTransfer.h"
#include "foundation/net/Transfer.h"
#include "foundation/net/TransferLoop.h"
#include "foundation/net/URLError.h"

namespace lumentra::fnd {

namespace {

Error errorOfException(const std::exception_ptr& exception)
{
    // This text stays when the thrown object is not a std::exception, since such an object has no
    // message to read.
    std::string description = "the transfer failed";
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
    }
    return Error(NSURLErrorDomain, -1, Value::dictionary({ { NSLocalizedDescriptionKey, description } }));
}

} // namespace

// Hears of the connection's exchange on the transfer loop and hands each event to the starting thread's loop. It
// holds the connection until the exchange ends.
class URLConnection::Client final : public detail::ExchangeClient {
public:
    explicit Client(std::shared_ptr<URLConnection> connection)
        : m_connection(std::move(connection))
    {
    }
    void response(HTTPURLResponse response) override
    {
        // A raw pointer is enough in the queued call: deliver() stores a shared pointer to the
        // connection beside it, so the connection outlives the call. The same holds for data()
        // below.
        URLConnection* connection = m_connection.get();
        connection->deliver(Last::No, [connection, response = std::move(response)](URLConnectionDelegate& delegate) {
            delegate.didReceiveResponse(*connection, response);
        });
    }
    Take data(const char* bytes, size_t size) override
    {
        URLConnection* connection = m_connection.get();
        // The bytes are copied because the callback runs later, on another thread's loop, when the
        // caller's buffer may already hold something else.
        connection->deliver(Last::No, [connection, data = Data(bytes, bytes + size)](URLConnectionDelegate& delegate) {
            delegate.didReceiveData(*connection, data);
        });
        return Take::Taken;
    }
    void ended(detail::ExchangeOutcome outcome) override
    {
        // An exception takes the place of any error in the outcome, so an exchange that threw is
        // reported as failed and not as finished.
        if (outcome.exception) outcome.error = errorOfException(outcome.exception);
        m_connection->ended(std::move(outcome.error));
    }

private:
    std::shared_ptr<URLConnection> m_connection;
};

// Takes the run loop of the thread it runs on, so the connection must be constructed on the thread
// that is to receive the callbacks.
URLConnection::URLConnection(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate)
    : m_request(request)
    , m_runLoop(RunLoop::current().shared_from_this())
    , m_delegate(std::move(delegate))
{
}

URLConnection::~URLConnection() = default;

std::shared_ptr<URLConnection> URLConnection::connectionWithRequest(
    const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate)
{
    std::shared_ptr<URLConnection> connection(new URLConnection(request, std::move(delegate)));
    if (detail::FileTransfer::isFileURL(request.url())) {
        // A file of this machine is read on a thread of its own; stopping background work (the end of the program)
        // ends it as a cancel() would.
        connection->m_transfer = detail::Transfer::forRequest(request);
        // The thread's function holds the connection, and m_transfer is set before the thread
        // starts, so the new thread finds it in place.
        Thread::detachNewThread("file url", [connection](std::stop_token stop) {
            // Registered before the read begins; if stop was already requested, the callback runs
            // at once, right here. Its destructor waits for a callback running on another thread,
            // so the raw transfer pointer is not used after this function has returned.
            const std::stop_callback cancelOnStop(
                stop, [transfer = connection->m_transfer.get()] { transfer->cancel(); });
            connection->runFileTransfer();
        });
        return connection;
    }
    // Set before the exchange starts: whatever the loop calls may read it.
    connection->m_exchange
        = detail::Exchange::create(detail::ExchangeRequest(request), std::make_shared<Client>(connection));
    connection->m_exchange->start();
    return connection;
}

void URLConnection::runFileTransfer()
{
    detail::Transfer::Events events;
    events.response = [this](HTTPURLResponse response) {
        deliver(Last::No, [this, response = std::move(response)](URLConnectionDelegate& delegate) {
            delegate.didReceiveResponse(*this, response);
        });
    };
    events.data = [this](const char* bytes, size_t size) {
        deliver(Last::No, [this, data = Data(bytes, bytes + size)](URLConnectionDelegate& delegate) {
            delegate.didReceiveData(*this, data);
        });
    };
    std::optional<Error> error;
    // Whatever run() throws is turned into an error, so the delegate still gets a last callback
    // and the exception does not leave the thread's function.
    try {
        error = m_transfer->run(events);
    } catch (...) {
        error = errorOfException(std::current_exception());
    }
    ended(std::move(error));
}

// Sends the one closing event: didFailWithError when there is an error, otherwise
// didFinishLoading. Both go out as Last::Yes, which makes deliver() let go of the delegate.
void URLConnection::ended(std::optional<Error> error)
{
    if (error)
        deliver(Last::Yes,
            [this, error = *error](URLConnectionDelegate& delegate) { delegate.didFailWithError(*this, error); });
    else
        deliver(Last::Yes, [this](URLConnectionDelegate& delegate) { delegate.didFinishLoading(*this); });
}

// Called on the transfer's thread; the call runs on the starting thread's loop unless cancel() came first.
void URLConnection::deliver(Last last, std::function<void(URLConnectionDelegate&)> call)
{
    std::shared_ptr<RunLoop> runLoop = m_runLoop.lock();
    if (!runLoop) { // nobody is left to hear of it
        if (m_transfer) m_transfer->cancel();
        if (m_exchange) m_exchange->cancel();
        return;
    }
    runLoop->perform([self = shared_from_this(), last, call = std::move(call)] {
        // Held during the callback as well, so that cancel() on another thread waits for it to
        // finish. The mutex is recursive because the delegate may call cancel() from inside the
        // callback, on the thread that already holds it.
        std::lock_guard lock(self->m_deliveryMutex);
        // This copy keeps the delegate alive to the end of the call, even if the next lines or a
        // cancel() inside the callback clear the member.
        std::shared_ptr<URLConnectionDelegate> delegate = self->m_delegate;
        if (!delegate) return;
        if (last == Last::Yes) self->m_delegate.reset();
        call(*delegate);
    });
}

void URLConnection::cancel()
{
    // Declared outside the locked block so that, if this is the last reference, the delegate's
    // destructor runs after this lock is released.
    std::shared_ptr<URLConnectionDelegate> released;
    {
        std::lock_guard lock(m_deliveryMutex);
        released = std::move(m_delegate);
        if (m_transfer) m_transfer->cancel();
        if (m_exchange) m_exchange->cancel();
    }
}

std::optional<Data> URLConnection::sendSynchronousRequest(
    const URLRequest& request, HTTPURLResponse* response, Error* error)
{
    // HTTP runs on the transfer loop while this thread waits, at most until the request's deadline.
    std::unique_ptr<detail::Transfer> transfer = detail::Transfer::forRequest(request);
    Data body;
    detail::Transfer::Events events;
    // Stored as soon as it arrives, so a transfer that fails midway through the body can leave the
    // response filled although nothing is returned.
    events.response = [&](HTTPURLResponse received) {
        if (response) *response = std::move(received);
    };
    events.data = [&](const char* bytes, size_t size) { body.insert(body.end(), bytes, bytes + size); };
    if (std::optional<Error> failure = transfer->run(events)) {
        if (error) *error = std::move(*failure);
        return std::nullopt;
    }
    return body;
}

// Asks for no error details, so a failed load and a status outside 200 to 299 look the same to the
// caller. A 404 with a body gives nothing, while a 204 without one gives an empty Data, which is
// not the same as nothing.
std::optional<Data> dataWithContentsOfURL(const std::string& url, double timeoutInterval, uint64_t maximumLength)
{
    URLRequest request(url, URLRequestCachePolicy::ReloadIgnoringLocalCacheData, timeoutInterval);
    request.setMaximumBodyLength(maximumLength);
    HTTPURLResponse response;
    std::optional<Data> body = URLConnection::sendSynchronousRequest(request, &response, nullptr);
    if (!body || response.statusCode() < 200 || response.statusCode() > 299) return std::nullopt;
    return body;
}

} // namespace lumentra::fnd
