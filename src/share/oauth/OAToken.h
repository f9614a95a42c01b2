#pragma once
// A request or access token of an OAuth 1.0a service: key, secret and the session handle that some services give
// for refreshing it. A new token has all three empty.
#include <optional>
#include <string>
#include <string_view>

namespace lumentra {

class OAToken {
public:
    OAToken() = default;
    OAToken(std::string key, std::string secret)
        : key(std::move(key))
        , secret(std::move(secret))
    {
    }

    // The token of a reply body "oauth_token=…&oauth_token_secret=…[&oauth_session_handle=…]" (escapes replaced,
    // other names ignored). A piece without "=" is skipped.
    static OAToken fromHTTPResponseBody(std::string_view body);

    // The token kept in the user defaults under "OAUTH_<prefix>_<provider>_KEY" and "…_SECRET"; nothing unless both
    // are there.
    static std::optional<OAToken> fromUserDefaults(const std::string& provider, const std::string& prefix);
    // Writes those two defaults and saves the defaults at once.
    void storeInUserDefaults(const std::string& provider, const std::string& prefix) const;

    // The longest key, secret or session handle kept. Services hand out tokens of a few dozen characters; a longer
    // one would be stored, rewritten with every change of the settings and signed into every request.
    static constexpr size_t kMaximumLength = 4096;
    // Whether each of the three is within kMaximumLength.
    bool isWithinMaximumLength() const;

    std::string key;
    std::string secret;
    std::string sessionHandle;
};

} // namespace lumentra
