#pragma once
// One name=value parameter of a signed request, as it is signed and sent.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/net/URLRequest.h"

namespace lumentra {

class OARequestParameter {
public:
    OARequestParameter(std::string name, std::string value)
        : name(std::move(name))
        , value(std::move(value))
    {
    }

    std::string URLEncodedName() const;
    std::string URLEncodedValue() const;
    // "name=value", both escaped.
    std::string URLEncodedNameValuePair() const;

    bool operator==(const OARequestParameter&) const = default;

    std::string name;
    std::string value;
};

// The "name=value" pieces of a query, form body or token reply, split at "&" and at each piece's first "=", with
// the escapes of both replaced. A piece without "=" is skipped: every reader here expects pairs, and reading it as
// a name with an empty value would sign or store something the other side never sent.
std::vector<OARequestParameter> OAParametersFromEncodedText(std::string_view text);

// The request's own parameters: the URL's query for GET and DELETE, the body (form-encoded) for any other method.
// Nothing when there is no query or body, or it is empty.
std::optional<std::vector<OARequestParameter>> OARequestParameters(const fnd::URLRequest& request);
// Writes the parameters joined with "&": into the URL's query for GET and DELETE (replacing the query), as the
// form body with its Content-Length and Content-Type for any other method.
void OASetRequestParameters(fnd::URLRequest& request, const std::vector<OARequestParameter>& parameters);

} // namespace lumentra
