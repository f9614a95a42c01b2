#include "system/Digest.h"

#include <openssl/evp.h>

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

} // namespace lumentra::sys
