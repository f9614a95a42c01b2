#pragma once
// Text helpers over UTF-16 (std::u16string, the unit of every text position) and UTF-8 (paths, keys).
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumentra::fnd {

// Conversions. Ill-formed input (a lone surrogate, a bad UTF-8 sequence) becomes U+FFFD; never throws.
std::u16string toUtf16(std::string_view utf8);
// Appends what toUtf16 gives for `utf8` to `out`.
void appendUtf16(std::u16string& out, std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
bool isValidUtf8(std::string_view bytes);
// One code point's UTF-8 bytes appended; the caller passes a valid one (not a surrogate, not above U+10FFFF).
void appendUtf8(std::string& out, uint32_t codePoint);

// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args);

bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);
bool hasPrefix(std::u16string_view s, std::u16string_view prefix);
bool hasSuffix(std::u16string_view s, std::u16string_view suffix);

// The platform's character sets, over UTF-16 units. Newlines: LF, VT, FF, CR, NEL, U+2028 and U+2029.
constexpr bool isNewline(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
// White space: the tab and Unicode's space separators, no-break spaces among them.
constexpr bool isWhitespace(char16_t c)
{
    return c == 0x20 || c == 0x09 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F
        || c == 0x205F || c == 0x3000;
}
// Both: Unicode's White_Space.
constexpr bool isWhitespaceOrNewline(char16_t c)
{
    return isWhitespace(c) || isNewline(c);
}

// White space and line breaks (Unicode White_Space) trimmed from both ends.
std::u16string trimWhitespace(std::u16string_view s);
std::string trimWhitespace(std::string_view s);

// Full Unicode case mapping (ICU, root locale).
std::u16string toLower(std::u16string_view s);
std::u16string toUpper(std::u16string_view s);
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);

// Splits on every occurrence of `separator` (as componentsSeparatedByString:): "a,,b" gives "a", "", "b".
std::vector<std::string> split(std::string_view s, std::string_view separator);
std::vector<std::u16string> split(std::u16string_view s, std::u16string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::u16string replaceAll(std::u16string_view s, std::u16string_view from, std::u16string_view to);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// "%20" and friends decoded; a "%" not followed by two hex digits is kept as it stands. Invalid UTF-8 that
// decoding produces is kept byte for byte (paths are bytes).
std::string percentDecode(std::string_view s);
std::string percentEncode(std::string_view s, std::string_view keep = "");

// Path functions with the platform's semantics ("/" separated; a trailing "/" is ignored).
std::string lastPathComponent(std::string_view path);
std::string deletingLastPathComponent(std::string_view path);
std::string appendingPathComponent(std::string_view path, std::string_view component);
std::string pathExtension(std::string_view path);
std::string deletingPathExtension(std::string_view path);
// Removes "." components and resolves ".." lexically; never climbs above the root of an absolute path.
std::string standardizePath(std::string_view path);
// True when `path`, standardized, lies inside `folder` (or is it).
bool isPathInside(std::string_view path, std::string_view folder);
// True when `name` is one plain path component: not empty, not "." or "..", without "/" or NUL. Joined to a
// folder, such a name can only name an item right inside it.
bool isSinglePathComponent(std::string_view name);

// Fills a format taken from outside the program (a localized text such as "Page %d of %d" or "“%@” in “%@”")
// with ready-made texts: each conversion (%@, %d, %i, %u, %s, %f, %g with flags, width, precision and length
// modifiers, and positional forms like %2$@) takes the next or the numbered argument, "%%" gives "%". A
// conversion with no argument left becomes the empty text. Never reads beyond `arguments`, unlike printf.
std::string substituteFormat(std::string_view format, const std::vector<std::string>& arguments);

} // namespace lumentra::fnd
