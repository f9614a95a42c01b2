/*
 * Moves parameters between decoded name and value pairs and the encoded text of a query or form
 * body. Reading and writing pick the place by the same method test, so the HTTP method must be set
 * before the parameters are written; changed afterwards, the signer would look for them in the
 * other place. Token replies go through the same splitter as request parameters.
 */
#include "share/oauth/OARequestParameter.h"

#include "foundation/Text.h"
#include "share/oauth/OAURLEncoding.h"

namespace lumentra {

namespace {

// The comparison is exact, so any other spelling, "get" included, counts as a method with a body.
bool parametersGoInQuery(const std::string& method)
{
    return method == "GET" || method == "DELETE";
}

// "/p?a=1#top" gives "a=1". Without a "#", the length computed from npos is merely larger than the
// rest, and substr() stops at the end of the text.
std::string queryOf(const std::string& url)
{
    const size_t question = url.find('?');
    if (question == std::string::npos) return {};
    // A fragment is no part of what the server sees.
    return url.substr(question + 1, url.find('#', question) - question - 1);
}

} // namespace

std::string OARequestParameter::URLEncodedName() const
{
    return OAURLEncodedString(name);
}

std::string OARequestParameter::URLEncodedValue() const
{
    return OAURLEncodedString(value);
}

std::string OARequestParameter::URLEncodedNameValuePair() const
{
    return URLEncodedName() + "=" + URLEncodedValue();
}

std::vector<OARequestParameter> OAParametersFromEncodedText(std::string_view text)
{
    std::vector<OARequestParameter> parameters;
    // Splitting comes before decoding, so an escaped "%26" or "%3D" inside a value stays part of
    // that value.
    for (const std::string& piece : fnd::split(text, "&")) {
        const size_t equals = piece.find('=');
        if (equals == std::string::npos) continue;
        parameters.emplace_back(OAURLDecodedString(std::string_view(piece).substr(0, equals)),
            OAURLDecodedString(piece.substr(equals + 1)));
    }
    return parameters;
}

std::optional<std::vector<OARequestParameter>> OARequestParameters(const fnd::URLRequest& request)
{
    std::string encoded;
    if (parametersGoInQuery(request.httpMethod()))
        encoded = queryOf(request.url());
    else
        encoded.assign(request.httpBody().begin(), request.httpBody().end());
    if (encoded.empty()) return std::nullopt;
    return OAParametersFromEncodedText(encoded);
}

void OASetRequestParameters(fnd::URLRequest& request, const std::vector<OARequestParameter>& parameters)
{
    std::vector<std::string> pairs;
    pairs.reserve(parameters.size());
    for (const OARequestParameter& parameter : parameters) pairs.push_back(parameter.URLEncodedNameValuePair());
    const std::string joined = fnd::join(pairs, "&");
    if (parametersGoInQuery(request.httpMethod())) {
        const std::string& url = request.url();
        request.setURL(url.substr(0, url.find('?')) + "?" + joined);
        return;
    }
    request.setHTTPBody(fnd::Data(joined.begin(), joined.end()));
    request.setValue(std::to_string(joined.size()), "Content-Length");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
}

} // namespace lumentra
