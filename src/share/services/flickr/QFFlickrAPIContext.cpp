/*
 * Builds the addresses and signatures that Flickr calls need, from the key, the secret and
 * whichever tokens have been set. The key-and-secret scheme runs from
 * signedArgumentComponentsFromArguments through signedQueryFromArguments to the login address; the
 * OAuth scheme runs from signedOAuthHTTPQueryArguments to oauthURLFromBaseURL. Both rely on the
 * arguments being a sorted map, since the order goes into the signature. Nothing is sent or stored
 * here, so tokens must be set before the signing that needs them.
 */
#include "share/services/flickr/QFFlickrAPIContext.h"

#include <cmath>
#include <optional>

#include "foundation/Clock.h"
#include "share/core/SHRConfiguration.h"
#include "share/services/flickr/QFFlickrHelpers.h"
#include "share/services/flickr/QFXMLMapper.h"

namespace lumentra {

namespace {

std::string endpoint(const char* role, const char* path)
{
    std::optional<std::string> origin = SHRServiceOrigin("Flickr", role);
    return origin ? *origin + path : std::string();
}

// Reads a field that may be text or a number: both "5" and 5 give "5". A missing field, another
// type or a value that is no dictionary gives an empty string.
std::string stringValue(const fnd::Value& dictionary, const char* key)
{
    const fnd::Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    if (!value) return {};
    if (value->isString()) return value->asString();
    if (value->isNumber()) return std::to_string(value->asInt());
    return {};
}

std::string oauthEscaped(std::string_view text)
{
    return urlEscapedString(text, kOAuthEscapedCharacters);
}

} // namespace

// The endpoints are read from the configuration once, here; a later change reaches this object
// through the setters alone.
QFFlickrAPIContext::QFFlickrAPIContext(std::string key, std::string sharedSecret)
    : m_key(std::move(key))
    , m_sharedSecret(std::move(sharedSecret))
    , m_RESTAPIEndpoint(endpoint("REST", "/services/rest/"))
    , m_photoSource("http://static.flickr.com/")
    , m_photoWebPageSource("http://www.flickr.com/photos/")
    , m_authEndpoint(endpoint("Auth", "/services/auth/"))
    , m_uploadEndpoint(endpoint("Upload", "/services/upload/"))
    , m_OAuthOrigin(SHRServiceOrigin("Flickr", "Auth").value_or(""))
{
}

void QFFlickrAPIContext::setPhotoSource(std::string url)
{
    if (url.starts_with("http://")) m_photoSource = std::move(url);
}

void QFFlickrAPIContext::setPhotoWebPageSource(std::string url)
{
    if (url.starts_with("http://")) m_photoWebPageSource = std::move(url);
}

std::string QFFlickrAPIContext::loginURLFromFrobDictionary(
    const fnd::Value* frobDictionary, const std::string& permission) const
{
    if (m_authEndpoint.empty()) return {};
    QFFlickrArguments arguments { { "perms", permission } };
    // The frob is optional: without one, or with an empty one, the address is still built and
    // signed for the permission alone.
    if (frobDictionary && frobDictionary->isDictionary()) {
        const fnd::Value* frob = frobDictionary->find("frob");
        if (frob && !textContent(*frob).empty()) arguments["frob"] = textContent(*frob);
    }
    return m_authEndpoint + "?" + signedQueryFromArguments(arguments);
}

std::string QFFlickrAPIContext::userAuthorizationURLWithRequestToken(
    const std::string& token, const std::string& permission) const
{
    if (m_OAuthOrigin.empty()) return {};
    std::string url = m_OAuthOrigin + "/services/oauth/authorize?oauth_token=" + token;
    if (!permission.empty()) url += "&perms=" + permission;
    return url;
}

std::string QFFlickrAPIContext::photoSourceURLFromDictionary(const fnd::Value& photo, const std::string& size) const
{
    std::string url = "http://";
    const std::string farm = stringValue(photo, "farm");
    if (!farm.empty()) url += "farm" + farm + ".";
    url += m_photoSource.size() > 7 ? m_photoSource.substr(7) : std::string();
    url += stringValue(photo, "server") + "/" + stringValue(photo, "id") + "_" + stringValue(photo, "secret");
    url += size.empty() ? ".jpg" : "_" + size + ".jpg";
    return url;
}

std::string QFFlickrAPIContext::photoWebPageURLFromDictionary(const fnd::Value& photo) const
{
    return m_photoWebPageSource + stringValue(photo, "owner") + "/" + stringValue(photo, "id");
}

// The text to hash is the secret followed by each key and value in key order. With secret "S", key
// "K" and the argument method=m, and no token, it is "Sapi_keyKmethodm".
QFFlickrComponents QFFlickrAPIContext::signedArgumentComponentsFromArguments(
    const QFFlickrArguments& arguments, bool escape) const
{
    QFFlickrArguments signedArguments = arguments;
    if (!m_key.empty()) signedArguments["api_key"] = m_key;
    if (!m_authToken.empty()) signedArguments["auth_token"] = m_authToken;
    std::string signature = m_sharedSecret;
    QFFlickrComponents components;
    for (const auto& [key, value] : signedArguments) {
        // The signature takes the raw value even when the component is escaped, because it covers
        // the arguments as they read after unescaping.
        signature += key;
        signature += value;
        components.emplace_back(key, escape ? escapedArgumentString(value) : value);
    }
    // Added after the loop, since the signature cannot cover itself.
    components.emplace_back("api_sig", md5HexString(signature));
    return components;
}

std::string QFFlickrAPIContext::signedQueryFromArguments(const QFFlickrArguments& arguments) const
{
    std::string query;
    for (const auto& [key, value] : signedArgumentComponentsFromArguments(arguments, true)) {
        if (!query.empty()) query += '&';
        query += key + "=" + value;
    }
    return query;
}

// Returns the arguments with the OAuth fields and the signature, values still unescaped, so the
// caller escapes them for the form it sends. `baseURL` and `method` are part of the signed text
// and must be the ones the request really uses.
QFFlickrArguments QFFlickrAPIContext::signedOAuthHTTPQueryArguments(
    const QFFlickrArguments& arguments, const std::string& baseURL, const std::string& method) const
{
    QFFlickrArguments signedArguments = arguments;
    signedArguments["oauth_nonce"] = uuidString().substr(0, 8);
    signedArguments["oauth_timestamp"]
        = std::to_string(static_cast<unsigned long>(std::floor(fnd::Clock::wallSecondsSince1970())));
    signedArguments["oauth_version"] = "1.0";
    signedArguments["oauth_signature_method"] = "HMAC-SHA1";
    signedArguments["oauth_consumer_key"] = m_key;
    // A token among the arguments wins over the stored one; the access token exchange passes its
    // request token that way.
    if (!signedArguments.contains("oauth_token") && !m_oauthToken.empty())
        signedArguments["oauth_token"] = m_oauthToken;

    // The "&" stays even while there is no token secret, as for the first token request, where the
    // key is the shared secret and "&".
    const std::string signingKey = m_sharedSecret + "&" + m_oauthTokenSecret;
    std::string parameters;
    for (const auto& [key, value] : signedArguments) {
        if (!parameters.empty()) parameters += '&';
        parameters += key + "=" + oauthEscaped(value);
    }
    // The parameters are escaped again as a whole, so their values are escaped twice in the signed
    // text, as OAuth 1.0 asks.
    const std::string baseText = method + "&" + oauthEscaped(baseURL) + "&" + oauthEscaped(parameters);
    signedArguments["oauth_signature"] = hmacSha1Base64(signingKey, baseText);
    return signedArguments;
}

std::string QFFlickrAPIContext::oauthURLFromBaseURL(
    const std::string& baseURL, const std::string& method, const QFFlickrArguments& arguments) const
{
    // The "?" is added unconditionally, so `baseURL` must not bring a query of its own.
    std::string url = baseURL + "?";
    bool first = true;
    for (const auto& [key, value] : signedOAuthHTTPQueryArguments(arguments, baseURL, method)) {
        if (!first) url += '&';
        first = false;
        url += key + "=" + oauthEscaped(value);
    }
    return url;
}

} // namespace lumentra
