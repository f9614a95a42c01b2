/*
 * Computes MD5 digests and spells them as upper-case hexadecimal text, high half of each byte
 * first.
 */
#include "util/codec/QVDigest.h"

#include "system/Digest.h"

namespace lumentra {

namespace {

std::string upperHex(const sys::Md5Digest& digest)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(digest.size() * 2);
    for (uint8_t b : digest) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

} // namespace

std::string QVDigest::md5sum(std::string_view text)
{
    // Without a zero byte find gives npos and substr keeps the whole text; "ab\0c" is hashed as
    // "ab".
    text = text.substr(0, text.find('\0'));
    return upperHex(sys::md5(text.data(), text.size()));
}

std::string QVDigest::md5fromData(const fnd::Data& data)
{
    return upperHex(sys::md5(data.data(), data.size()));
}

} // namespace lumentra
