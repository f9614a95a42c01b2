/*
 * Checks and repairs UTF-8 and writes strings and numbers as JSON text. validUtf8Prefix does the
 * checking: it skips ASCII in blocks and hands other bytes to validSequenceLength, and both
 * isValidUtf8 and toValidUtf8 build on where it stops. toValidUtf8 alternates it with
 * illFormedLength, which says how much of a bad part one replacement covers. The append functions
 * add to the caller's string, and no state is kept between calls.
 */
#include "util/json/JSONText.h"

#include "foundation/Text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace lumentra::json {

namespace {

// The length of the valid sequence at s[i], or 0 when it is ill-formed or cut off.
size_t validSequenceLength(const unsigned char* s, size_t n, size_t i)
{
    // The range of the second byte depends on the lead: after E0 it starts at A0 and after F0 at
    // 90, which rules out overlong forms; after ED it ends at 9F, which rules out surrogates;
    // after F4 it ends at 8F, which keeps to U+10FFFF. C0, C1 and F5 upwards cannot lead a
    // sequence.
    unsigned char b = s[i];
    if (b < 0x80) return 1;
    auto cont
        = [&](size_t k, unsigned char lo, unsigned char hi) { return i + k < n && s[i + k] >= lo && s[i + k] <= hi; };
    if (b >= 0xC2 && b <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (b == 0xE0) return cont(1, 0xA0, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
    if (b == 0xED) return cont(1, 0x80, 0x9F) && cont(2, 0x80, 0xBF) ? 3 : 0;
    if (b == 0xF0) return cont(1, 0x90, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3) return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    if (b == 0xF4) return cont(1, 0x80, 0x8F) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// How many bytes of an ill-formed sequence at s[i] make one replacement: the lead byte and the continuation
// bytes that could still have belonged to it (the "maximal subpart" of Unicode's recommendation).
size_t illFormedLength(const unsigned char* s, size_t n, size_t i)
{
    unsigned char b = s[i];
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
        need = 2;
    else if (b >= 0xE0 && b <= 0xEF)
        need = 3;
    else if (b >= 0xF0 && b <= 0xF4)
        need = 4;
    else
        return 1;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    // ED A0 80 stops here, so ED counts alone; A0 and 80 cannot lead a sequence and count alone
    // too, which makes three replacements for the three bytes.
    if (i + 1 >= n || s[i + 1] < lo || s[i + 1] > hi) return 1;
    // E2 82 41 ends with k at 2: E2 and 82 share one replacement, and 41 is kept as a character.
    size_t k = 2;
    while (k < need && i + k < n && (s[i + k] & 0xC0) == 0x80) ++k;
    return k;
}

} // namespace

size_t validUtf8Prefix(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: most JSON text is ASCII.
        while (i + 8 <= n) {
            uint64_t word;
            // memcpy reads the word at any alignment. Only the top bit of each byte is tested, so
            // byte order does not matter.
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        // The block loop may have reached the end, where s[i] would lie outside the input.
        if (i >= n) break;
        size_t len = validSequenceLength(s, n, i);
        if (len == 0) return i;
        i += len;
    }
    return n;
}

bool isValidUtf8(std::string_view bytes)
{
    return validUtf8Prefix(bytes) == bytes.size();
}

char simpleEscape(uint8_t letter)
{
    switch (letter) {
    case '"':
    case '\\':
    case '/':
        return char(letter);
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return 0;
    }
}

void appendUtf8(std::string& out, uint32_t cp)
{
    fnd::appendUtf8(out, cp);
}

std::string toValidUtf8(std::string_view bytes, std::string_view replacement)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    std::string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        // This length counts from i, not from the start of `bytes`, and is 0 when one bad part
        // directly follows another.
        size_t valid = validUtf8Prefix(bytes.substr(i));
        out.append(bytes.substr(i, valid));
        i += valid;
        if (i >= n) break;
        out.append(replacement);
        i += illFormedLength(s, n, i);
    }
    return out;
}

void appendShortestDouble(std::string& out, double value)
{
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    out.append(text);
    // 5 is written as "5" and becomes "5.0", and -0.0 becomes "-0.0"; "1e+23" holds an 'e' and a
    // '+' and stays as it is.
    if (text.find_first_not_of("-0123456789") == std::string_view::npos) out.append(".0");
}

std::string numberText(const fnd::Value& number)
{
    switch (number.numberType()) {
    case fnd::NumberType::Float:
    case fnd::NumberType::Double: {
        std::string out;
        appendShortestDouble(out, number.asDouble());
        return out;
    }
    default:
        return number.description(); // integers and decimals in their exact digits
    }
}

bool isNonFiniteNumber(const fnd::Value& number)
{
    if (!number.isNumber()) return false;
    auto type = number.numberType();
    return (type == fnd::NumberType::Float || type == fnd::NumberType::Double) && !std::isfinite(number.asDouble());
}

void appendQuoted(std::string& out, std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            // Where char is signed, bytes from 0x80 up are negative and without the cast would
            // pass for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kHex[static_cast<unsigned char>(c) >> 4];
                out += kHex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace lumentra::json
