#pragma once
// The application's Flickr key and shared secret, the user's tokens, and the service's URLs and signatures: the
// key-and-secret scheme (an MD5 "api_sig" over the sorted arguments, with the web login's "auth_token") and
// OAuth 1.0a with HMAC-SHA1.
//
// The REST, upload and login endpoints carry the token and its signature, so they stand on configured origins
// only (SHRServiceOrigin: "Flickr" with "REST", "Upload" and "Auth"; the OAuth paths are on the login origin).
// Without one the endpoint is empty and whatever needs it is refused. The photo hosts stay "http": the addresses
// built on them carry no token.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Value.h"

namespace lumentra {

using QFFlickrArguments = std::map<std::string, std::string>;
using QFFlickrComponents = std::vector<std::pair<std::string, std::string>>;

class QFFlickrAPIContext {
public:
    QFFlickrAPIContext(std::string key, std::string sharedSecret);

    const std::string& key() const { return m_key; }
    const std::string& sharedSecret() const { return m_sharedSecret; }
    const std::string& authToken() const { return m_authToken; }
    void setAuthToken(std::string token) { m_authToken = std::move(token); }
    const std::string& RESTAPIEndpoint() const { return m_RESTAPIEndpoint; }
    void setRESTAPIEndpoint(std::string url) { m_RESTAPIEndpoint = std::move(url); }
    const std::string& photoSource() const { return m_photoSource; }
    // Only an "http://" address is taken.
    void setPhotoSource(std::string url);
    const std::string& photoWebPageSource() const { return m_photoWebPageSource; }
    void setPhotoWebPageSource(std::string url);
    const std::string& authEndpoint() const { return m_authEndpoint; }
    void setAuthEndpoint(std::string url) { m_authEndpoint = std::move(url); }
    const std::string& uploadEndpoint() const { return m_uploadEndpoint; }
    void setUploadEndpoint(std::string url) { m_uploadEndpoint = std::move(url); }
    // The origin of the OAuth paths; empty when not configured.
    const std::string& OAuthOrigin() const { return m_OAuthOrigin; }
    void setOAuthOrigin(std::string origin) { m_OAuthOrigin = std::move(origin); }
    const std::string& OAuthToken() const { return m_oauthToken; }
    void setOAuthToken(std::string token) { m_oauthToken = std::move(token); }
    const std::string& OAuthTokenSecret() const { return m_oauthTokenSecret; }
    void setOAuthTokenSecret(std::string secret) { m_oauthTokenSecret = std::move(secret); }

    // The web login's URL for the frob of `frobDictionary` (the reply's "frob" element, or null); empty without
    // a login endpoint.
    std::string loginURLFromFrobDictionary(const fnd::Value* frobDictionary, const std::string& permission) const;
    std::string userAuthorizationURLWithRequestToken(const std::string& token, const std::string& permission) const;
    std::string photoSourceURLFromDictionary(const fnd::Value& photo, const std::string& size) const;
    std::string photoWebPageURLFromDictionary(const fnd::Value& photo) const;

    // The signing, for the API request.
    // The arguments with "api_key" and "auth_token" added and "api_sig" last, values escaped when asked for.
    QFFlickrComponents signedArgumentComponentsFromArguments(const QFFlickrArguments& arguments, bool escape) const;
    std::string signedQueryFromArguments(const QFFlickrArguments& arguments) const;
    QFFlickrArguments signedOAuthHTTPQueryArguments(
        const QFFlickrArguments& arguments, const std::string& baseURL, const std::string& method) const;
    std::string oauthURLFromBaseURL(
        const std::string& baseURL, const std::string& method, const QFFlickrArguments& arguments) const;

private:
    std::string m_key;
    std::string m_sharedSecret;
    std::string m_authToken;
    std::string m_RESTAPIEndpoint;
    std::string m_photoSource;
    std::string m_photoWebPageSource;
    std::string m_authEndpoint;
    std::string m_uploadEndpoint;
    std::string m_OAuthOrigin;
    std::string m_oauthToken;
    std::string m_oauthTokenSecret;
};

} // namespace lumentra
