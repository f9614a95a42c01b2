/*
 * Refreshes a local file from a server when the server has a newer copy. The work runs on a
 * detached thread: a POST carries the local file's modification date as If-Modified-Since, and
 * only a 200 answer with a body replaces the file. Success is announced by notification, after
 * which the file is stamped with the server's Last-Modified date. That stamp is what the next
 * request sends, so the file's own date is the only state the comparison needs. Failures are
 * logged or end silently, and callers get no result.
 */
#include "shell/about/QVUpdater.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/AtomicFile.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Thread.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "util/net/Reachability.h"

namespace lumentra {

namespace {

// Fixed English names, since strftime would follow the locale. Their order matches tm_wday (Sunday
// is 0) and tm_mon (January is 0).
constexpr const char* kDays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
constexpr const char* kMonths[]
    = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

bool networkReachable()
{
    auto reachability = Reachability::reachabilityForInternetConnection();
    return reachability && reachability->currentReachabilityStatus() != NetworkNotReachable;
}

} // namespace

const void* QVUpdater::object()
{
    // Only the address matters: it identifies the updater as the sender of its notifications and
    // is the same on each call.
    static const char tag = 0;
    return &tag;
}

std::string QVUpdater::httpDate(double secondsSince1970)
{
    const time_t seconds = static_cast<time_t>(secondsSince1970);
    struct tm utc { };
    // The reentrant form fills a local struct, which matters because this runs on background
    // threads.
    gmtime_r(&seconds, &utc);
    char text[40];
    // For 0 this gives "Thu, 01 Jan 1970 00:00:00 GMT": 29 characters, well within the buffer.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
        kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::optional<double> QVUpdater::parseHttpDate(const std::string& text)
{
    char day[4] = {};
    char month[4] = {};
    int mday = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    // %n is not counted among the 7 conversions. It stores how many characters were consumed and
    // leaves `used` at 0 when "GMT" does not match, so the length comparison refuses both a
    // missing zone and trailing text. The day name is read but not checked against the date.
    if (std::sscanf(text.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d GMT%n", day, &mday, month, &year, &hour,
            &minute, &second, &used)
            != 7
        || used != int(text.size()))
        return std::nullopt;
    int monthIndex = -1;
    for (int m = 0; m < 12; ++m)
        if (std::strcmp(month, kMonths[m]) == 0) monthIndex = m;
    // Second 60 is let through for leap seconds. The day is not checked against its month; timegm
    // carries the excess over, so 31 Apr becomes 1 May.
    if (monthIndex < 0 || mday < 1 || mday > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    struct tm utc { };
    utc.tm_year = year - 1900;
    utc.tm_mon = monthIndex;
    utc.tm_mday = mday;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    // timegm reads the fields as UTC, where mktime would apply the local time zone.
    return static_cast<double>(timegm(&utc));
}

void QVUpdater::downloadInBackgroundFileIfUpdated(const std::string& localPath, const std::string& remoteURL)
{
    fnd::Value arguments = fnd::Value::dictionary();
    arguments.set("local", fnd::Value(localPath));
    arguments.set("remote", fnd::Value(remoteURL));
    // The arguments are captured by copy, because this function can return before the thread reads
    // them.
    fnd::Thread::detachNewThread("QVUpdater", [arguments] { downloadWrapper(arguments); });
}

void QVUpdater::downloadWrapper(const fnd::Value& arguments)
{
    if (!arguments.isDictionary()) return;
    const fnd::Value local = arguments.get("local");
    const fnd::Value remote = arguments.get("remote");
    if (!local.isString() || !remote.isString()) return;
    downloadFileIfUpdated(local.asString(), remote.asString());
}

void QVUpdater::downloadFileIfUpdated(const std::string& localPath, const std::string& remoteURL)
{
    if (!networkReachable()) return;
    // Written before the request, so it records the last attempt made with a network, not the last
    // success.
    fnd::UserDefaults::standard().setObject(
        fnd::Value::date(fnd::Date::now().secondsSinceReferenceDate), kLastAboutUpdate);

    fnd::URLRequest request(remoteURL, fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    request.setHTTPMethod("POST");
    request.setMaximumBodyLength(kMaximumBodyLength);
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    // Without a file, or when its attributes cannot be read, no date is sent and the request is
    // unconditional.
    if (files.fileExistsAtPath(localPath)) {
        fnd::Error error;
        if (auto attributes = files.attributesOfItemAtPath(localPath, &error)) {
            // File dates count from the reference date and HTTP dates from 1970, so the offset is
            // added here and subtracted again when the file is stamped.
            const double modified = attributes->modificationDate + fnd::kTimeIntervalBetween1970AndReferenceDate;
            request.setValue(httpDate(modified - kModificationSlack), "If-Modified-Since");
        } else {
            fnd::logf(fnd::LogLevel::Info, "Error reading file attributes for: %s - %s", localPath.c_str(),
                error.localizedDescription().c_str());
        }
    }

    fnd::HTTPURLResponse response;
    fnd::Error error;
    const std::optional<fnd::Data> body = fnd::URLConnection::sendSynchronousRequest(request, &response, &error);
    for (const auto& [field, value] : request.allHTTPHeaderFields())
        fnd::logf(fnd::LogLevel::Debug, "%s - %s", field.c_str(), value.c_str());
    if (!body) {
        fnd::logf(fnd::LogLevel::Info, "Error sending request: %s", error.localizedDescription().c_str());
        return;
    }
    fnd::logf(fnd::LogLevel::Debug, "Response code - %d", response.statusCode());
    // A 304, the answer for an unchanged page, ends here too and leaves the file and its date as
    // they were.
    if (response.statusCode() != 200) return;
    const std::optional<std::string> lastModified = response.valueForHTTPHeaderField("Last-Modified");
    fnd::logf(fnd::LogLevel::Debug, "Last-Modified - %s", lastModified.value_or("").c_str());
    // An empty 200 must not replace a usable page with a blank one.
    if (body->empty()) return;

    if (!fnd::writeFileAtomically(localPath, *body)) {
        fnd::logf(fnd::LogLevel::Info, "The page could not be saved to: %s", localPath.c_str());
        return;
    }
    fnd::logf(fnd::LogLevel::Debug, "Downloaded file saved to: %s", localPath.c_str());
    fnd::Value userInfo = fnd::Value::dictionary();
    userInfo.set("Remote", fnd::Value(remoteURL));
    userInfo.set("Local", fnd::Value(localPath));
    // Posted from the background thread once the new content is saved. An observer that touches
    // views has to ask for delivery on the main run loop, as FaqController does.
    fnd::NotificationCenter::defaultCenter().post(kQVUpdaterSucceed, object(), userInfo);

    const std::optional<double> stamped = lastModified ? parseHttpDate(*lastModified) : std::nullopt;
    // The server's own date keeps the next comparison on the server's clock. A missing or
    // malformed header falls back to the device's current time.
    const double date = stamped ? *stamped : fnd::Date::now().timeIntervalSince1970();
    fnd::Error stampError;
    if (files.setModificationDate(localPath, date - fnd::kTimeIntervalBetween1970AndReferenceDate, &stampError))
        fnd::log(fnd::LogLevel::Debug, "File modification date updated");
    else
        fnd::logf(fnd::LogLevel::Info, "Error setting file attributes for: %s - %s", localPath.c_str(),
            stampError.localizedDescription().c_str());
}

} // namespace lumentra
