#pragma once
// A URL request signed with OAuth 1.0a: prepare() computes the signature over the request's method, URL and
// parameters and sets the Authorization header. Build the request whole (method, parameters, body) first; a
// request is prepared once, and changes after that are not signed.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/URL.h"
#include "foundation/net/URLRequest.h"
#include "share/oauth/OAConsumer.h"
#include "share/oauth/OASignatureProviding.h"
#include "share/oauth/OAToken.h"

namespace lumentra {

class OAMutableURLRequest : public fnd::URLRequest {
public:
    static constexpr double TimeoutInterval = 10;

    // No token signs with the consumer alone, no realm sends an empty one, no provider signs with HMAC-SHA1. The
    // nonce is a fresh UUID and the timestamp the current Unix time in whole seconds.
    OAMutableURLRequest(const fnd::URL& url, OAConsumer consumer, std::optional<OAToken> token,
        std::optional<std::string> realm, std::shared_ptr<const OASignatureProviding> signatureProvider);
    // The same with the nonce and timestamp given, for signatures that must come out the same every time.
    OAMutableURLRequest(const fnd::URL& url, OAConsumer consumer, std::optional<OAToken> token,
        std::optional<std::string> realm, std::shared_ptr<const OASignatureProviding> signatureProvider,
        std::string nonce, std::string timestamp);

    // An extra oauth_… parameter, signed and sent in the header. Both must be non-empty (anything else is a fault
    // of the caller and raises).
    void setOAuthParameterName(const std::string& name, const std::string& value);

    // Signs and sets the Authorization header; later calls leave both as they are.
    void prepare();

    // The text that is signed: method, escaped URL without query and the escaped, sorted parameter pairs.
    std::string signatureBaseString() const;

    const OAConsumer& consumer() const { return m_consumer; }
    const OAToken& token() const { return m_token; }
    const std::string& realm() const { return m_realm; }
    // Empty until prepare().
    const std::string& signature() const { return m_signature; }
    const std::shared_ptr<const OASignatureProviding>& signatureProvider() const { return m_signatureProvider; }
    const std::string& nonce() const { return m_nonce; }
    const std::string& timestamp() const { return m_timestamp; }
    // Sorted by name, which is the order the header lists them in.
    const std::map<std::string, std::string>& extraOAuthParameters() const { return m_extraOAuthParameters; }
    bool didPrepare() const { return m_didPrepare; }

private:
    OAConsumer m_consumer;
    OAToken m_token;
    std::string m_realm;
    std::string m_signature;
    std::shared_ptr<const OASignatureProviding> m_signatureProvider;
    std::string m_nonce;
    std::string m_timestamp;
    std::map<std::string, std::string> m_extraOAuthParameters;
    bool m_didPrepare = false;
};

} // namespace lumentra
