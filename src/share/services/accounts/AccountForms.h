#pragma once
// What the password-account services are sent: their addresses, form bodies and header fields, built from the
// item and the stored login. Every value from the user or the item is escaped as a whole (all but letters, digits
// and "-._~"), so that "&", "=", "@", ":" or "#" in it stay inside it; an origin is "scheme://host[:port]".
#include <optional>
#include <string>

#include "foundation/Value.h"
#include "foundation/net/URLRequest.h"
#include "share/core/SHRItem.h"
#include "share/services/accounts/SHRGoogleReaderSession.h"

namespace lumentra {

// Google Reader: the ClientLogin body, with the source "ShareCore-<app name>-0.2.1".
std::string SHRGoogleReaderLoginBody(const std::string& appName, const std::string& email, const std::string& password);
// The session's cookies ("Cookie": "name=value; …") and "Authorization": "GoogleLogin auth=<Auth>".
fnd::HTTPHeaderFields SHRGoogleReaderSignedHeaders(const SHRGoogleReaderSession& session);
// The share of a link with its note; `share` makes it public.
std::string SHRGoogleReaderShareBody(const std::string& token, const SHRItem& item, const std::string& appName,
    const std::string& appURL, bool share);

// Pinboard: the origin with the login as its user-info, then the path and query.
std::string SHRPinboardAddress(const std::string& origin, const std::string& user, const std::string& password,
    const std::string& pathAndQuery);
// "/v1/posts/add?url=…&description=…&tags=…&extended=…&shared=yes|no".
std::string SHRPinboardAddPathAndQuery(const SHRItem& item, bool shared);

// Read It Later: the login, and the send with its "new" part and, for an item with tags, its "update_tags" part:
// each a JSON object {"0": {…}} as one escaped value.
std::string SHRReadItLaterAuthBody(const std::string& apiKey, const std::string& user, const std::string& password);
std::string SHRReadItLaterSendBody(
    const std::string& apiKey, const std::string& user, const std::string& password, const SHRItem& item);

// Tumblr: a link or text post as a form; the switches and the slug come from the item's custom values.
std::string SHRTumblrFormBody(
    const std::string& email, const std::string& password, const std::optional<std::string>& appName, const SHRItem& item);
// A picture post: the multipart body under the fixed boundary, and its Content-Type.
inline constexpr const char* SHRTumblrBoundary = "0xKhTmLbOuNdArY";
fnd::Data SHRTumblrPhotoBody(const std::string& email, const std::string& password,
    const std::optional<std::string>& appName, const SHRItem& item, const fnd::Data& jpeg);
std::string SHRTumblrPhotoContentType();

} // namespace lumentra
