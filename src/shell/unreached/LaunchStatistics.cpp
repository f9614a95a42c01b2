/*
 * Keeps a growing JSON array of launches in the user defaults and posts it to the statistics
 * server. addStatistics stores the lengthened array first and posts that same text only
 * afterwards, so a launch made offline or a post that fails leaves its entry for a later launch to
 * send. sendStatistics removes the stored array once the server accepts it, and the next launch
 * then starts a new one. The post is synchronous: the calling thread waits for the answer.
 */
#include "shell/unreached/LaunchStatistics.h"

#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/DateFormatter.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "system/DeviceFacts.h"
#include "telemetry/tally/TallySession.h"
#include "ui/core/Device.h"
#include "util/codec/QVDigest.h"
#include "util/json/yajl/YAJL.h"

namespace lumentra {

namespace {

// A key that is missing or not a string gives "", so the fields filled from here are present in
// every post.
std::string bundleInfo(const char* key)
{
    const fnd::Value value = fnd::Bundle::main().objectForInfoDictionaryKey(key);
    return value.isString() ? value.asString() : "";
}

// A number outside the enum, such as 3, is recorded as "offline".
const char* typeName(int type)
{
    switch (type) {
    case LaunchStatistics::WiFi:
        return "wifi";
    case LaunchStatistics::Mobile:
        return "mobile";
    default:
        return "offline";
    }
}

// The record so far; an empty array when there is none or it is not an array.
fnd::Value storedEntries()
{
    // Stored text that does not parse, or parses to something other than an array, counts as no
    // record, so append in addStatistics has an array to work on.
    const std::optional<std::string> text = fnd::UserDefaults::standard().stringForKey(LaunchStatistics::kStatistics);
    if (!text) return fnd::Value::array();
    try {
        std::optional<fnd::Error> error;
        std::optional<fnd::Value> entries = yajl_JSON(fnd::Value(*text), &error);
        if (entries && !error && entries->isArray()) return *entries;
    } catch (const std::exception&) {
    }
    return fnd::Value::array();
}

} // namespace

void LaunchStatistics::addStatistics(int type, const std::string& reportAddress)
{
    fnd::Value entry = fnd::Value::dictionary();
    entry.set("type", fnd::Value(typeName(type)));
    entry.set("date", fnd::Value(fnd::DateFormatter("HH:mm dd.MM.yyyy").stringFromDate(fnd::Date::now())));
    fnd::Value entries = storedEntries();
    entries.append(entry);
    const std::string text = yajl_JSONString(entries);
    // Written out before the post, because the post may block until its deadline and the entry
    // should survive if the program ends meanwhile.
    fnd::UserDefaults::standard().setObject(fnd::Value(text), kStatistics);
    fnd::UserDefaults::standard().synchronize();
    if (type != Offline) sendStatistics(text, reportAddress);
}

bool LaunchStatistics::sendStatistics(const std::string& arrayText, const std::string& reportAddress)
{
    if (reportAddress.empty()) return false;
    // Trailing slashes go because kPath brings its own: a base ending in "//" loses both, and the
    // join then has a single "/".
    std::string base = reportAddress;
    while (!base.empty() && base.back() == '/') base.pop_back();

    fnd::Value body = fnd::Value::dictionary();
    body.set("udid", fnd::Value(QVDigest::md5sum(TallySession::macAddress())));
    body.set("appName", fnd::Value(bundleInfo("CFBundleDisplayName")));
    body.set("appVersion", fnd::Value(bundleInfo("CFBundleVersion")));
    body.set("device", fnd::Value(sys::machine()));
    body.set("os", fnd::Value(sys::systemVersion()));
    // The text is parsed back into a value so that "data" goes out as a nested JSON array; setting
    // the text itself would send one quoted string.
    std::optional<fnd::Value> entries;
    try {
        entries = yajl_JSON(fnd::Value(arrayText));
    } catch (const std::exception&) {
    }
    body.set("data", entries ? *entries : fnd::Value::array());
    const std::string json = yajl_JSONString(body);

    fnd::URLRequest request(base + kPath, fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeout);
    request.setTransferDeadline(kTimeout);
    request.setHTTPMethod("POST");
    request.setValue("application/json", "Content-Type");
    request.setHTTPBody(fnd::Data(json.begin(), json.end()));
    fnd::HTTPURLResponse response;
    fnd::Error error;
    const bool answered = fnd::URLConnection::sendSynchronousRequest(request, &response, &error).has_value();
    // No reply at all and a status above 200 end alike: with 201 or 404 the record stays and goes
    // out again with the next launch that has a connection.
    if (!answered || response.statusCode() > 200) {
        fnd::logf(fnd::LogLevel::Info, "Launch statistics not taken (status %d)", response.statusCode());
        return false;
    }
    fnd::UserDefaults::standard().removeObject(kStatistics);
    return true;
}

} // namespace lumentra
