#pragma once
// "PLAINTEXT": the signature is the signing secret itself, so it is only as safe as the channel it travels on.
#include "share/oauth/OASignatureProviding.h"

namespace lumentra {

class OAPlaintextSignatureProvider : public OASignatureProviding {
public:
    std::string name() const override { return "PLAINTEXT"; }
    std::string signClearText(const std::string&, const std::string& secret) const override { return secret; }
};

} // namespace lumentra
