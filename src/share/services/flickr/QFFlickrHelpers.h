#pragma once
// The digest, escaping and encoding helpers that the Flickr client's two signing schemes need.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"
#include "system/Digest.h"

namespace lumentra {

// MD5 of the text's UTF-8 bytes, 32 lower-case hexadecimal digits.
std::string md5HexString(std::string_view text);
// The UTF-8 bytes of `text` percent-escaped ("%XX", upper case) unless a letter, a digit, one of "-_.!~*'()" or
// one of ";/?:@&=+$,#", the characters a URL may hold as they are; the characters of `extra` are escaped too.
std::string urlEscapedString(std::string_view text, std::string_view extra);
// urlEscapedString with what would change a query's meaning escaped as well: "&", "+" (a space, once decoded)
// and "#" (the start of a fragment). A value holding them would otherwise reach the service other than it was
// signed.
std::string escapedArgumentString(std::string_view text);
// The characters OAuth's escaping adds, which leave only the unreserved letters, digits and "-._~" as they are
// (RFC 5849, 3.6): a signature over an escaped "~" matches no server's.
inline constexpr std::string_view kOAuthEscapedCharacters = "`!@#$^&*()=+[]\\{}|;':\",/<>?";
// A new random UUID, upper case.
std::string uuidString();
sys::Sha1Digest sha1Digest(const fnd::Data& bytes);
// HMAC-SHA1 of the texts' UTF-8 bytes, in Base64 (standard alphabet, "=" padding).
std::string hmacSha1Base64(std::string_view key, std::string_view text);
// "a=1&b=2" as {a: 1, b: 2}; nothing for an empty text or when a part does not split on "=" into exactly two
// pieces (a value holding "=" among them).
std::optional<std::map<std::string, std::string>> queryParameterDictionary(std::string_view text);

} // namespace lumentra
