/*
 * Turns the raw HMAC-SHA1 digest into Base64; its 20 bytes make 28 characters, too few for the
 * encoder's line break at 72.
 */
#include "share/oauth/OAHMAC_SHA1SignatureProvider.h"

#include "share/oauth/OABase64.h"
#include "system/Digest.h"

namespace lumentra {

std::string OAHMAC_SHA1SignatureProvider::signClearText(const std::string& text, const std::string& secret) const
{
    const sys::Sha1Digest digest = sys::hmacSha1(secret, text);
    return OABase64EncodedString(digest.data(), digest.size());
}

} // namespace lumentra
