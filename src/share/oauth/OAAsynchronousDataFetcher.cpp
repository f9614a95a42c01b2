/*
 * Signs a request, sends it and reports the end through one of two callbacks. The connection's
 * delegate collects the response and bytes, then calls finish() or fail(), which wraps them in a
 * ticket. The delegate holds the fetcher, so the caller need not, and whichever end comes first
 * drops both callbacks, so that no second report follows.
 */
#include "share/oauth/OAAsynchronousDataFetcher.h"

#include "foundation/net/URLConnection.h"

namespace lumentra {

// Holds the fetcher for as long as the connection holds its delegate: until the last callback.
class OAAsynchronousDataFetcher::ConnectionDelegate : public fnd::URLConnectionDelegate {
public:
    explicit ConnectionDelegate(std::shared_ptr<OAAsynchronousDataFetcher> fetcher)
        : m_fetcher(std::move(fetcher))
    {
    }

    void didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response) override
    {
        m_fetcher->m_response = response;
        m_fetcher->m_responseData.clear();
    }

    void didReceiveData(fnd::URLConnection&, const fnd::Data& data) override
    {
        m_fetcher->m_responseData.insert(m_fetcher->m_responseData.end(), data.begin(), data.end());
    }

    void didFinishLoading(fnd::URLConnection&) override { m_fetcher->finish(); }
    void didFailWithError(fnd::URLConnection&, const fnd::Error& error) override { m_fetcher->fail(&error); }

private:
    std::shared_ptr<OAAsynchronousDataFetcher> m_fetcher;
};

std::shared_ptr<OAAsynchronousDataFetcher> OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
    OAMutableURLRequest request, DidFinish didFinish, DidFail didFail)
{
    // Nothing is signed or sent until start() is called.
    return std::shared_ptr<OAAsynchronousDataFetcher>(
        new OAAsynchronousDataFetcher(std::move(request), std::move(didFinish), std::move(didFail)));
}

OAAsynchronousDataFetcher::OAAsynchronousDataFetcher(OAMutableURLRequest request, DidFinish didFinish, DidFail didFail)
    : m_request(std::move(request))
    , m_didFinish(std::move(didFinish))
    , m_didFail(std::move(didFail))
{
}

OAAsynchronousDataFetcher::~OAAsynchronousDataFetcher() = default;

void OAAsynchronousDataFetcher::start()
{
    // Signing has to come before the request is handed to the connection below.
    m_request.prepare();
    m_request.setMaximumBodyLength(MaximumReplyLength);
    // Clears what an earlier start left, so a ticket cannot carry an old response.
    m_response.reset();
    m_responseData.clear();
    m_connection = fnd::URLConnection::connectionWithRequest(
        m_request, std::make_shared<ConnectionDelegate>(shared_from_this()));
}

void OAAsynchronousDataFetcher::cancel()
{
    if (m_connection) m_connection->cancel();
    m_connection.reset();
    // With both callbacks gone, an end that is still reported has nothing to call, and their
    // captures are released.
    m_didFinish = nullptr;
    m_didFail = nullptr;
}

void OAAsynchronousDataFetcher::finish()
{
    m_connection.reset();
    // A 302 succeeds and a 404 does not, yet both arrive through the finish callback, so its
    // receiver must look at the ticket. No response at all counts as not succeeded.
    const bool succeeded = m_response && m_response->statusCode() < 400;
    // Moved to a local first, so the callback may call cancel() without destroying itself while it
    // runs.
    DidFinish callback = std::move(m_didFinish);
    m_didFinish = nullptr;
    m_didFail = nullptr;
    if (callback) callback(OAServiceTicket { m_request, m_response, m_responseData, succeeded }, m_responseData);
}

void OAAsynchronousDataFetcher::fail(const fnd::Error* error)
{
    m_connection.reset();
    DidFail callback = std::move(m_didFail);
    m_didFinish = nullptr;
    m_didFail = nullptr;
    // The ticket carries whatever arrived before the failure. The error is the delegate's own
    // argument, so the callback must not keep the pointer after it returns.
    if (callback) callback(OAServiceTicket { m_request, m_response, m_responseData, false }, error);
}

} // namespace lumentra
