/*
 * Builds requests signed with OAuth 1.0a. The constructors fix consumer, token, nonce and
 * timestamp; prepare() then has the signature provider sign signatureBaseString() and puts the
 * same values into the Authorization header. The base string reads the method, URL, body and
 * Content-Type at the moment of the call, so these must be final by then.
 */
#include "share/oauth/OAMutableURLRequest.h"

#include <algorithm>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "foundation/UUID.h"
#include "share/oauth/OAHMAC_SHA1SignatureProvider.h"
#include "share/oauth/OARequestParameter.h"
#include "share/oauth/OAURLEncoding.h"

namespace lumentra {

namespace {

std::string unixTimeNow()
{
    return std::to_string(static_cast<long long>(fnd::Date::now().timeIntervalSince1970()));
}

std::string pair(const std::string& name, const std::string& value)
{
    return OARequestParameter(name, value).URLEncodedNameValuePair();
}

std::string headerItem(const std::string& name, const std::string& value)
{
    return name + "=\"" + value + "\"";
}

} // namespace

OAMutableURLRequest::OAMutableURLRequest(const fnd::URL& url, OAConsumer consumer, std::optional<OAToken> token,
    std::optional<std::string> realm, std::shared_ptr<const OASignatureProviding> signatureProvider)
    : OAMutableURLRequest(url, std::move(consumer), std::move(token), std::move(realm), std::move(signatureProvider),
        fnd::UUID::random().uuidString(), unixTimeNow())
{
}

// A missing token or realm becomes empty strings here, so later code tests m_token.key.empty()
// instead of an optional, and a token with an empty key counts as none.
OAMutableURLRequest::OAMutableURLRequest(const fnd::URL& url, OAConsumer consumer, std::optional<OAToken> token,
    std::optional<std::string> realm, std::shared_ptr<const OASignatureProviding> signatureProvider, std::string nonce,
    std::string timestamp)
    : fnd::URLRequest(url.absoluteString(), fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, TimeoutInterval)
    , m_consumer(std::move(consumer))
    , m_token(token ? std::move(*token) : OAToken())
    , m_realm(realm ? std::move(*realm) : std::string())
    , m_signatureProvider(
          signatureProvider ? std::move(signatureProvider) : std::make_shared<OAHMAC_SHA1SignatureProvider>())
    , m_nonce(std::move(nonce))
    , m_timestamp(std::move(timestamp))
{
}

void OAMutableURLRequest::setOAuthParameterName(const std::string& name, const std::string& value)
{
    if (name.empty() || value.empty())
        throw fnd::Exception("NSInvalidArgumentException", "An OAuth parameter needs a name and a value");
    // A repeated name replaces the earlier value, so each extra name is signed and sent once.
    m_extraOAuthParameters[name] = value;
}

std::string OAMutableURLRequest::signatureBaseString() const
{
    // These must match what prepare() puts in the header, or the service computes another
    // signature. Only realm and oauth_signature are sent there without being signed.
    std::vector<std::string> pairs = {
        pair("oauth_consumer_key", m_consumer.key),
        pair("oauth_signature_method", m_signatureProvider->name()),
        pair("oauth_timestamp", m_timestamp),
        pair("oauth_nonce", m_nonce),
        pair("oauth_version", "1.0"),
    };
    if (!m_token.key.empty()) pairs.push_back(pair("oauth_token", m_token.key));
    for (const auto& [name, value] : m_extraOAuthParameters) pairs.push_back(pair(name, value));
    // A multipart body is no list of parameters: services sign only the OAuth ones then.
    const auto contentType = valueForHTTPHeaderField("Content-Type");
    if (!contentType || !contentType->starts_with("multipart/form-data")) {
        // The parameters come back decoded and are escaped afresh, so "%2f" in a query is signed
        // as "%2F".
        if (auto parameters = OARequestParameters(*this))
            for (const OARequestParameter& parameter : *parameters)
                pairs.push_back(parameter.URLEncodedNameValuePair());
    }
    // Whole "name=value" texts compared as they stand: a peer sorting by name first orders "a=" and "a-b=" the
    // other way round, and services that grew with this signer expect this order.
    std::sort(pairs.begin(), pairs.end());
    const auto parsed = fnd::URL::withString(url());
    // Text that does not parse as a URL is cut at its "?" directly; without one, find() gives npos
    // and substr() keeps everything.
    const std::string withoutQuery = parsed ? OAURLStringWithoutQuery(*parsed) : url().substr(0, url().find('?'));
    // The joined pairs are escaped a second time as one text: the value "a b" is "a%20b" within
    // its pair and "a%2520b" here, and the joining "=" and "&" become "%3D" and "%26".
    return httpMethod() + "&" + OAURLEncodedString(withoutQuery) + "&" + OAURLEncodedString(fnd::join(pairs, "&"));
}

void OAMutableURLRequest::prepare()
{
    if (m_didPrepare) return;
    m_didPrepare = true;
    // The "&" stays when there is no token: the consumer secret "abc" alone signs with "abc&".
    const std::string secret = OAURLEncodedString(m_consumer.secret) + "&" + OAURLEncodedString(m_token.secret);
    m_signature = m_signatureProvider->signClearText(signatureBaseString(), secret);

    std::vector<std::string> items = {
        headerItem("realm", OAURLEncodedString(m_realm)),
        headerItem("oauth_consumer_key", OAURLEncodedString(m_consumer.key)),
    };
    if (!m_token.key.empty()) items.push_back(headerItem("oauth_token", OAURLEncodedString(m_token.key)));
    items.push_back(headerItem("oauth_signature_method", OAURLEncodedString(m_signatureProvider->name())));
    // A Base64 signature can hold "+", "/" and "=", which travel in the header as "%2B", "%2F" and
    // "%3D".
    items.push_back(headerItem("oauth_signature", OAURLEncodedString(m_signature)));
    items.push_back(headerItem("oauth_timestamp", m_timestamp));
    items.push_back(headerItem("oauth_nonce", m_nonce));
    items.push_back(headerItem("oauth_version", "1.0"));
    for (const auto& [name, value] : m_extraOAuthParameters)
        items.push_back(headerItem(OAURLEncodedString(name), OAURLEncodedString(value)));
    setValue("OAuth " + fnd::join(items, ", "), "Authorization");
}

} // namespace lumentra
