/*
 * Turns an item and a login into the text or bytes of a request, and sends nothing itself. The
 * functions keep no state, so the same arguments give the same result and the caller passes the
 * login each time. Form bodies are joined by hand from names and escaped values, while the Tumblr
 * picture body is multipart and carries its values unescaped between boundaries. The small helpers
 * at the top settle how a missing custom value or link is treated.
 */
#include "share/services/accounts/AccountForms.h"

#include "foundation/Text.h"
#include "foundation/URL.h"
#include "share/core/ShareText.h"

namespace lumentra {

namespace {

// A missing key, a value that is not a string and an empty string all come back as none, so
// callers need one test to leave the field out.
std::optional<std::string> customText(const SHRItem& item, const std::string& key)
{
    const fnd::Value value = item.customValueForKey(key);
    if (!value.isString() || value.asString().empty()) return std::nullopt;
    return value.asString();
}

// A JSON string: quotes, backslashes and control characters escaped.
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            out += fnd::format("\\u%04x", c);
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// An item without a link gives an empty string, so the JSON built from it still has a "url"
// member.
std::string itemURL(const SHRItem& item)
{
    return item.URL ? item.URL->absoluteString() : std::string();
}

void appendPart(fnd::Data& body, const std::string& text)
{
    body.insert(body.end(), text.begin(), text.end());
}

} // namespace

std::string SHRGoogleReaderLoginBody(const std::string& appName, const std::string& email, const std::string& password)
{
    // The app name is escaped here, so the finished source is not escaped again below; "My App"
    // gives "ShareCore-My%20App-0.2.1".
    const std::string source = "ShareCore-" + SHRPercentEncode(appName) + "-0.2.1";
    return "service=reader&source=" + source + "&Email=" + SHRPercentEncode(email) + "&Passwd="
        + SHRPercentEncode(password) + "&accountType=GOOGLE";
}

fnd::HTTPHeaderFields SHRGoogleReaderSignedHeaders(const SHRGoogleReaderSession& session)
{
    fnd::HTTPHeaderFields fields;
    std::string cookies;
    // The separator goes in front of each pair but the first: a=1 and b=2 become "a=1; b=2". An
    // empty session leaves the string empty, and then no Cookie field is added.
    for (const auto& [name, value] : session) {
        if (!cookies.empty()) cookies += "; ";
        cookies += name + "=" + value;
    }
    if (!cookies.empty()) fields.emplace_back("Cookie", cookies);
    // "Auth" is sent twice, as a cookie by the loop and in this field. Without it the field is
    // still added, ending at "auth=".
    auto auth = session.find("Auth");
    fields.emplace_back("Authorization", "GoogleLogin auth=" + (auth != session.end() ? auth->second : std::string()));
    return fields;
}

std::string SHRGoogleReaderShareBody(const std::string& token, const SHRItem& item, const std::string& appName,
    const std::string& appURL, bool share)
{
    // A share that is not public sends "share=" with nothing after it, not "false".
    return "T=" + SHRPercentEncode(token) + "&linkify=false&snippet=" + SHRPercentEncode(item.text)
        + "&srcTitle=" + SHRPercentEncode(appName) + "&srcUrl=" + SHRPercentEncode(appURL)
        + "&title=" + SHRPercentEncode(item.title) + "&url=" + SHRPercentEncodeURL(item.URL)
        + "&share=" + (share ? "true" : "");
}

std::string SHRPinboardAddress(const std::string& origin, const std::string& user, const std::string& password,
    const std::string& pathAndQuery)
{
    const size_t authority = origin.find("://");
    if (authority == std::string::npos) return origin + pathAndQuery;
    // The whole name and password escaped, "/" included: "@", ":" or "#" in them would otherwise end the user-info.
    return origin.substr(0, authority + 3) + fnd::percentEscape(user) + ":" + fnd::percentEscape(password) + "@"
        + origin.substr(authority + 3) + pathAndQuery;
}

std::string SHRPinboardAddPathAndQuery(const SHRItem& item, bool shared)
{
    // The values are escaped here, and SHRPinboardAddress appends the result as it stands, so it
    // must not be escaped a second time.
    return "/v1/posts/add?url=" + SHRPercentEncodeURL(item.URL) + "&description=" + SHRPercentEncode(item.title)
        + "&tags=" + SHRPercentEncode(item.tags) + "&extended=" + SHRPercentEncode(item.text)
        + "&shared=" + (shared ? "yes" : "no");
}

std::string SHRReadItLaterAuthBody(const std::string& apiKey, const std::string& user, const std::string& password)
{
    return "apikey=" + SHRPercentEncode(apiKey) + "&username=" + SHRPercentEncode(user)
        + "&password=" + SHRPercentEncode(password);
}

std::string SHRReadItLaterSendBody(
    const std::string& apiKey, const std::string& user, const std::string& password, const SHRItem& item)
{
    // The JSON is made from the plain values and then escaped as one form value, so that a quote in a title
    // cannot end its JSON string.
    const std::string url = jsonString(itemURL(item));
    // Starting from the login body keeps the key, name and password fields the same in both
    // requests.
    std::string body = SHRReadItLaterAuthBody(apiKey, user, password);
    body += "&new="
        + fnd::percentEscape("{\"0\":{\"url\":" + url + ",\"title\":" + jsonString(item.title.value_or("")) + "}}");
    // The tags travel in a separate object that repeats the same url string as the "new" part.
    if (item.tags && !item.tags->empty())
        body += "&update_tags=" + fnd::percentEscape("{\"0\":{\"url\":" + url + ",\"tags\":" + jsonString(*item.tags) + "}}");
    return body;
}

std::string SHRTumblrFormBody(
    const std::string& email, const std::string& password, const std::optional<std::string>& appName, const SHRItem& item)
{
    std::string body = "email=" + SHRPercentEncode(email) + "&password=" + SHRPercentEncode(password);
    if (appName && !appName->empty()) body += "&generator=" + SHRPercentEncode(*appName);
    // Both switches are written out in either state, so an unset one is sent as "no" or "0".
    body += item.customBoolForSwitchKey("twitter") ? "&send-to-twitter=auto" : "&send-to-twitter=no";
    // Tags and slug are escaped like every other value: an "&private=0" in them stays text.
    if (item.tags && !item.tags->empty()) body += "&tags=" + SHRPercentEncode(item.tags);
    if (std::optional<std::string> slug = customText(item, "slug")) body += "&slug=" + SHRPercentEncode(slug);
    body += item.customBoolForSwitchKey("private") ? "&private=1" : "&private=0";
    // Only links and texts add a type and content; for another share type the body ends after the
    // private switch. Pictures are built by SHRTumblrPhotoBody.
    if (item.shareType == SHRShareTypeURL) {
        body += "&type=link&url=" + SHRPercentEncodeURL(item.URL);
        if (item.title && !item.title->empty()) body += "&name=" + SHRPercentEncode(item.title);
    } else if (item.shareType == SHRShareTypeText) {
        body += "&type=regular";
        if (item.title && !item.title->empty()) body += "&title=" + SHRPercentEncode(item.title);
        body += "&body=" + SHRPercentEncode(item.text);
    }
    return body;
}

fnd::Data SHRTumblrPhotoBody(const std::string& email, const std::string& password,
    const std::optional<std::string>& appName, const SHRItem& item, const fnd::Data& jpeg)
{
    // The leading line break belongs to the delimiter: it ends the value before it, so no field
    // has to add its own.
    const std::string separator = fnd::format("\r\n--%s\r\n", SHRTumblrBoundary);
    fnd::Data body;
    auto field = [&](const char* name, const std::string& value) {
        // The empty line ends the part's header, and the value follows without percent escaping,
        // since multipart values are not form-decoded.
        appendPart(body, separator + "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value);
    };
    field("email", email);
    field("password", password);
    field("type", "photo");
    if (appName && !appName->empty()) field("generator", *appName);
    if (item.tags && !item.tags->empty()) field("tags", *item.tags);
    if (std::optional<std::string> caption = customText(item, "caption")) field("caption", *caption);
    if (std::optional<std::string> slug = customText(item, "slug")) field("slug", *slug);
    field("private", item.customBoolForSwitchKey("private") ? "1" : "0");
    field("twitter", item.customBoolForSwitchKey("twitter") ? "auto" : "no");
    appendPart(body, separator + "Content-Disposition: form-data; name=\"data\"; filename=\"upload.jpg\"\r\n"
            + "Content-Transfer-Encoding: image/jpg\r\n\r\n");
    // The picture goes in byte for byte, with its length taken from the iterators, so zero bytes
    // inside it do not cut it short.
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    // The two dashes after the boundary mark the end of the whole body; without them the last part
    // would not be closed.
    appendPart(body, fnd::format("\r\n--%s--\r\n", SHRTumblrBoundary));
    return body;
}

std::string SHRTumblrPhotoContentType()
{
    // Uses the same constant as the body, because the receiver splits the parts by the boundary
    // named here.
    return fnd::format("multipart/form-data; boundary=%s", SHRTumblrBoundary);
}

} // namespace lumentra
