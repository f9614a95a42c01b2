#pragma once
// One call of the Graph or REST interface over HTTP(S): the parameters serialized into the address (and, for a POST,
// into a multipart body as well), the reply read as JSON, and one outcome told to the delegate on the run loop of the
// thread that connected it.
//
// A reply fails the request when its text says so (error 10000, or the code the answer names), when its status is
// 400 or above, when it breaks off, and when it grows past 2 MiB; a transfer that stops moving for three minutes
// (idle time) fails too. The request keeps itself alive while its transfer runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "share/services/facebook/client/FBParams.h"

namespace lumentra {

namespace fnd {
class URLConnection;
}
class FBRequestDelegate;

inline constexpr const char* FBErrorDomain = "facebookErrDomain";
inline constexpr long FBErrorCodeGeneric = 10000;

class FBRequest : public std::enable_shared_from_this<FBRequest> {
public:
    enum State : unsigned { Ready = 0, Loading = 1, Complete = 2, Error = 3 };

    static constexpr const char* UserAgent = "FacebookConnect";
    static constexpr const char* Boundary = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";
    static constexpr double TimeoutInterval = 180;
    static constexpr uint64_t MaximumReplyLength = 2 * 1024 * 1024;

    // The delegate is not owned: it outlives the request's outcome or clears itself first (setDelegate(nullptr)).
    static std::shared_ptr<FBRequest> getRequestWithParams(
        FBParams params, std::string httpMethod, FBRequestDelegate* delegate, std::string requestURL);

    // The base address with the text parameters as a query ("?" or "&" as the base needs), keys and values escaped
    // as unreserved-only UTF-8. Pictures and data are left out (a GET says so in the log).
    static std::string serializeURL(const std::string& baseURL, const FBParams& params, const std::string& httpMethod = "GET");

    // What an answer's text says: a result, an error, both (an answer that carries "error_msg" or
    // "error_reason"), or neither (text that is no JSON). Errors carry the answer as their user info.
    struct Answer {
        std::optional<fnd::Value> result;
        std::optional<fnd::Error> error;
    };
    static Answer parseJsonResponse(const fnd::Data& data);

    // Sends it: the delegate hears requestLoading at once, then the outcome on the run loop.
    void connect();
    // Stops the transfer; no outcome follows.
    void cancel();
    // While a transfer runs.
    bool loading() const { return m_connection != nullptr; }

    // The multipart body of a POST (boundary above); texts first, then pictures (PNG) and data; no closing "--".
    fnd::Data generatePostBody() const;

    FBRequestDelegate* delegate() const { return m_delegate; }
    void setDelegate(FBRequestDelegate* delegate) { m_delegate = delegate; }
    const std::string& url() const { return m_url; }
    void setURL(std::string url) { m_url = std::move(url); }
    const std::string& httpMethod() const { return m_httpMethod; }
    void setHTTPMethod(std::string method) { m_httpMethod = std::move(method); }
    FBParams& params() { return m_params; }
    const FBParams& params() const { return m_params; }
    State state() const { return m_state; }
    const std::optional<fnd::Error>& error() const { return m_error; }

    // Told each time the state changes (the session watches its requests through this).
    using StateObserver = std::function<void(FBRequest&)>;
    void setStateObserver(StateObserver observer) { m_stateObserver = std::move(observer); }

private:
    FBRequest() = default;
    class ConnectionDelegate;
    void setState(State state);
    void finish(std::optional<fnd::Error> transportError);

    FBRequestDelegate* m_delegate = nullptr;
    std::string m_url;
    std::string m_httpMethod;
    FBParams m_params;
    std::shared_ptr<fnd::URLConnection> m_connection;
    std::optional<fnd::Data> m_responseText;
    int m_statusCode = 0;
    State m_state = Ready;
    std::optional<fnd::Error> m_error;
    StateObserver m_stateObserver;
};

} // namespace lumentra
