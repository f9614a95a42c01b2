/*
 * Decides by comparing parsed origins whether a redirect may be followed and what it must leave
 * behind. A caller turns the Location into a full address with resolvedLocation, gives that to
 * redirectVerdict as the target, and acts on the verdict: it drops the fields isCredentialField
 * names or fails with the text of redirectRefusalDescription. curl's URL parser reads the
 * addresses, and no state is kept between calls.
 */
#include "foundation/net/RedirectRule.h"

#include <cstdint>
#include <memory>
#include <optional>

#include <curl/curl.h>

#include "foundation/Text.h"
#include "foundation/net/URLRequest.h"

namespace lumentra::fnd::detail {

namespace {

// originOf lower-cases scheme and host and fills in a missing port, so an https address without a
// port equals the same one with port 443.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string part(CURLU* url, CURLUPart which, unsigned flags)
{
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || !text) return "";
    // The text is curl's allocation: copied first, then given back with curl_free.
    std::string out = text;
    curl_free(text);
    return out;
}

// Nothing parses to an origin of its own: two addresses that do not parse never count as one origin.
std::optional<Origin> originOf(const std::string& address)
{
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    Origin origin { toLower(part(url.get(), CURLUPART_SCHEME, 0)), toLower(part(url.get(), CURLUPART_HOST, 0)),
        part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT) };
    return origin;
}

} // namespace

std::optional<std::string> resolvedLocation(const std::string& base, const std::string& location)
{
    // Setting a second URL on a handle that already holds one resolves it against the first: "c"
    // on a base path of "/a/b" gives "/a/c", while a full address replaces the base.
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE) != CURLUE_OK)
        return std::nullopt;
    char* resolved = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) return std::nullopt;
    std::string out = resolved;
    curl_free(resolved);
    return out;
}

RedirectVerdict redirectVerdict(
    const std::string& original, const std::string& from, const std::string& to, long status, bool sendsBody)
{
    const std::optional<Origin> source = originOf(from);
    const std::optional<Origin> target = originOf(to);
    // Judged from the last hop, so a chain from http to https and back to http is refused at its
    // second step. A target that does not parse is refused with the same verdict.
    if (!target || (source && source->scheme == "https" && target->scheme != "https"))
        return RedirectVerdict::RefuseInsecure;
    const std::optional<Origin> own = originOf(original);
    // Compared with the first URL, not the last hop: a chain that leaves the request's origin and
    // returns to it ends as Follow.
    if (own && *own == *target) return RedirectVerdict::Follow;
    if ((status == 307 || status == 308) && sendsBody) return RedirectVerdict::RefuseBodyElsewhere;
    return RedirectVerdict::FollowWithoutCredentials;
}

bool isCredentialField(std::string_view name)
{
    for (std::string_view field : { "Authorization", "Proxy-Authorization", "Cookie",
             "X-Verify-Credentials-Authorization", "X-Auth-Service-Provider" })
        if (equalFieldNames(name, field)) return true;
    return false;
}

const char* redirectRefusalDescription(RedirectVerdict verdict)
{
    switch (verdict) {
    case RedirectVerdict::RefuseInsecure:
        return "A redirect from a secure address to an insecure one was not followed.";
    case RedirectVerdict::RefuseBodyElsewhere:
        return "A redirect that would send the request's content to another server was not followed.";
    default:
        return "";
    }
}

} // namespace lumentra::fnd::detail
