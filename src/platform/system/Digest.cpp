#include "system/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace lumentra::sys {

Md5Digest md5(const void* bytes, size_t size)
{
    static const unsigned char kNothing = 0;
    Md5Digest digest {};
    unsigned int length = 0;
    // The one-shot form owns its context, so nothing is left to release on any path.
    if (!EVP_Digest(bytes ? bytes : &kNothing, size, digest.data(), &length, EVP_md5(), nullptr)
        || length != digest.size())
        throw std::runtime_error("MD5 digest failed");
    return digest;
}

Sha1Digest sha1(const void* bytes, size_t size)
{
    static const unsigned char kNothing = 0;
    Sha1Digest digest {};
    unsigned int length = 0;
    if (!EVP_Digest(bytes ? bytes : &kNothing, size, digest.data(), &length, EVP_sha1(), nullptr)
        || length != digest.size())
        throw std::runtime_error("SHA-1 digest failed");
    return digest;
}

Sha256Digest hmacSha256(std::string_view key, std::string_view message)
{
    static const unsigned char kNothing = 0;
    Sha256Digest digest {};
    unsigned int length = 0;
    const auto* messageBytes = message.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(message.data());
    if (!HMAC(EVP_sha256(), key.empty() ? static_cast<const void*>(&kNothing) : key.data(),
            static_cast<int>(key.size()), messageBytes, message.size(), digest.data(), &length)
        || length != digest.size())
        throw std::runtime_error("HMAC-SHA-256 failed");
    return digest;
}

} // namespace lumentra::sys
