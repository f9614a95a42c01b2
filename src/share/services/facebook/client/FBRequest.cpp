/*
 * Runs one HTTP call from parameters to a single outcome. connect() clears what an earlier run
 * left, builds the address and, for a POST, the body, then hands the connection a
 * ConnectionDelegate that gathers status and bytes into the request. Both ways a transfer can end
 * lead to finish(), which weighs transport error, reply text and status, tells the delegate and
 * then moves the state. cancel() drops the connection without passing through finish().
 */
#include "share/services/facebook/client/FBRequest.h"

#include "foundation/Log.h"
#include "foundation/URL.h"
#include "foundation/net/URLConnection.h"
#include "share/services/facebook/client/FBRequestDelegate.h"
#include "util/json/trace/TRJSON.h"

namespace lumentra {

// Holds the request for as long as the connection holds its delegate: until the last callback.
class FBRequest::ConnectionDelegate : public fnd::URLConnectionDelegate {
public:
    explicit ConnectionDelegate(std::shared_ptr<FBRequest> request)
        : m_request(std::move(request))
    {
    }

    void didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response) override
    {
        // Each response starts an empty buffer, so bytes gathered before it don't count towards
        // the reply.
        m_request->m_responseText.emplace();
        m_request->m_statusCode = response.statusCode();
        if (m_request->m_delegate) m_request->m_delegate->requestDidReceiveResponse(*m_request, response);
    }

    void didReceiveData(fnd::URLConnection&, const fnd::Data& data) override
    {
        if (!m_request->m_responseText) m_request->m_responseText.emplace();
        m_request->m_responseText->insert(m_request->m_responseText->end(), data.begin(), data.end());
    }

    void didFinishLoading(fnd::URLConnection&) override { m_request->finish(std::nullopt); }
    void didFailWithError(fnd::URLConnection&, const fnd::Error& error) override { m_request->finish(error); }

private:
    std::shared_ptr<FBRequest> m_request;
};

std::shared_ptr<FBRequest> FBRequest::getRequestWithParams(
    FBParams params, std::string httpMethod, FBRequestDelegate* delegate, std::string requestURL)
{
    // The constructor is private, which rules out make_shared here. The request must be owned by a
    // shared_ptr all the same, since connect() and finish() call shared_from_this().
    std::shared_ptr<FBRequest> request(new FBRequest());
    request->m_params = std::move(params);
    request->m_httpMethod = std::move(httpMethod);
    request->m_delegate = delegate;
    request->m_url = std::move(requestURL);
    return request;
}

std::string FBRequest::serializeURL(const std::string& baseURL, const FBParams& params, const std::string& httpMethod)
{
    // A base "me" with a=1 gives "me?a=1", while "me?x=2" gives "me?x=2&a=1". The joiner is added
    // even when no text parameter follows it.
    const char* joiner = baseURL.find('?') == std::string::npos ? "?" : "&";
    std::string pairs;
    for (const auto& [key, value] : params) {
        if (!std::holds_alternative<std::string>(value)) {
            if (httpMethod == "GET") fnd::log(fnd::LogLevel::Info, "can not use GET to upload a file");
            continue;
        }
        if (!pairs.empty()) pairs += "&";
        pairs += fnd::percentEscape(key) + "=" + fnd::percentEscape(std::get<std::string>(value));
    }
    return baseURL + joiner + pairs;
}

namespace {

fnd::Error answerError(long code, fnd::Value answer)
{
    // The user info is a dictionary in every case: an answer of another kind is replaced by an
    // empty one.
    return fnd::Error(FBErrorDomain, code, answer.isDictionary() ? std::move(answer) : fnd::Value::dictionary());
}

// "error_code" as a number, whether the answer writes it as one or as digits in a string.
std::optional<long> errorCodeOf(const fnd::Value& code)
{
    if (code.isNumber()) return static_cast<long>(code.asInt());
    // Eighteen characters at most keep the sum below within a 64-bit long, so it needs no overflow
    // check.
    if (!code.isString() || code.asString().empty() || code.asString().size() > 18) return std::nullopt;
    long value = 0;
    bool negative = false;
    for (size_t i = 0; i < code.asString().size(); ++i) {
        const char c = code.asString()[i];
        if (i == 0 && c == '-') {
            negative = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        // "190" builds up as 1, 19, 190. A single stray character, as in "19a", rejects the whole
        // text, and the caller falls back to the generic code.
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

} // namespace

FBRequest::Answer FBRequest::parseJsonResponse(const fnd::Data& data)
{
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    Answer answer;
    // The bare words are matched against the whole text before the JSON parser sees it: "true"
    // becomes a dictionary with a "result" entry, "false" an error.
    if (text == "true") {
        answer.result = fnd::Value::dictionary({ { "result", fnd::Value("true") } });
        return answer;
    }
    if (text == "false") {
        answer.error = answerError(FBErrorCodeGeneric,
            fnd::Value::dictionary({ { "error_msg", fnd::Value("This operation can not be completed") } }));
        return answer;
    }
    TRJSON json;
    std::optional<fnd::Value> parsed = json.objectWithString(text);
    if (!parsed) return answer;
    if (parsed->isArray()) {
        answer.result = std::move(parsed);
        return answer;
    }
    if (!parsed->isDictionary()) return answer;
    const fnd::Dictionary& dictionary = parsed->asDictionary();
    // "error" is looked at first, so an answer that has both it and "error_code" gets the generic
    // code. With "error_code" alone, "190" or 190 gives error 190.
    if (dictionary.contains("error")) {
        answer.error = answerError(FBErrorCodeGeneric, *parsed);
    } else if (auto code = dictionary.find("error_code"); code != dictionary.end()) {
        answer.error = answerError(errorCodeOf(code->second).value_or(FBErrorCodeGeneric), *parsed);
    } else {
        // The error takes a copy of the answer, because the next statement moves it into the
        // result. That move also has to stay last, as `dictionary` refers into `parsed`.
        if (dictionary.contains("error_msg") || dictionary.contains("error_reason"))
            answer.error = answerError(FBErrorCodeGeneric, *parsed);
        answer.result = std::move(parsed);
    }
    return answer;
}

fnd::Data FBRequest::generatePostBody() const
{
    fnd::Data body;
    auto append = [&](std::string_view text) { body.insert(body.end(), text.begin(), text.end()); };
    // Ends one part and opens the next, so the opening boundary is written just once, ahead of
    // both loops.
    const std::string endLine = std::string("\r\n--") + Boundary + "\r\n";
    append(std::string("--") + Boundary + "\r\n");
    for (const auto& [key, value] : m_params) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            append("Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n");
            append(*text);
            append(endLine);
        }
    }
    for (const auto& [key, value] : m_params) {
        if (std::holds_alternative<std::string>(value)) continue;
        append("Content-Disposition: form-data; filename=\"" + key + "\"\r\n");
        if (const auto* image = std::get_if<gfx::ImageRef>(&value)) {
            append("Content-Type: image/png\r\n\r\n");
            // A null picture still gets its headers and boundary, with no bytes between them.
            if (*image) {
                const std::vector<uint8_t> png = (*image)->pngData();
                body.insert(body.end(), png.begin(), png.end());
            }
        } else {
            append("Content-Type: content/unknown\r\n\r\n");
            const fnd::Data& data = std::get<fnd::Data>(value);
            body.insert(body.end(), data.begin(), data.end());
        }
        append(endLine);
    }
    return body;
}

void FBRequest::connect()
{
    // Told before the address and body are built, so changes the delegate makes to the parameters,
    // URL or method here still go out.
    if (m_delegate) m_delegate->requestLoading(*this);
    fnd::URLRequest request(serializeURL(m_url, m_params, m_httpMethod),
        fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, TimeoutInterval);
    request.setMaximumBodyLength(MaximumReplyLength);
    request.setValue(UserAgent, "User-Agent");
    request.setHTTPMethod(m_httpMethod);
    if (m_httpMethod == "POST") {
        request.setValue(std::string("multipart/form-data; boundary=") + Boundary, "Content-Type");
        request.setHTTPBody(generatePostBody());
    }
    m_responseText.reset();
    m_statusCode = 0;
    m_error.reset();
    m_connection = fnd::URLConnection::connectionWithRequest(
        request, std::make_shared<ConnectionDelegate>(shared_from_this()));
    // Set after the connection is stored, so a state observer hearing Loading also finds loading()
    // true.
    setState(Loading);
}

void FBRequest::cancel()
{
    // The member is emptied before the connection is told to stop, so loading() is already false
    // during that call.
    if (auto connection = std::exchange(m_connection, nullptr)) connection->cancel();
}

void FBRequest::setState(State state)
{
    if (m_state == state) return;
    m_state = state;
    if (m_stateObserver) m_stateObserver(*this);
}

void FBRequest::finish(std::optional<fnd::Error> transportError)
{
    // Dropping the connection below can release the ConnectionDelegate and with it the last other
    // hold on this request, so `self` keeps it alive to the end. The bytes are copied because the
    // buffer is cleared before the outcome is told.
    const auto self = shared_from_this();
    const fnd::Data raw = m_responseText.value_or(fnd::Data());
    std::optional<fnd::Value> result;
    if (transportError) {
        m_error = std::move(transportError);
    } else {
        if (m_delegate) m_delegate->requestDidLoadRawResponse(*this, raw);
        Answer answer = parseJsonResponse(raw);
        m_error = std::move(answer.error);
        result = std::move(answer.result);
        // An error page is no answer, whatever its text holds.
        if (!m_error && m_statusCode >= 400) {
            // A 404 whose text is {"a":1} fails with the generic code and user info holding both
            // "a" and "http_status" 404. A reply that is no dictionary leaves "http_status" alone.
            fnd::Value info = result && result->isDictionary() ? *result : fnd::Value::dictionary();
            fnd::Dictionary fields = info.asDictionary();
            fields["http_status"] = fnd::Value::integer(m_statusCode);
            m_error = fnd::Error(FBErrorDomain, FBErrorCodeGeneric, fnd::Value::dictionary(std::move(fields)));
        }
    }
    m_responseText.reset();
    m_connection.reset();
    // An error wins over a result when the answer gave both. The delegate hears the outcome before
    // the state changes, so inside its callback loading() is already false while state() has not
    // yet moved to Error or Complete.
    if (m_error) {
        if (m_delegate) m_delegate->requestDidFailWithError(*this, *m_error);
        setState(Error);
    } else {
        // Text that gave neither result nor error still counts as loaded, and the delegate gets
        // its raw bytes as a data value.
        if (m_delegate) m_delegate->requestDidLoad(*this, result ? *result : fnd::Value::data(raw));
        setState(Complete);
    }
}

} // namespace lumentra
