/*
 * Converts text between UTF-8 and UTF-16 and builds splitting, trimming, case mapping, formatting,
 * percent-encoding and path handling on strings. Conversion does not refuse ill-formed input but
 * puts U+FFFD in its place, so such text does not come back unchanged; isValidUtf8 tells
 * beforehand. Trimming and case mapping of UTF-8 go through UTF-16 and back, and so share this
 * replacement. The path functions work on the characters alone and never ask the file system:
 * isPathInside compares the results of standardizePath, which takes a path apart with split and
 * puts it together with join.
 */
#include "foundation/Text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumentra::fnd {

namespace {

// Decodes one UTF-8 sequence at s[i]; answers the code point or -1 when ill-formed (consuming one byte).
int32_t decodeUtf8(std::string_view s, size_t& i)
{
    // The caller makes sure that i is inside the text.
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    int len = 0;
    int32_t cp = 0;
    // The smallest code point that needs this length. C0 80 decodes to 0, which is below 0x80, so
    // this overlong form is refused.
    int32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return -1;
    }
    if (i + len > s.size()) {
        ++i;
        return -1;
    }
    for (int k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        // Only the first byte is given up, so decoding resumes at the next one. E2 82 followed by
        // "A" gives two errors and then the "A", which is not swallowed.
        if ((c & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Besides overlong forms, this refuses values past the end of Unicode and the surrogates,
    // which stand for no character of their own.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += len;
    return cp;
}

template <typename S, typename V> std::vector<S> splitImpl(V s, V sep)
{
    std::vector<S> out;
    // An empty separator would be found at every position without moving on, so the text comes
    // back whole.
    if (sep.empty()) {
        out.emplace_back(s);
        return out;
    }
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        if (p == V::npos) {
            out.emplace_back(s.substr(start));
            return out;
        }
        // Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty
        // piece.
        out.emplace_back(s.substr(start, p - start));
        start = p + sep.size();
    }
}

template <typename S, typename V> S replaceAllImpl(V s, V from, V to)
{
    if (from.empty()) return S(s);
    S out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(from, start);
        if (p == V::npos) {
            out.append(s.substr(start));
            return out;
        }
        out.append(s.substr(start, p - start));
        out.append(to);
        // The search goes on behind the match in the source, so inserted text is not searched
        // again: "a" to "aa" in "aba" gives "aabaa".
        start = p + from.size();
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::u16string caseMap(std::u16string_view s, bool upper)
{
    if (s.empty()) return {};
    // Case mapping can lengthen text, as when ß becomes SS, so three units are set aside for each
    // one. If the library still reports a failure, the text is returned unchanged.
    std::u16string out(s.size() * 3 + 4, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    auto fn = upper ? u_strToUpper : u_strToLower;
    int32_t n = fn(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
        reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), "", &err);
    if (U_FAILURE(err)) return std::u16string(s);
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

// Writes the bit pattern without checking it: the caller must pass neither a surrogate nor a value
// above 0x10FFFF. U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string toUtf16(std::string_view s)
{
    std::u16string out;
    appendUtf16(out, s);
    return out;
}

void appendUtf16(std::u16string& out, std::string_view s)
{
    // No byte gives more than one unit: a four-byte sequence gives two, an ill-formed byte one.
    const size_t base = out.size();
    // Grown to the upper bound once, so the loop writes through a plain pointer without checking
    // for room; the last resize cuts off what was not used.
    out.resize(base + s.size());
    char16_t* const begin = out.data();
    char16_t* w = begin + base;
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            *w++ = b;
            ++i;
            continue;
        }
        // Two-byte sequences (Cyrillic, Greek, Hebrew, Arabic text) without the general decoder.
        if (b >= 0xC2 && b <= 0xDF && i + 1 < s.size()) {
            // The lead bytes C0 and C1 are left to the decoder, which refuses them as overlong. D0
            // 96 gives (0x10 << 6) | 0x16 = 0x416.
            const auto next = static_cast<unsigned char>(s[i + 1]);
            if ((next & 0xC0) == 0x80) {
                *w++ = static_cast<char16_t>(((b & 0x1F) << 6) | (next & 0x3F));
                i += 2;
                continue;
            }
        }
        int32_t cp = decodeUtf8(s, i);
        if (cp < 0) {
            *w++ = u'\uFFFD';
        } else if (cp >= 0x10000) {
            // A code point past 0xFFFF becomes a surrogate pair. For U+1F600 the rest is 0xF600:
            // its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
            cp -= 0x10000;
            *w++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *w++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *w++ = static_cast<char16_t>(cp);
        }
    }
    out.resize(static_cast<size_t>(w - begin));
}

std::string toUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins a high and a low surrogate: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. A surrogate without its partner becomes U+FFFD below, since UTF-8 has no
            // form for it.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

bool isValidUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        // Eight bytes of ASCII at a time.
        if (i + 8 <= s.size()) {
            uint64_t word;
            // Copied because the text may start at any address, not only one aligned for a 64-bit
            // read. The mask picks the top bit of each byte, so byte order does not matter.
            std::memcpy(&word, s.data() + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        // Two-byte sequences (most letters outside Latin) without the general decoder.
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0xC2 && b <= 0xDF && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        if (decodeUtf8(s, i) < 0) return false;
    }
    return true;
}

std::string vformat(const char* fmt, va_list args)
{
    va_list copy;
    // A va_list can be walked only once; the copy serves the first attempt and leaves `args` for
    // the second.
    va_copy(copy, args);
    char buf[256];
    int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    // n leaves out the terminating zero, so 255 characters still fit the buffer and 256 do not.
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args);
    va_end(args);
    return s;
}

bool hasPrefix(std::string_view s, std::string_view p)
{
    // substr stops at the end of the text, so a longer prefix simply compares unequal. An empty
    // prefix matches.
    return s.substr(0, p.size()) == p;
}
bool hasSuffix(std::string_view s, std::string_view p)
{
    // The size is compared first, because the subtraction would wrap for a suffix longer than the
    // text.
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
bool hasPrefix(std::u16string_view s, std::u16string_view p)
{
    return s.substr(0, p.size()) == p;
}
bool hasSuffix(std::u16string_view s, std::u16string_view p)
{
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::u16string trimWhitespace(std::u16string_view s)
{
    // b and e close in from both ends and stop when they meet, so a text of nothing but whitespace
    // gives an empty one.
    size_t b = 0, e = s.size();
    while (b < e && isWhitespaceOrNewline(s[b])) ++b;
    while (e > b && isWhitespaceOrNewline(s[e - 1])) --e;
    return std::u16string(s.substr(b, e - b));
}

std::string trimWhitespace(std::string_view s)
{
    std::u16string u = toUtf16(s);
    return toUtf8(trimWhitespace(std::u16string_view(u)));
}

std::u16string toLower(std::u16string_view s)
{
    return caseMap(s, false);
}
std::u16string toUpper(std::u16string_view s)
{
    return caseMap(s, true);
}
std::string toLower(std::string_view s)
{
    return toUtf8(caseMap(toUtf16(s), false));
}
std::string toUpper(std::string_view s)
{
    return toUtf8(caseMap(toUtf16(s), true));
}

std::vector<std::string> split(std::string_view s, std::string_view sep)
{
    return splitImpl<std::string>(s, sep);
}
std::vector<std::u16string> split(std::u16string_view s, std::u16string_view sep)
{
    return splitImpl<std::u16string>(s, sep);
}

std::string join(const std::vector<std::string>& parts, std::string_view sep)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::u16string replaceAll(std::u16string_view s, std::u16string_view from, std::u16string_view to)
{
    return replaceAllImpl<std::u16string>(s, from, to);
}
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to)
{
    return replaceAllImpl<std::string>(s, from, to);
}

std::string percentDecode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A percent sign without two hex digits behind it is kept as it stands, as in "100%".
        // "%41" gives 4 * 16 + 1 = 65, the letter A. A plus sign is not turned into a space.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string percentEncode(std::string_view s, std::string_view keep)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : s) {
        // Works byte by byte, so é, in UTF-8 C3 A9, becomes "%C3%A9". The unsigned type keeps c >>
        // 4 within 0 to 15; a negative char would index outside the digits.
        auto c = static_cast<unsigned char>(ch);
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved || keep.find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Trailing slashes are gone by now, so "/a/b/" gives "b"; a path of slashes alone has been cut
    // down to one and is its own last component.
    if (path == "/") return "/";
    size_t p = path.rfind('/');
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string deletingLastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t p = path.rfind('/');
    // A bare name has no folder part and gives an empty text, while "/a" gives the root "/".
    if (p == std::string_view::npos) return "";
    if (p == 0) return "/";
    return std::string(path.substr(0, p));
}

std::string appendingPathComponent(std::string_view path, std::string_view comp)
{
    // An empty path adds no slash, which would make a relative component absolute. Otherwise
    // leading slashes of the component are dropped, so "/a" and "/b" give "/a/b".
    if (path.empty()) return std::string(comp);
    std::string out(path);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    while (!comp.empty() && comp.front() == '/') comp.remove_prefix(1);
    if (comp.empty()) return out;
    if (out != "/") out += '/';
    out += comp;
    return out;
}

std::string pathExtension(std::string_view path)
{
    std::string last = lastPathComponent(path);
    size_t p = last.rfind('.');
    // A dot at the start of the name marks no extension: ".profile" has none, while "a.tar.gz" has
    // "gz".
    if (p == std::string::npos || p == 0) return "";
    return last.substr(p + 1);
}

std::string deletingPathExtension(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    // In "/a.b/c" the last dot is at 2 and the name starts at 5, so the dot belongs to a folder
    // and the path stays whole. Equality covers names such as ".profile".
    if (dot == std::string_view::npos || dot <= nameStart) return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string standardizePath(std::string_view path)
{
    bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string> stack;
    for (const std::string& part : split(path, "/")) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // "/a/./b/../c" becomes "/a/c". A ".." with nothing to cancel is dropped at the root,
            // but kept in a relative path, so "a/../.." gives "..".
            if (!stack.empty() && stack.back() != "..") {
                stack.pop_back();
            } else if (!absolute) {
                stack.push_back(part);
            }
            continue;
        }
        stack.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    out += join(stack, "/");
    return out.empty() ? "." : out;
}

bool isPathInside(std::string_view path, std::string_view folder)
{
    std::string p = standardizePath(path);
    std::string f = standardizePath(folder);
    if (p == f) return true;
    if (f == "/") return hasPrefix(p, "/");
    // The added slash keeps "/ab" from counting as inside "/a". The root is handled before, since
    // "//" would match no standardized path. Symbolic links are not followed.
    return hasPrefix(p, f + "/");
}

bool isSinglePathComponent(std::string_view name)
{
    // A zero byte is refused too, because C functions would take the name as ending there.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

// The arguments are ready-made text, so flags, width, precision and conversion letter are read
// past but change nothing: "%5.2f" with "3" gives "3".
std::string substituteFormat(std::string_view format, const std::vector<std::string>& arguments)
{
    std::string out;
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            ++i;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        size_t j = i + 1;
        // A positional index "N$".
        size_t digits = j;
        while (digits < format.size() && format[digits] >= '0' && format[digits] <= '9') ++digits;
        size_t index = next;
        bool positional = digits > j && digits < format.size() && format[digits] == '$';
        if (positional) {
            // Positions count from 1: "%2$@ %1$@" with "a" and "b" gives "b a". "%0$@" wraps to
            // the largest index, fails the bounds check below and inserts nothing.
            index
                = static_cast<size_t>(std::strtoul(std::string(format.substr(j, digits - j)).c_str(), nullptr, 10)) - 1;
            j = digits + 1;
        }
        while (j < format.size() && std::strchr("-+ #0123456789.'", format[j])) ++j;
        while (j < format.size() && std::strchr("hlLqjzt", format[j])) ++j;
        if (j >= format.size() || !std::strchr("@dDiuUxXoOsSfFeEgGcC", format[j])) {
            // Not a conversion: keep the text as it stands.
            out += format.substr(i, j - i);
            // At least the percent sign has been copied, so the loop moves on; the character that
            // ended the scan is then read as ordinary text.
            i = j;
            continue;
        }
        if (index < arguments.size()) out += arguments[index];
        // Only plain conversions use up the next argument, even when there is none left to insert;
        // positional ones leave the count alone.
        if (!positional) ++next;
        i = j + 1;
    }
    return out;
}

} // namespace lumentra::fnd
