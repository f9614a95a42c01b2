#pragma once
// A signature method of OAuth 1.0a: the name sent as oauth_signature_method, and the signature of a base string.
#include <string>

namespace lumentra {

class OASignatureProviding {
public:
    virtual ~OASignatureProviding() = default;
    virtual std::string name() const = 0;
    virtual std::string signClearText(const std::string& text, const std::string& secret) const = 0;
};

} // namespace lumentra
