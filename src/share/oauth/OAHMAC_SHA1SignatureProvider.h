#pragma once
// "HMAC-SHA1": the digest of the text's UTF-8 bytes keyed by the secret's, in Base64 (28 characters).
#include "share/oauth/OASignatureProviding.h"

namespace lumentra {

class OAHMAC_SHA1SignatureProvider : public OASignatureProviding {
public:
    std::string name() const override { return "HMAC-SHA1"; }
    std::string signClearText(const std::string& text, const std::string& secret) const override;
};

} // namespace lumentra
