/*
 * Sorts the service's replies into kinds and builds the addresses and the upload body, holding no
 * state between calls. Both reply functions parse the bytes, look for an error first and mark the
 * reply Answered only when the expected fields are there. The extracting functions then read
 * single values from an Answered reply and give nothing for another kind. Values are
 * percent-escaped as they enter a query, while the origins are joined in as given.
 */
#include "share/services/vkontakte/SHRVkontakteReply.h"

#include <cmath>
#include <cstdio>

#include "util/json/jsoncodec/JSONDecoder.h"

namespace lumentra {

namespace {

fnd::Value parsedObject(const std::optional<fnd::Data>& bytes)
{
    // Missing, empty and unreadable bytes, and JSON that is no object, all give a null value. The
    // callers test for it and leave the reply's kind at its default, Broken.
    if (!bytes || bytes->empty()) return {};
    std::optional<fnd::Value> parsed = JSONDecoder().parseJSONData(*bytes);
    if (!parsed || !parsed->isDictionary()) return {};
    return *parsed;
}

// A string, or a whole number written as one ("server" and the ids come as numbers); nothing for anything else
// or an empty string.
std::optional<std::string> scalarText(const fnd::Value* value)
{
    if (!value) return std::nullopt;
    if (value->isString()) return value->asString().empty() ? std::nullopt : std::optional(value->asString());
    // Booleans are turned away by name, so that a true does not come out as an id.
    if (value->isNumber() && !value->isBool()) {
        if (value->isIntegerNumber()) return std::to_string(value->asInt());
        const double number = value->asDouble();
        // Below 9e15 a double still holds each whole number exactly (the limit is 2^53, about
        // 9.007e15), so the digits written are those of the value. 123456789.0 gives "123456789"
        // and 12.5 gives nothing. At most 16 digits and a sign fit the buffer with room to spare.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9e15) {
            char text[32];
            std::snprintf(text, sizeof text, "%.0f", number);
            return std::string(text);
        }
    }
    return std::nullopt;
}

// The service's error, when the reply carries one with its message.
bool readError(const fnd::Value& json, SHRVkontakteReply& reply)
{
    const fnd::Value* error = json.find("error");
    if (!error || !error->isDictionary()) return false;
    std::optional<std::string> message = scalarText(error->find("error_msg"));
    // An error without a readable message does not count as one here. The caller goes on to look
    // for its own fields, and without them the reply stays Broken.
    if (!message) return false;
    reply.errorMessage = *message;
    reply.kind = SHRVkontakteReply::Kind::ServiceError;
    if (*message == "Captcha needed") {
        std::optional<std::string> sid = scalarText(error->find("captcha_sid"));
        std::optional<std::string> image = scalarText(error->find("captcha_img"));
        // A demand without its session id or picture could be neither shown nor answered, so it
        // stays a ServiceError with "Captcha needed" as its message.
        if (sid && image) {
            reply.kind = SHRVkontakteReply::Kind::CaptchaNeeded;
            reply.captchaSid = *sid;
            reply.captchaImage = *image;
        }
    }
    return true;
}

} // namespace

SHRVkontakteReply SHRVkontakteMethodReply(const std::optional<fnd::Data>& bytes)
{
    SHRVkontakteReply reply;
    reply.json = parsedObject(bytes);
    // The error is looked for before "response", so a reply that carries both counts as failed.
    if (reply.json.isNull() || readError(reply.json, reply)) return reply;
    if (reply.json.contains("response")) reply.kind = SHRVkontakteReply::Kind::Answered;
    return reply;
}

SHRVkontakteReply SHRVkontakteUploadReply(const std::optional<fnd::Data>& bytes)
{
    SHRVkontakteReply reply;
    reply.json = parsedObject(bytes);
    if (reply.json.isNull() || readError(reply.json, reply)) return reply;
    // The extractor refuses any kind but Answered, so it is tried on a copy marked that way. Using
    // it for the test as well keeps one rule for what a complete upload reply is, on which the
    // posting chain relies when it takes the photo without a check.
    if (SHRVkontakteUploadedPhotoFrom(SHRVkontakteReply { SHRVkontakteReply::Kind::Answered, reply.json }))
        reply.kind = SHRVkontakteReply::Kind::Answered;
    return reply;
}

std::optional<std::string> SHRVkontakteUploadURL(const SHRVkontakteReply& reply)
{
    if (reply.kind != SHRVkontakteReply::Kind::Answered) return std::nullopt;
    const fnd::Value* response = reply.json.find("response");
    if (!response || !response->isDictionary()) return std::nullopt;
    std::optional<std::string> url = scalarText(response->find("upload_url"));
    if (!url || (url->rfind("https://", 0) != 0 && url->rfind("http://", 0) != 0)) return std::nullopt;
    return url;
}

std::optional<SHRVkontakteUploadedPhoto> SHRVkontakteUploadedPhotoFrom(const SHRVkontakteReply& reply)
{
    if (reply.kind != SHRVkontakteReply::Kind::Answered) return std::nullopt;
    std::optional<std::string> server = scalarText(reply.json.find("server"));
    std::optional<std::string> photo = scalarText(reply.json.find("photo"));
    std::optional<std::string> hash = scalarText(reply.json.find("hash"));
    // An upload that took no picture answers "photo" as an empty list written as text.
    if (!server || !photo || !hash || *photo == "[]") return std::nullopt;
    return SHRVkontakteUploadedPhoto { *server, *photo, *hash };
}

std::optional<std::string> SHRVkontakteSavedPhotoId(const SHRVkontakteReply& reply)
{
    if (reply.kind != SHRVkontakteReply::Kind::Answered) return std::nullopt;
    const fnd::Value* response = reply.json.find("response");
    // The empty list has to be turned away before the last element is taken, as count() - 1 would
    // then name none.
    if (!response || !response->isArray() || response->count() == 0) return std::nullopt;
    const fnd::Value& last = response->at(response->count() - 1);
    if (!last.isDictionary()) return std::nullopt;
    return scalarText(last.find("id"));
}

std::optional<std::string> SHRVkontakteStringBetween(
    const std::string& start, const std::string& end, const std::string& text)
{
    const size_t found = text.find(start);
    if (found == std::string::npos) return std::nullopt;
    const size_t from = found + start.size();
    // Without an `end` find() gives npos, which min() turns into the end of the text. With "&a="
    // and "&", the text "&a=1&b=2" has from 3 and to 4 and gives "1", while "&a=&b=2" has both at
    // 3 and gives nothing.
    const size_t to = std::min(text.find(end, from), text.size());
    if (to == from) return std::nullopt;
    return text.substr(from, to - from);
}

SHRVkontakteLogin SHRVkontakteLoginFromRedirect(const std::string& url)
{
    // Read from the fragment when there is one, so that a query parameter of the same name cannot stand in.
    const size_t hash = url.find('#');
    // The added "&" gives the first parameter the same form as the others, so a search with "&" in
    // front finds it but does not match the tail of a longer name. "#access_token=T&user_id=5"
    // becomes "&access_token=T&user_id=5" and gives "T" and "5". The values are handed out as they
    // stand, without undoing percent escapes.
    const std::string fragment = "&" + (hash == std::string::npos ? url : url.substr(hash + 1));
    SHRVkontakteLogin login;
    login.accessToken = SHRVkontakteStringBetween("&access_token=", "&", fragment);
    // The last "user_id", as the service puts the owner's last.
    const size_t last = fragment.rfind("&user_id=");
    // Cutting the text at the last match makes the forward search find that one:
    // "&user_id=1&user_id=2" gives "2".
    if (last != std::string::npos) login.userId = SHRVkontakteStringBetween("&user_id=", "&", fragment.substr(last));
    return login;
}

// Works byte by byte, so a character of several UTF-8 bytes gets an escape for each: "é" becomes
// "%C3%A9", and a space "%20". The bytes are read as unsigned because a negative char would make
// the shifted index fall outside the digit table.
std::string SHRVkontakteURLEncodedString(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.' || c == '~') {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        }
    }
    return escaped;
}

namespace {

// Has no "&" in front: it must come first after the "?", and the callers append their own
// parameters behind it.
std::string ownerAndToken(const std::string& ownerId, const std::string& accessToken)
{
    return "owner_id=" + SHRVkontakteURLEncodedString(ownerId)
        + "&access_token=" + SHRVkontakteURLEncodedString(accessToken);
}

} // namespace

std::string SHRVkontakteWallPostURL(const std::string& origin, const std::string& ownerId,
    const std::string& accessToken, const std::string& message, const std::optional<std::string>& attachment)
{
    std::string url = origin + "/method/wall.post?" + ownerAndToken(ownerId, accessToken)
        + "&message=" + SHRVkontakteURLEncodedString(message);
    // The parameter is left out altogether without an attachment, whereas "message" is sent even
    // when empty.
    if (attachment) url += "&attachment=" + SHRVkontakteURLEncodedString(*attachment);
    return url;
}

std::string SHRVkontakteUploadServerURL(
    const std::string& origin, const std::string& ownerId, const std::string& accessToken)
{
    return origin + "/method/photos.getWallUploadServer?" + ownerAndToken(ownerId, accessToken);
}

std::string SHRVkontakteSaveWallPhotoURL(const std::string& origin, const std::string& ownerId,
    const std::string& accessToken, const SHRVkontakteUploadedPhoto& photo)
{
    // The three values go back just as the upload gave them. Escaping keeps quotes, brackets or
    // "&" inside them from breaking up the query.
    return origin + "/method/photos.saveWallPhoto?" + ownerAndToken(ownerId, accessToken)
        + "&server=" + SHRVkontakteURLEncodedString(photo.server)
        + "&photo=" + SHRVkontakteURLEncodedString(photo.photo) + "&hash=" + SHRVkontakteURLEncodedString(photo.hash);
}

std::string SHRVkontakteWithCaptcha(const std::string& url, const std::string& sid, const std::string& answer)
{
    // Starts with "&", so the address must already have a query, as the method addresses do
    // through their owner and token.
    return url + "&captcha_sid=" + SHRVkontakteURLEncodedString(sid)
        + "&captcha_key=" + SHRVkontakteURLEncodedString(answer);
}

std::string SHRVkontakteRedirectURL(const std::string& loginOrigin)
{
    return loginOrigin + "/blank.html";
}

std::string SHRVkontakteAuthorizeURL(const std::string& loginOrigin, const std::string& appId)
{
    // With the response type "token" the login ends in the redirect itself: the token comes in its
    // fragment, where SHRVkontakteLoginFromRedirect() looks for it, and no code has to be
    // exchanged.
    return loginOrigin + "/oauth/authorize?client_id=" + SHRVkontakteURLEncodedString(appId)
        + "&scope=wall,photos&redirect_uri=" + SHRVkontakteRedirectURL(loginOrigin)
        + "&display=touch&response_type=token";
}

std::string SHRVkontakteUploadContentType(const std::string& boundary)
{
    return "multipart/form-data;  boundary=" + boundary;
}

fnd::Data SHRVkontakteUploadBody(const std::string& boundary, const fnd::Data& jpeg)
{
    // The doubled line break at the end closes the part's header lines; whatever follows it is the
    // picture.
    const std::string head = "--" + boundary + "\r\n"
        + "Content-Disposition: form-data; name=\"photo\"; filename=\"photo.jpg\"\r\n"
        + "Content-Type: image/jpg\r\n\r\n";
    // The line break in front belongs to the boundary and not to the picture, so the JPEG's bytes
    // arrive unchanged.
    const std::string tail = "\r\n--" + boundary + "\r\n";
    fnd::Data body(head.begin(), head.end());
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

} // namespace lumentra
