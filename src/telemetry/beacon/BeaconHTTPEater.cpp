/*
 * Turns an asynchronous connection into a blocking call. get and post both end in sendMethod,
 * which builds the request, starts it with a delegate and runs the current thread's run loop until
 * the delegate reports an end or the thread is asked to stop. What the delegate gathered then
 * becomes the response. The two URL helpers are independent of sending and only join text.
 */
#include "telemetry/beacon/BeaconHTTPEater.h"

#include <memory>
#include <stop_token>

#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "foundation/net/URLConnection.h"
#include "foundation/net/URLError.h"
#include "telemetry/beacon/BeaconConnectionDelegate.h"
#include "telemetry/beacon/BeaconUtil.h"

namespace lumentra {

namespace {

// With the default time-out of 20 seconds a whole transfer may take 80.
constexpr double kWholeTransferTimeouts = 4;
// How often, in real seconds, the wait looks whether the program asked it to stop.
constexpr double kStopCheckSeconds = 0.5;

} // namespace

BeaconHTTPResponse BeaconHTTPEater::get(const std::string& url, const fnd::HTTPHeaderFields& headerFields)
{
    return sendMethod("GET", url, {}, headerFields, kDefaultTimeoutSeconds);
}

BeaconHTTPResponse BeaconHTTPEater::post(
    const std::string& url, const fnd::Data& body, const fnd::HTTPHeaderFields& headerFields)
{
    return sendMethod("POST", url, body, headerFields, kDefaultTimeoutSeconds);
}

BeaconHTTPResponse BeaconHTTPEater::sendMethod(const std::string& method, const std::string& url, const fnd::Data& body,
    const fnd::HTTPHeaderFields& headerFields, double timeoutSeconds, double wholeSeconds)
{
    BeaconUtil::debugLog("BeaconAnalytics: %s: %s", method.c_str(), url.c_str());
    fnd::URLRequest request(url, fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, timeoutSeconds);
    for (const auto& [name, value] : headerFields) request.setValue(value, name);
    request.setHTTPMethod(method);
    if (!body.empty()) request.setHTTPBody(body);
    request.setHTTPShouldHandleCookies(false);
    // The idle time-out alone never ends a reply that keeps trickling in.
    request.setTransferDeadline(wholeSeconds > 0 ? wholeSeconds : timeoutSeconds * kWholeTransferTimeouts);
    // The session report of the application's end goes out as it ends.
    request.setSentAtEnd(true);

    // The callbacks arrive through the run loop of this same thread, so the delegate needs no
    // lock.
    auto delegate = std::make_shared<BeaconConnectionDelegate>();
    std::shared_ptr<fnd::URLConnection> connection = fnd::URLConnection::connectionWithRequest(request, delegate);
    const std::stop_token stop = fnd::Thread::currentStopToken();
    // Each round waits at most kStopCheckSeconds before the stop token is looked at again, since a
    // stop request by itself need not wake the run loop.
    while (!delegate->isDone()) {
        if (stop.stop_requested()) {
            connection->cancel();
            // The delegate is given an error of its own because a cancelled connection sends no
            // final callback; the caller then sees a cancellation and not an empty success.
            delegate->giveUp(fnd::Error(fnd::NSURLErrorDomain, fnd::NSURLErrorCancelled,
                fnd::Value::dictionary({ { fnd::NSLocalizedDescriptionKey, "The program is stopping." } })));
            break;
        }
        fnd::RunLoop::current().runUntil(
            [&] { return delegate->isDone() || stop.stop_requested(); }, kStopCheckSeconds);
    }
    // If the transfer broke off after the headers came, the response carries the received status
    // and partial body together with the error, so a good status alone does not prove a whole
    // body.
    BeaconHTTPResponse response(delegate->response(), delegate->body(), delegate->error());
    BeaconUtil::debugLog("BeaconAnalytics: HTTP Response[%s]", response.description().c_str());
    return response;
}

std::string BeaconHTTPEater::queryDictionaryToString(const fnd::Value& dictionary)
{
    std::string query;
    for (const auto& [key, value] : dictionary.asDictionary()) {
        if (!query.empty()) query += '&';
        // Nothing is escaped, so a key or value holding "&" or "=" must be encoded by the caller
        // beforehand.
        query += key + "=" + value.description();
    }
    return query;
}

std::string BeaconHTTPEater::urlWithProtocol(
    const std::string& scheme, const std::string& host, int port, const std::string& path, const fnd::Value& query)
{
    std::string url = (scheme.empty() ? std::string("http") : scheme) + "://";
    url += host;
    if (port != 0 && port != 80) url += fnd::format(":%d", port);
    // The slash is added here, so a path passed with a leading one ends up with two.
    if (!path.empty()) url += "/" + path;
    const std::string queryText = query.isDictionary() ? queryDictionaryToString(query) : query.asString();
    if (!queryText.empty()) url += "?" + queryText;
    return url;
}

} // namespace lumentra
