#pragma once
// The escaping OAuth 1.0a signs with: UTF-8 bytes, each but letters, digits and "-._~" written "%XX" (upper-case hex),
// so that a signer and a verifier that escape independently meet on the same text.
#include <string>
#include <string_view>

#include "foundation/URL.h"

namespace lumentra {

std::string OAURLEncodedString(std::string_view text);
// Percent escapes replaced; "+" stays "+", and a "%" without two hex digits after it stays as it is.
std::string OAURLDecodedString(std::string_view text);
// The URL's absolute text up to its first "?" (all of it without one).
std::string OAURLStringWithoutQuery(const fnd::URL& url);

} // namespace lumentra
