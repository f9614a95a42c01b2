#include "system/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <string>

namespace lumentra::sys {

namespace {

template <typename Digest> Digest digestOf(const void* bytes, size_t size, const EVP_MD* kind, const char* name)
{
    static const unsigned char kNothing = 0;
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

} // namespace lumentra::sys
