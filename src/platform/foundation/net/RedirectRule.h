#pragma once
// Where a redirect may take a request, for every HTTP transfer (TransferLoop.h follows redirects by hand under it). A
// redirect never leads from https to http. One that leads to another origin (scheme, host or port) than the request's
// own goes there without the credentials the request set (its authorization fields, the OAuth Echo fields and its
// Cookie field); a 307 or 308 would send the request's body there as well, so that one is refused, and whoever sent the
// body keeps it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumentra::fnd::detail {

enum class RedirectVerdict : uint8_t {
    Follow, // to the request's own origin
    FollowWithoutCredentials, // to another origin
    RefuseInsecure, // https to http
    RefuseBodyElsewhere, // a 307 or 308 with a body, to another origin
};

// `original` is the request's first URL, `from` the one that answered with the redirect, `to` where it leads.
RedirectVerdict redirectVerdict(
    const std::string& original, const std::string& from, const std::string& to, long status, bool sendsBody);

// A Location resolved against the URL it came from; nothing when it cannot be.
std::optional<std::string> resolvedLocation(const std::string& base, const std::string& location);

// A field that carries the request's credentials and stays behind on a redirect to another origin.
bool isCredentialField(std::string_view name);

// What a refused redirect's error says.
const char* redirectRefusalDescription(RedirectVerdict verdict);

} // namespace lumentra::fnd::detail
