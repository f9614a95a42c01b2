/*
 * Copies text for XML one UTF-8 sequence at a time. decodeUTF8() measures and checks each
 * sequence, the four markup characters become references, and allowedInXML() decides whether the
 * original bytes of the others are kept.
 */
#include "share/core/SHRXMLEscape.h"

#include <cstdint>

namespace lumentra {

namespace {

// The length of the well-formed UTF-8 sequence at `at` and its code point; 0 when the bytes are no UTF-8.
size_t decodeUTF8(std::string_view text, size_t at, char32_t& codePoint)
{
    // char may be signed, and a byte such as 0xC3 would then be negative in the comparisons below.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // Refuses a sequence cut short by the end of the text before its missing bytes are read.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29, which
        // is 0xE9.
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    // The minimum refuses overlong forms: C0 BC would decode to 0x3C, a "<" in disguise.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

bool allowedInXML(char32_t c)
{
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;
}

} // namespace

std::string SHRXMLEscape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const size_t length = decodeUTF8(text, at, c);
        if (length == 0) {
            // Skips one byte only, so a valid character right after a stray lead byte is kept.
            ++at;
            continue;
        }
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            if (allowedInXML(c)) escaped.append(text.substr(at, length));
        }
        at += length;
    }
    return escaped;
}

} // namespace lumentra
