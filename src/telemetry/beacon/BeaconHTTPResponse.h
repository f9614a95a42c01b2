#pragma once
// What the analytics SDK's HTTP client answers: the body, the status (0 when no response came), the transport error
// and the header fields. A response can be saved to a file and read back, so that a sender may replay a saved
// answer instead of asking the server.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "foundation/net/HTTPURLResponse.h"

namespace lumentra {

class BeaconHTTPResponse {
public:
    // From a connection's outcome: without a response there is neither body nor header, and the status is 0.
    BeaconHTTPResponse(
        const std::optional<fnd::HTTPURLResponse>& response, fnd::Data body, std::optional<fnd::Error> error);
    // `headers` is a dictionary of texts (or null for none).
    BeaconHTTPResponse(fnd::Data body, int32_t statusCode, fnd::Value headers, std::optional<fnd::Error> error);

    const fnd::Data& body() const { return m_body; }
    int32_t statusCode() const { return m_statusCode; }
    const std::optional<fnd::Error>& error() const { return m_error; }
    // Field name → value; a field that came on several lines holds their values joined by ", ".
    const fnd::Value& headers() const { return m_headers; }

    // 200 ≤ status < 400.
    bool isSuccess() const;
    bool isError() const { return !isSuccess(); }
    // "status:%d error:%@ body:%@".
    std::string description() const;

    // Writes the response as a property list ("statusCode", "body", "headers") to filePath(now) atomically; the
    // path, or none when it could not be written.
    std::optional<std::string> saveToDisk() const;
    // A saved response read back from a file URL ("file:///…") or path; a missing or damaged file reads as status 0
    // with an error.
    static BeaconHTTPResponse readFromURL(const std::string& url);
    // "beaconResponse<seconds>" in the home's Library/Caches/ (never Documents/, which the user sees as books).
    static std::string filePath(int64_t secondsSince1970);

private:
    fnd::Data m_body;
    int32_t m_statusCode = 0;
    std::optional<fnd::Error> m_error;
    fnd::Value m_headers;
};

} // namespace lumentra
