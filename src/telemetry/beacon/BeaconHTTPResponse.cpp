/*
 * Holds the outcome of a request as plain values and can carry it through a file. One constructor
 * converts what a connection delivered, the other takes finished parts and serves the reading
 * side. saveToDisk writes status, body and headers as a property list, and readFromURL checks the
 * same three entries before building a response from them. Reading does not throw for a missing or
 * malformed file but answers a response with an error set.
 */
#include "telemetry/beacon/BeaconHTTPResponse.h"

#include <cmath>
#include <unistd.h>

#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

// Cocoa's own domain and codes for a file that does not exist and one that is corrupt, so a failed
// read looks like a system error.
constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
constexpr long kFileReadNoSuchFile = 260;
constexpr long kFileReadCorrupt = 259;

fnd::Value headerDictionary(const fnd::HTTPHeaderFields& fields)
{
    fnd::Value headers = fnd::Value::dictionary();
    for (const auto& [name, value] : fields) {
        // A dictionary keeps one value per name, so repeated fields are joined in their order: "a"
        // and then "b" become "a, b".
        if (const fnd::Value* earlier = headers.find(name))
            headers.set(name, earlier->asString() + ", " + value);
        else
            headers.set(name, value);
    }
    return headers;
}

BeaconHTTPResponse unreadable(long code, const std::string& description)
{
    return BeaconHTTPResponse(fnd::Data(), 0, fnd::Value(),
        fnd::Error(
            kCocoaErrorDomain, code, fnd::Value::dictionary({ { fnd::NSLocalizedDescriptionKey, description } })));
}

} // namespace

BeaconHTTPResponse::BeaconHTTPResponse(
    const std::optional<fnd::HTTPURLResponse>& response, fnd::Data body, std::optional<fnd::Error> error)
    : m_error(std::move(error))
{
    // Without a response the body is dropped as well, and just the error is kept.
    if (!response) return;
    m_body = std::move(body);
    m_statusCode = response->statusCode();
    m_headers = headerDictionary(response->allHeaderFields());
}

BeaconHTTPResponse::BeaconHTTPResponse(
    fnd::Data body, int32_t statusCode, fnd::Value headers, std::optional<fnd::Error> error)
    : m_body(std::move(body))
    , m_statusCode(statusCode)
    , m_error(std::move(error))
    , m_headers(std::move(headers))
{
}

bool BeaconHTTPResponse::isSuccess() const
{
    // Judges by the status alone: 200 to 399 pass, and the 0 of a request without a reply does
    // not. The error is not consulted.
    return m_statusCode >= 200 && m_statusCode < 400;
}

std::string BeaconHTTPResponse::description() const
{
    const std::string error = m_error ? m_error->localizedDescription() : "(null)";
    return fnd::format(
        "status:%d error:%s body:%s", m_statusCode, error.c_str(), std::string(m_body.begin(), m_body.end()).c_str());
}

std::string BeaconHTTPResponse::filePath(int64_t secondsSince1970)
{
    return fnd::AppHome::cachesPath() + fnd::format("/beaconResponse%lld", static_cast<long long>(secondsSince1970));
}

std::optional<std::string> BeaconHTTPResponse::saveToDisk() const
{
    // The name has whole seconds, so two saves within the same second get the same path.
    const std::string path = filePath(static_cast<int64_t>(std::floor(fnd::Clock::wallSecondsSince1970())));
    // The error is not stored, so a response read back has none. Headers that are not a dictionary
    // are saved as an empty one, because readFromURL refuses a file without a headers dictionary.
    fnd::Value saved = fnd::Value::dictionary({
        { "statusCode", fnd::Value::integer(m_statusCode) },
        { "body", fnd::Value::data(m_body) },
        { "headers", m_headers.isDictionary() ? m_headers : fnd::Value::dictionary() },
    });
    if (!fnd::writePropertyListFile(path, saved, fnd::PropertyListFormat::XML)) return std::nullopt;
    return path;
}

BeaconHTTPResponse BeaconHTTPResponse::readFromURL(const std::string& url)
{
    const std::string path = fnd::hasPrefix(url, "file://") ? url.substr(7) : url;
    std::optional<fnd::Value> saved = fnd::readPropertyListFile(path);
    if (!saved) {
        // Existence is checked only after reading failed, to choose between the missing-file and
        // the corrupt-file error.
        if (access(path.c_str(), F_OK) != 0) return unreadable(kFileReadNoSuchFile, "No saved response at " + path);
        return unreadable(kFileReadCorrupt, "The saved response " + path + " is no property list");
    }
    const fnd::Value* status = saved->find("statusCode");
    const fnd::Value* body = saved->find("body");
    const fnd::Value* headers = saved->find("headers");
    if (!saved->isDictionary() || !status || !status->isIntegerNumber() || !body || !body->isData() || !headers
        || !headers->isDictionary())
        return unreadable(kFileReadCorrupt, "The saved response " + path + " is damaged");
    // Header values must be strings, as headerDictionary makes them; a single value of another
    // type rejects the whole file.
    for (const auto& [name, value] : headers->asDictionary())
        if (!value.isString()) return unreadable(kFileReadCorrupt, "The saved response " + path + " is damaged");
    return BeaconHTTPResponse(body->asData(), static_cast<int32_t>(status->asInt()), *headers, std::nullopt);
}

} // namespace lumentra
