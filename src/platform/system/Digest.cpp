/*
 * Wraps OpenSSL's one-shot digest and HMAC calls in two templates, which the public functions fill
 * in with an algorithm and a result type. Nothing is kept between calls. A failure in OpenSSL, or
 * a result whose length is not that of the array, is thrown as std::runtime_error.
 */
#include "system/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>
#include <string>

namespace lumentra::sys {

namespace {

// Gives OpenSSL a non-null pointer for empty input; the length passed with it is 0, so the byte is
// not read.
const unsigned char kNothing = 0;

template <typename Digest> Digest digestOf(const void* bytes, size_t size, const EVP_MD* kind, const char* name)
{
    Digest digest {};
    unsigned int length = 0;
    // The one-shot form owns its context, so nothing is left to release on any path.
    if (!EVP_Digest(bytes ? bytes : &kNothing, size, digest.data(), &length, kind, nullptr) || length != digest.size())
        throw std::runtime_error(std::string(name) + " digest failed");
    return digest;
}

} // namespace

Md5Digest md5(const void* bytes, size_t size)
{
    return digestOf<Md5Digest>(bytes, size, EVP_md5(), "MD5");
}

Sha1Digest sha1(const void* bytes, size_t size)
{
    return digestOf<Sha1Digest>(bytes, size, EVP_sha1(), "SHA-1");
}

namespace {

template <typename Digest>
Digest hmacOf(const EVP_MD* algorithm, std::string_view key, std::string_view message, const char* name)
{
    Digest digest {};
    unsigned int length = 0;
    // An empty view may hold a null pointer, so message and key are each replaced by kNothing when
    // empty.
    const auto* messageBytes = message.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(message.data());
    if (!HMAC(algorithm, key.empty() ? static_cast<const void*>(&kNothing) : key.data(), static_cast<int>(key.size()),
            messageBytes, message.size(), digest.data(), &length)
        || length != digest.size())
        throw std::runtime_error(std::string(name) + " failed");
    return digest;
}

} // namespace

Sha256Digest hmacSha256(std::string_view key, std::string_view message)
{
    return hmacOf<Sha256Digest>(EVP_sha256(), key, message, "HMAC-SHA-256");
}

Sha1Digest hmacSha1(std::string_view key, std::string_view message)
{
    return hmacOf<Sha1Digest>(EVP_sha1(), key, message, "HMAC-SHA-1");
}

} // namespace lumentra::sys
