/*
 * Builds URL requests, sends them and shows their outcome in alerts; the feedback subclass
 * supplies a form-encoded body and reads a JSON reply. request checks the network, then opens a
 * connection with the object itself as delegate. The connection stays in m_connection until the
 * subclass's finish or failure callback releases it. Reply bytes collect in m_reply and are parsed
 * only when loading has finished.
 */
#include "shell/unreached/HttpRequest.h"

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "system/DeviceFacts.h"
#include "telemetry/tally/TallySession.h"
#include "ui/core/Device.h"
#include "ui/presentation/AlertView.h"
#include "util/codec/QVDigest.h"
#include "util/json/yajl/YAJL.h"
#include "util/net/Reachability.h"

namespace lumentra {

namespace {

// A value that is not a string becomes empty text, so headers and bodies can still be put together
// without it.
std::string infoString(const char* key)
{
    const fnd::Value value = fnd::Bundle::main().objectForInfoDictionaryKey(key);
    return value.isString() ? value.asString() : "";
}

// Everything but the unreserved characters of a URL is escaped, so that "&", "=" and "+" stay in their value.
std::string percentEncoded(const std::string& value)
{
    std::string out;
    // The unsigned type matters: std::isalnum is undefined for negative values, and a
    // sign-extended byte would print more than two hex digits. A space becomes "%20", and the two
    // UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            out += fnd::format("%%%02X", c);
    }
    return out;
}

void showRequestAlert(const std::string& title, const std::string& message)
{
    ui::AlertView::create(title, message, {}, fnd::localizedString("OK"), {})->show();
}

} // namespace

HttpRequest::HttpRequest(std::string urlString, std::string sessionID, std::string bodyString)
    : m_urlString(std::move(urlString))
    , m_sessionID(std::move(sessionID))
    , m_bodyString(std::move(bodyString))
{
}

fnd::URLRequest HttpRequest::urlRequest() const
{
    fnd::URLRequest request(m_urlString, fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeout);
    // The body decides the method: with text the request is a POST, without it the method stays at
    // the request's default.
    if (!m_bodyString.empty()) {
        request.setHTTPMethod("POST");
        request.setHTTPBody(fnd::Data(m_bodyString.begin(), m_bodyString.end()));
    }
    // With cookies off, a session travels in the header below, and only when an ID was given.
    request.setHTTPShouldHandleCookies(false);
    if (!m_sessionID.empty()) request.setValue(m_sessionID, "X-Session-Auth");
    request.setValue(infoString("CFBundleDisplayName") + "/" + infoString("CFBundleVersion"), "User-Agent");
    return request;
}

// True means only that a connection was started; the result comes later through the delegate
// callbacks. On false the user has already seen the alert.
bool HttpRequest::request()
{
    auto reachability = Reachability::reachabilityForInternetConnection();
    if (!reachability || reachability->currentReachabilityStatus() == NetworkNotReachable) {
        alertErrorWithText(fnd::localizedString("NO_INTERNET"));
        return false;
    }
    fnd::logf(fnd::LogLevel::Debug, "request urlString=%s sessionID=%s bodyString=%s", m_urlString.c_str(),
        m_sessionID.c_str(), m_bodyString.c_str());
    // Handing itself over as delegate requires the object to be owned by a shared_ptr.
    m_connection = fnd::URLConnection::connectionWithRequest(urlRequest(), shared_from_this());
    return true;
}

// For a msg "A" and a submsg "B" the result is "A B". A reply without an error dictionary gives
// empty text, and fields that are not strings are passed over.
std::string HttpRequest::messageOfReply(const fnd::Value& reply)
{
    const fnd::Value error = reply.isDictionary() ? reply.get("error") : fnd::Value();
    if (!error.isDictionary()) return "";
    std::string message = error.get("msg").isString() ? error.get("msg").asString() : "";
    if (error.get("submsg").isString()) message += " " + error.get("submsg").asString();
    return message;
}

void HttpRequest::alertErrorWithText(const std::string& text)
{
    showRequestAlert(fnd::localizedString("ERROR"), text);
}

void HttpRequest::alertErrorWithDictionary(const fnd::Value& reply)
{
    showRequestAlert(fnd::localizedString("ERROR"), messageOfReply(reply));
}

void HttpRequest::notificationWithDictionary(const fnd::Value& reply, const std::string&)
{
    showRequestAlert(fnd::localizedString("APP_NAME"), messageOfReply(reply));
}

FeedbackHttpRequest::FeedbackHttpRequest(const std::string& publisherAddress, const std::string& name,
    const std::string& email, const std::string& message, const std::string&)
    : FeedbackHttpRequest(publisherAddress, name, email, message)
{
}

// The address is joined as it stands to a path that begins with a slash, so it should not end in
// one. body runs before the base is constructed and must not rely on members; its text is never
// empty, which makes the request a POST.
FeedbackHttpRequest::FeedbackHttpRequest(
    const std::string& publisherAddress, const std::string& name, const std::string& email, const std::string& message)
    : HttpRequest(publisherAddress + "/app/lumentra/feedback", "", body(name, email, message))
{
}

// Each value is escaped on its own while the field names and separators stay literal. The message
// "Q&A" is sent as "text=Q%26A", so its ampersand cannot start a new field.
std::string FeedbackHttpRequest::body(const std::string& name, const std::string& email, const std::string& message)
{
    return "name=" + percentEncoded(name) + "&email=" + percentEncoded(email) + "&text=" + percentEncoded(message)
        + "&app_version=" + percentEncoded(infoString("CFBundleVersion")) + "&udid="
        + percentEncoded(QVDigest::md5sum(TallySession::macAddress())) + "&device=" + percentEncoded(sys::machine())
        + "&os_version=" + percentEncoded(sys::systemVersion());
}

void FeedbackHttpRequest::didReceiveData(fnd::URLConnection&, const fnd::Data& data)
{
    m_reply.insert(m_reply.end(), data.begin(), data.end());
}

// The HTTP status plays no part here; the JSON alone decides. A parse error and an exception both
// leave reply empty.
void FeedbackHttpRequest::didFinishLoading(fnd::URLConnection&)
{
    std::optional<fnd::Value> reply;
    try {
        std::optional<fnd::Error> error;
        reply = yajl_JSON(fnd::Value::data(m_reply), &error);
        if (error) reply.reset();
    } catch (const std::exception& exception) {
        fnd::logf(fnd::LogLevel::Info, "exeption yajl %s", exception.what());
    }
    // Released before the early return below, so the exchange is over for every kind of reply,
    // including one that shows no alert.
    m_connection.reset();
    if (!reply || !reply->isDictionary()) return;
    const fnd::Value ok = reply->get("ok");
    const fnd::Value error = reply->get("error");
    if (ok.isNumber() && ok.asInt() == 1) {
        fnd::Value userInfo = fnd::Value::dictionary();
        userInfo.set("Local", fnd::Value("ok"));
        // Posted without a sender, so an observer can tell it only by its name and the user info.
        fnd::NotificationCenter::defaultCenter().post(kFeedbackOk, nullptr, userInfo);
        showRequestAlert(fnd::localizedString("APP_NAME"), fnd::localizedString("Message was sent"));
    } else if (error.isDictionary() && error.get("code").isNumber() && error.get("code").asInt() == 4) {
        showRequestAlert(fnd::localizedString("APP_NAME"), fnd::localizedString("Invalid email"));
    }
}

// The user gets a general localized text; the details of the error are not shown.
void FeedbackHttpRequest::didFailWithError(fnd::URLConnection&, const fnd::Error&)
{
    m_connection.reset();
    alertErrorWithText(fnd::localizedString("SOME_ERROR"));
}

} // namespace lumentra
