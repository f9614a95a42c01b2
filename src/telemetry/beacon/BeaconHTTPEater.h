#pragma once
// The analytics SDK's synchronous HTTP client: a request is sent and the calling thread waits for its outcome,
// running that thread's run loop, where the connection reports. Redirects are followed, nothing is cached, no
// cookie is sent or kept, certificates are checked. A wait always ends: at the latest four times the time-out
// after the start (however steadily a reply trickles in), or when the program asks its background work to stop;
// without a reply the status is then 0, with an error. Meant for the SDK's sending threads.
#include <optional>
#include <string>

#include "foundation/Value.h"
#include "foundation/net/URLRequest.h"
#include "telemetry/beacon/BeaconHTTPResponse.h"

namespace lumentra {

class BeaconHTTPEater {
public:
    static constexpr double kDefaultTimeoutSeconds = 20;

    // GET with the header fields, 20 seconds.
    static BeaconHTTPResponse get(const std::string& url, const fnd::HTTPHeaderFields& headerFields = {});
    // POST of the body with the header fields, 20 seconds.
    static BeaconHTTPResponse post(
        const std::string& url, const fnd::Data& body, const fnd::HTTPHeaderFields& headerFields = {});
    // `timeoutSeconds` is the idle time a transfer may stand still; the whole of it may take `wholeSeconds`, or four
    // times the time-out when that is 0.
    static BeaconHTTPResponse sendMethod(const std::string& method, const std::string& url, const fnd::Data& body,
        const fnd::HTTPHeaderFields& headerFields, double timeoutSeconds, double wholeSeconds = 0);

    // "key=value" pairs joined by "&" in the dictionary's order, unescaped.
    static std::string queryDictionaryToString(const fnd::Value& dictionary);
    // scheme ("http" when empty) "://", the host, ":port" unless it is 0 or 80, "/path", "?query" (a dictionary's
    // through queryDictionaryToString); parts that are empty are left out.
    static std::string urlWithProtocol(
        const std::string& scheme, const std::string& host, int port, const std::string& path, const fnd::Value& query);
};

} // namespace lumentra
