/*
 * Reads a token out of a service's reply and keeps tokens in the user defaults. Parsing leaves
 * absent fields empty and does not judge the result, so callers check completeness and length
 * themselves. The defaults hold key and secret only, so a token read back has an empty session
 * handle.
 */
#include "share/oauth/OAToken.h"

#include "foundation/UserDefaults.h"
#include "share/oauth/OARequestParameter.h"

namespace lumentra {

namespace {

// The prefix comes before the provider, the reverse of the parameter order: provider "P" with
// prefix "X" gives "OAUTH_X_P_KEY".
std::string defaultsKey(const std::string& provider, const std::string& prefix, const char* what)
{
    return "OAUTH_" + prefix + "_" + provider + "_" + what;
}

} // namespace

OAToken OAToken::fromHTTPResponseBody(std::string_view body)
{
    OAToken token;
    // When a name occurs twice, the later value wins.
    for (const OARequestParameter& parameter : OAParametersFromEncodedText(body)) {
        if (parameter.name == "oauth_token")
            token.key = parameter.value;
        else if (parameter.name == "oauth_token_secret")
            token.secret = parameter.value;
        else if (parameter.name == "oauth_session_handle")
            token.sessionHandle = parameter.value;
    }
    return token;
}

bool OAToken::isWithinMaximumLength() const
{
    // size() counts the bytes of the decoded text, and exactly kMaximumLength still passes.
    return key.size() <= kMaximumLength && secret.size() <= kMaximumLength && sessionHandle.size() <= kMaximumLength;
}

std::optional<OAToken> OAToken::fromUserDefaults(const std::string& provider, const std::string& prefix)
{
    const fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    auto key = defaults.stringForKey(defaultsKey(provider, prefix, "KEY"));
    auto secret = defaults.stringForKey(defaultsKey(provider, prefix, "SECRET"));
    if (!key || !secret) return std::nullopt;
    return OAToken(std::move(*key), std::move(*secret));
}

void OAToken::storeInUserDefaults(const std::string& provider, const std::string& prefix) const
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(key), defaultsKey(provider, prefix, "KEY"));
    defaults.setObject(fnd::Value(secret), defaultsKey(provider, prefix, "SECRET"));
    defaults.synchronize();
}

} // namespace lumentra
