/*
 * Stores a push token and registers it with the publisher by a form POST. sendToken is the way in:
 * it reduces the token to hexadecimal text, saves that in the user defaults, fills a Registration
 * with facts about the device, encodes it as the body and waits for the reply. The helpers that
 * build and parse are static and keep no state, so each can be called without a send.
 */
#include "shell/push/PushHandler.h"

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "system/DeviceFacts.h"
#include "telemetry/tally/TallySession.h"
#include "ui/core/Device.h"
#include "util/codec/QVDigest.h"
#include "util/json/yajl/YAJL.h"
#include "util/net/Reachability.h"

namespace lumentra {

namespace {

// In seconds; set both as the timeout interval and as the transfer's deadline, because the send
// blocks its thread.
constexpr double kRegistrationTimeout = 10;

std::string formValue(const std::string& value)
{
    std::string out;
    // unsigned char, so that bytes from 0x80 up cannot compare as negative and fall under 0x20;
    // they pass through unescaped. "a b&50%" becomes "a%20b%2650%25".
    for (unsigned char c : value) {
        if (c == '&' || c == '=' || c == '+' || c == '%' || c == ' ' || c < 0x20 || c == 0x7f)
            out += fnd::format("%%%02X", c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

} // namespace

PushHandler& PushHandler::sharedInstance()
{
    static PushHandler* handler = new PushHandler();
    return *handler;
}

bool PushHandler::isOnline() const
{
    const std::shared_ptr<Reachability> reachability = Reachability::reachabilityForInternetConnection();
    return reachability && reachability->currentReachabilityStatus() != NetworkNotReachable;
}

std::string PushHandler::getDeviceModel() const
{
    return sys::machine();
}

std::string PushHandler::getMachine() const
{
    return getDeviceModel();
}

std::string PushHandler::printedToken(const fnd::Data& token)
{
    std::string printed = "<";
    for (size_t i = 0; i < token.size(); ++i) {
        // The blank goes before bytes 4, 8 and so on, so 8 bytes give one blank and none stands
        // before ">".
        if (i > 0 && i % 4 == 0) printed += ' ';
        printed += fnd::format("%02x", token[i]);
    }
    return printed + ">";
}

std::string PushHandler::tokenText(const fnd::Data& token)
{
    std::string text;
    for (char c : printedToken(token))
        if (c != '<' && c != '>' && c != ' ') text += c;
    return text;
}

std::string PushHandler::loggedToken(const fnd::Data& token)
{
    // An empty token gives "…" alone; substr from position 0 does not throw on a short text.
    return tokenText(token).substr(0, 4) + "…";
}

std::string PushHandler::registrationBody(const Registration& r)
{
    return "app_version=" + formValue(r.appVersion) + "&udid=" + formValue(r.udid) + "&device=" + formValue(r.device)
        + "&os=iOS&os_version=" + formValue(r.osVersion) + "&loc=" + formValue(r.loc) + "&token=" + formValue(r.token);
}

PushHandler::Registration PushHandler::registrationFor(const std::string& token)
{
    Registration r;
    const fnd::Value version = fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    r.appVersion = version.isString() ? version.asString() : "";
    r.udid = QVDigest::md5sum(TallySession::macAddress());
    r.device = sharedInstance().getDeviceModel();
    r.osVersion = sys::systemVersion();
    const std::string loc = fnd::localizedString("ISOLanguageCode");
    // localizedString gives back the key itself when it has no translation, and the key must not
    // be sent as a language.
    r.loc = loc == "ISOLanguageCode" ? "" : loc;
    r.token = token;
    return r;
}

std::optional<fnd::Value> PushHandler::parseReply(const fnd::Data& body)
{
    if (body.empty()) return std::nullopt;
    std::optional<fnd::Error> error;
    std::optional<fnd::Value> value;
    try {
        value = yajl_JSON(fnd::Value::data(body), &error);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The decoder can fail by throwing, by setting the error or by giving no value; each ends as
    // nullopt.
    if (error) return std::nullopt;
    return value;
}

void PushHandler::sendToken(const fnd::Data& token, const std::string& publisherAddress)
{
    const std::string text = tokenText(token);
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    // Stored before the address is looked at, so the token is kept even when there is nowhere to
    // register it.
    defaults.setObject(fnd::Value(text), "token");
    defaults.synchronize();
    if (publisherAddress.empty()) {
        fnd::log(fnd::LogLevel::Info, "No publisher address: the push token is not registered");
        return;
    }
    // Trailing slashes are cut from this copy, so that an address written with one does not put a
    // double slash before the path.
    std::string base = publisherAddress;
    while (!base.empty() && base.back() == '/') base.pop_back();
    fnd::URLRequest request(base + "/app/lumentra/start");
    request.setCachePolicy(fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    request.setTimeoutInterval(kRegistrationTimeout);
    request.setTransferDeadline(kRegistrationTimeout);
    request.setHTTPMethod("POST");
    Registration registration = registrationFor(text);
    const std::string body = registrationBody(registration);
    request.setHTTPBody(fnd::Data(body.begin(), body.end()));
    // Shortened only after the body has been built: the request carries the full token, the log
    // line its first four digits.
    registration.token = loggedToken(token);
    fnd::logf(fnd::LogLevel::Info, "postBody=%s", registrationBody(registration).c_str());
    fnd::HTTPURLResponse response;
    fnd::Error error;
    const std::optional<fnd::Data> reply = fnd::URLConnection::sendSynchronousRequest(request, &response, &error);
    // Without a reply there is nothing to parse, and the error tells why. When there is one, its
    // status code is logged but decides nothing.
    if (!reply) {
        fnd::logf(fnd::LogLevel::Info, "Push registration failed: %s", error.localizedDescription().c_str());
        return;
    }
    if (std::optional<fnd::Value> json = parseReply(*reply))
        fnd::logf(fnd::LogLevel::Info, "%s", yajl_JSONString(*json).c_str());
    fnd::logf(fnd::LogLevel::Info, "statusCode=%d", response.statusCode());
}

} // namespace lumentra
