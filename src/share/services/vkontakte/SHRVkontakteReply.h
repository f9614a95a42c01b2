#pragma once
// What the VKontakte sharer reads from and writes to the service, without the network: the replies of its method
// calls, the login's redirect address, the escaping of query values, the method addresses and the picture upload's
// body. A reply counts only when it holds what its call should answer: anything else is a failed call, never a
// success.
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace lumentra {

struct SHRVkontakteReply {
    enum class Kind {
        // The call's JSON: "response" for the methods, the upload's fields for the upload.
        Answered,
        // The service's "error" with its "error_msg".
        ServiceError,
        // The service asks for a captcha: "error_msg" "Captcha needed" with the picture and the session id.
        CaptchaNeeded,
        // No reply, or one that is no JSON object.
        Broken,
    };
    Kind kind = Kind::Broken;
    fnd::Value json;
    std::string errorMessage;
    std::string captchaImage;
    std::string captchaSid;
};

// A method call's reply: answered only with a "response".
SHRVkontakteReply SHRVkontakteMethodReply(const std::optional<fnd::Data>& bytes);
// The upload's reply: answered only with "server", "photo" and "hash".
SHRVkontakteReply SHRVkontakteUploadReply(const std::optional<fnd::Data>& bytes);

// The upload server's address from "photos.getWallUploadServer"'s reply; nothing when it names none.
std::optional<std::string> SHRVkontakteUploadURL(const SHRVkontakteReply& reply);
struct SHRVkontakteUploadedPhoto {
    std::string server;
    std::string photo;
    std::string hash;
};
std::optional<SHRVkontakteUploadedPhoto> SHRVkontakteUploadedPhotoFrom(const SHRVkontakteReply& reply);
// The saved picture's id: the last element's "id" of "photos.saveWallPhoto"'s "response".
std::optional<std::string> SHRVkontakteSavedPhotoId(const SHRVkontakteReply& reply);

// The characters between `start` and the next `end` (or the end of `text`); nothing without `start` or when none.
std::optional<std::string> SHRVkontakteStringBetween(
    const std::string& start, const std::string& end, const std::string& text);

// The login the service's redirect carries: "access_token" and "user_id", each up to the next "&".
struct SHRVkontakteLogin {
    std::optional<std::string> accessToken;
    std::optional<std::string> userId;
};
SHRVkontakteLogin SHRVkontakteLoginFromRedirect(const std::string& url);

// UTF-8 percent-escaped, every character but A-Z, a-z, 0-9 and "-_.~" escaped.
std::string SHRVkontakteURLEncodedString(const std::string& text);

// The method addresses on the method origin (every value escaped here).
std::string SHRVkontakteWallPostURL(const std::string& origin, const std::string& ownerId,
    const std::string& accessToken, const std::string& message, const std::optional<std::string>& attachment);
std::string SHRVkontakteUploadServerURL(
    const std::string& origin, const std::string& ownerId, const std::string& accessToken);
std::string SHRVkontakteSaveWallPhotoURL(const std::string& origin, const std::string& ownerId,
    const std::string& accessToken, const SHRVkontakteUploadedPhoto& photo);
// A call's address with the captcha's answer appended.
std::string SHRVkontakteWithCaptcha(const std::string& url, const std::string& sid, const std::string& answer);

// The authorization page on the login origin, redirecting to its "/blank.html".
std::string SHRVkontakteAuthorizeURL(const std::string& loginOrigin, const std::string& appId);
std::string SHRVkontakteRedirectURL(const std::string& loginOrigin);

// The upload's "Content-Type" and body: one part "photo", file "photo.jpg", image/jpg, ended by the boundary line.
std::string SHRVkontakteUploadContentType(const std::string& boundary);
fnd::Data SHRVkontakteUploadBody(const std::string& boundary, const fnd::Data& jpeg);

} // namespace lumentra
