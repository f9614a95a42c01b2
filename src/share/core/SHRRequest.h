#pragma once
// One asynchronous HTTP request of the sharing services, with an optional form body, its reply collected in memory
// and one callback when it ends, whatever the outcome. Runs on the run loop of the thread that starts it.
//
// A reply counts as a success only when it arrived whole with status 200 or 201: a transfer that breaks off, even
// after the header, does not. A reply longer than 2 MiB is cut off there and fails. The callback is made once and
// then let go of; the request keeps itself alive until then.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/URL.h"
#include "foundation/Value.h"
#include "foundation/net/HTTPURLResponse.h"
#include "foundation/net/URLRequest.h"

namespace lumentra {

namespace fnd {
class URLConnection;
}

class SHRRequest : public std::enable_shared_from_this<SHRRequest> {
public:
    static constexpr double TimeoutInterval = 90;
    static constexpr uint64_t MaximumReplyLength = 2 * 1024 * 1024;

    using Callback = std::function<void(SHRRequest&)>;

    // `params` is the form body (UTF-8; its values escaped by the caller); `method` applies only with a body,
    // without one the request is a GET. An empty callback stands for a delegate that does not listen.
    static std::shared_ptr<SHRRequest> create(fnd::URL url, std::optional<std::string> params, Callback isFinished,
        std::string method, bool autostart, fnd::HTTPHeaderFields headerFields = {});
    ~SHRRequest();

    void start();
    // Stops the transfer; no callback comes after.
    void cancel();

    const fnd::URL& url() const { return m_url; }
    const std::optional<fnd::HTTPURLResponse>& response() const { return m_response; }
    const fnd::Dictionary& headers() const { return m_headers; }
    const fnd::Data& data() const { return m_data; }
    bool success() const { return m_success; }
    // The reply as UTF-8 text; nothing when the bytes are no UTF-8.
    const std::optional<std::string>& getResult();

private:
    SHRRequest(fnd::URL url, std::optional<std::string> params, Callback isFinished, std::string method,
        fnd::HTTPHeaderFields headerFields);
    class ConnectionDelegate;
    void finish(bool arrivedWhole);

    const fnd::URL m_url;
    const std::optional<std::string> m_params;
    Callback m_isFinished;
    const std::string m_method;
    const fnd::HTTPHeaderFields m_headerFields;
    std::shared_ptr<fnd::URLConnection> m_connection;
    std::optional<fnd::HTTPURLResponse> m_response;
    fnd::Dictionary m_headers;
    fnd::Data m_data;
    std::optional<std::optional<std::string>> m_result;
    bool m_success = false;
};

} // namespace lumentra
