/*
 * Stateless helpers that turn text into digests, escaped text or a parameter map. They work on
 * bytes, not characters, so a text's encoding is never looked at. escapedArgumentString is
 * urlEscapedString with a fixed extra set, and hmacSha1Base64 passes its raw 20-byte digest to the
 * local base64 instead of going through hexadecimal.
 */
#include "share/services/flickr/QFFlickrHelpers.h"

#include <array>
#include <cstdio>
#include <vector>

#include "foundation/UUID.h"

namespace lumentra {

namespace {

// "%" is not in the set, so text that is already escaped gets escaped again: "%20" becomes
// "%2520". Bytes from 0x80 up are not in it either.
bool isLegalInURL(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-_.!~*'();/?:@&=+$,#").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string base64(const uint8_t* bytes, size_t size)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes make four characters; missing bytes count as zero and their characters become
    // "=". The single byte "a" (0x61) gives the indexes 24 and 16, hence "YQ==".
    for (size_t i = 0; i < size; i += 3) {
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < size) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < size) group |= bytes[i + 2];
        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        out += i + 1 < size ? alphabet[(group >> 6) & 63] : '=';
        out += i + 2 < size ? alphabet[group & 63] : '=';
    }
    return out;
}

} // namespace

std::string md5HexString(std::string_view text)
{
    sys::Md5Digest digest = sys::md5(text.data(), text.size());
    std::string hex;
    for (uint8_t byte : digest) {
        // Two digits and the terminating zero that snprintf writes.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

std::string urlEscapedString(std::string_view text, std::string_view extra)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // Unsigned, so that the shift below yields 0 to 15 for bytes from 0x80 up: 0xC3 becomes
        // "%C3".
        auto c = static_cast<unsigned char>(ch);
        if (isLegalInURL(c) && extra.find(ch) == std::string_view::npos) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string escapedArgumentString(std::string_view text)
{
    return urlEscapedString(text, "&+#");
}

std::string uuidString()
{
    return fnd::UUID::random().uuidString();
}

sys::Sha1Digest sha1Digest(const fnd::Data& bytes)
{
    return sys::sha1(bytes.data(), bytes.size());
}

// RFC 2104 over SHA-1, whose block is 64 bytes.
std::string hmacSha1Base64(std::string_view key, std::string_view text)
{
    constexpr size_t block = 64;
    std::array<uint8_t, block> paddedKey {};
    // A key of exactly 64 bytes is used as it is; a longer one is replaced by its 20-byte digest.
    // Either way the rest of the block stays zero.
    if (key.size() > block) {
        sys::Sha1Digest hashed = sys::sha1(key.data(), key.size());
        std::copy(hashed.begin(), hashed.end(), paddedKey.begin());
    } else {
        std::copy(key.begin(), key.end(), paddedKey.begin());
    }
    std::vector<uint8_t> inner(block + text.size());
    // The padded key followed by the inner SHA-1 digest, 84 bytes in all.
    std::vector<uint8_t> outer(block + 20);
    for (size_t i = 0; i < block; ++i) {
        inner[i] = paddedKey[i] ^ 0x36;
        outer[i] = paddedKey[i] ^ 0x5c;
    }
    std::copy(text.begin(), text.end(), inner.begin() + block);
    sys::Sha1Digest innerDigest = sys::sha1(inner.data(), inner.size());
    std::copy(innerDigest.begin(), innerDigest.end(), outer.begin() + block);
    sys::Sha1Digest digest = sys::sha1(outer.data(), outer.size());
    return base64(digest.data(), digest.size());
}

std::optional<std::map<std::string, std::string>> queryParameterDictionary(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    std::map<std::string, std::string> parameters;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('&', start);
        std::string_view part
            = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        size_t equals = part.find('=');
        // One bad part rejects the whole text, so a trailing "&" does too, because it leaves an
        // empty part: "a=1&" gives nothing.
        if (equals == std::string_view::npos || part.find('=', equals + 1) != std::string_view::npos)
            return std::nullopt;
        // Names and values are stored still escaped. "a=" gives an empty value, and of a repeated
        // name the last value stays.
        parameters[std::string(part.substr(0, equals))] = std::string(part.substr(equals + 1));
        if (end == std::string_view::npos) return parameters;
        start = end + 1;
    }
}

} // namespace lumentra
