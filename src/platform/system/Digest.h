#pragma once
// Message digests over OpenSSL. Each takes the bytes whole and answers the raw digest.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumentra::sys {

using Md5Digest = std::array<uint8_t, 16>;
using Sha1Digest = std::array<uint8_t, 20>;

// MD5 (RFC 1321) of `size` bytes at `bytes` (which may be null when size is 0).
Md5Digest md5(const void* bytes, size_t size);
// SHA-1 (FIPS 180-4), likewise.
Sha1Digest sha1(const void* bytes, size_t size);

using Sha256Digest = std::array<uint8_t, 32>;

// HMAC-SHA-256 (RFC 2104) of `message` keyed by `key`.
Sha256Digest hmacSha256(std::string_view key, std::string_view message);
// HMAC-SHA-1 (RFC 2104), likewise.
Sha1Digest hmacSha1(std::string_view key, std::string_view message);

} // namespace lumentra::sys
