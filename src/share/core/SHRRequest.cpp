/*
 * Sends one HTTP request and gathers its reply in memory. start() hands the connection a delegate
 * that fills in the response, headers and bytes, and the end of the transfer leads to finish(),
 * which settles success and makes the callback. The delegate owns a reference to the request, so
 * the caller need not keep one while the transfer runs.
 */
#include "share/core/SHRRequest.h"

#include "foundation/Text.h"
#include "foundation/net/URLConnection.h"

namespace lumentra {

// Holds the request for as long as the connection holds its delegate: until the last callback.
class SHRRequest::ConnectionDelegate : public fnd::URLConnectionDelegate {
public:
    explicit ConnectionDelegate(std::shared_ptr<SHRRequest> request)
        : m_request(std::move(request))
    {
    }

    void didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response) override
    {
        m_request->m_response = response;
        m_request->m_headers.clear();
        for (const auto& [name, value] : response.allHeaderFields()) m_request->m_headers[name] = fnd::Value(value);
        // Bytes gathered before a response belong to no reply that will be reported, so the body
        // starts afresh here.
        m_request->m_data.clear();
    }

    void didReceiveData(fnd::URLConnection&, const fnd::Data& data) override
    {
        m_request->m_data.insert(m_request->m_data.end(), data.begin(), data.end());
    }

    void didFinishLoading(fnd::URLConnection&) override { m_request->finish(true); }
    void didFailWithError(fnd::URLConnection&, const fnd::Error&) override { m_request->finish(false); }

private:
    std::shared_ptr<SHRRequest> m_request;
};

std::shared_ptr<SHRRequest> SHRRequest::create(fnd::URL url, std::optional<std::string> params, Callback isFinished,
    std::string method, bool autostart, fnd::HTTPHeaderFields headerFields)
{
    // The constructor is private, which std::make_shared cannot reach. Starting has to wait until
    // the shared pointer exists, because start() calls shared_from_this().
    std::shared_ptr<SHRRequest> request(new SHRRequest(
        std::move(url), std::move(params), std::move(isFinished), std::move(method), std::move(headerFields)));
    if (autostart) request->start();
    return request;
}

SHRRequest::SHRRequest(fnd::URL url, std::optional<std::string> params, Callback isFinished, std::string method,
    fnd::HTTPHeaderFields headerFields)
    : m_url(std::move(url))
    , m_params(std::move(params))
    , m_isFinished(std::move(isFinished))
    , m_method(std::move(method))
    , m_headerFields(std::move(headerFields))
{
}

SHRRequest::~SHRRequest() = default;

void SHRRequest::start()
{
    m_data.clear();
    // The cached text was decoded from the bytes just cleared, so it has to go with them.
    m_result.reset();
    fnd::URLRequest request(m_url.absoluteString(), fnd::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
        TimeoutInterval);
    request.setMaximumBodyLength(MaximumReplyLength);
    for (const auto& [name, value] : m_headerFields) request.setValue(value, name);
    // An empty string still counts as a body and sends m_method; only an absent one ignores it.
    if (m_params) {
        request.setHTTPMethod(m_method);
        // Form bodies go out as UTF-8, whatever their values hold.
        request.setHTTPBody(fnd::Data(m_params->begin(), m_params->end()));
        // The caller's header fields are already set at this point, so a Content-Type of their own
        // wins over the form default.
        if (!request.valueForHTTPHeaderField("Content-Type"))
            request.setValue("application/x-www-form-urlencoded", "Content-Type");
    }
    m_connection = fnd::URLConnection::connectionWithRequest(
        request, std::make_shared<ConnectionDelegate>(shared_from_this()));
}

void SHRRequest::cancel()
{
    if (m_connection) m_connection->cancel();
    // A finish() that still comes finds nothing to call, and whatever the callback captured is let
    // go.
    m_isFinished = nullptr;
}

void SHRRequest::finish(bool arrivedWhole)
{
    // Without a response the status is 0 and the request fails. A 204 fails as well, and so does a
    // 200 whose body broke off.
    const int status = m_response ? m_response->statusCode() : 0;
    m_success = arrivedWhole && (status == 200 || status == 201);
    // Emptied before the call, so the callback may call cancel() on this request without
    // destroying the function that is running. The explicit null is needed because a moved-from
    // std::function has an unspecified state.
    Callback callback = std::move(m_isFinished);
    m_isFinished = nullptr;
    if (callback) callback(*this);
}

const std::optional<std::string>& SHRRequest::getResult()
{
    // The outer optional tells whether decoding was done, the inner one whether the bytes were
    // UTF-8, so a bad reply is checked only once. Ask after the reply has ended: text decoded
    // earlier is kept and misses later bytes.
    if (!m_result) {
        std::string text(m_data.begin(), m_data.end());
        m_result = fnd::isValidUtf8(text) ? std::optional<std::string>(std::move(text)) : std::nullopt;
    }
    return *m_result;
}

} // namespace lumentra
