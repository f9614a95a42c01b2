/*
 * Turns JSON text into a value by recursive descent. `fragmentWithString` resets the state and
 * sets a cursor, `m_c` up to `m_end`, on the text; `parseValue` then picks a function by the first
 * character, and the container functions call it again for their children. The parse functions
 * share that cursor and leave it just after what they accepted. On failure they record an error
 * and return false, and the enclosing containers add their own context, so the trace grows
 * outwards. Numbers are checked by `parseNumber` before `makeDecimal` converts them.
 */
#include "util/json/trace/TRJsonParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Text.h"
#include "util/json/JSONText.h"

namespace lumentra {

namespace {

// Wider than the JSON grammar: vertical tab and form feed also count as space between tokens.
bool isWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Answers -1 for anything but a hex digit, since 0 is a valid result; 'c' and 'C' both give 12.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code point of the UTF-8 character at p (the text is known to be valid UTF-8).
uint32_t codePointAt(const char* p)
{
    auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) return b;
    size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    uint32_t cp = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(p[k]) & 0x3F);
    return cp;
}

// Exponents beyond this are refused rather than followed into overflow of the counters.
constexpr int64_t kExponentBound = 1000000000;

// Builds the decimal number of a valid number token; false when it cannot be represented (its magnitude is
// beyond the double range, which every reader of it would meet).
bool makeDecimal(std::string_view token, fnd::Value& out)
{
    // Digits are gathered into one integer and the decimal point becomes part of the exponent:
    // "-12.50e3" gives mantissa 1250 and exponent -2 + 3 = 1, that is -12500. The token must
    // already have passed `parseNumber`; the unchecked `token[i]` reads here and after the 'e'
    // depend on it.
    fnd::Decimal d;
    size_t i = 0;
    if (token[i] == '-') {
        d.negative = true;
        ++i;
    }
    int64_t exponent = 0;
    bool roundUp = false, dropped = false;
    auto take = [&](char c, bool fraction) {
        unsigned digit = static_cast<unsigned>(c - '0');
        // Dividing the limit instead of multiplying the mantissa finds out whether the digit fits
        // without ever computing a product that would wrap around.
        if (d.mantissa <= (UINT64_MAX - digit) / 10) {
            d.mantissa = d.mantissa * 10 + digit;
            if (fraction) --exponent;
            return;
        }
        // Digits past 64 bits of mantissa are rounded off (half up on the first one dropped).
        if (!dropped) roundUp = digit >= 5;
        dropped = true;
        if (!fraction) ++exponent;
    };
    for (; i < token.size() && isDigit(token[i]); ++i) take(token[i], false);
    if (i < token.size() && token[i] == '.')
        for (++i; i < token.size() && isDigit(token[i]); ++i) take(token[i], true);
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        bool negativeExponent = token[i] == '-';
        if (token[i] == '+' || token[i] == '-') ++i;
        int64_t e = 0;
        // The cap stops a long run of exponent digits from overflowing `e`. It lies at ten times
        // the accepted bound, so a capped exponent is normally still refused by the range check
        // below.
        for (; i < token.size(); ++i) e = std::min<int64_t>(e * 10 + (token[i] - '0'), kExponentBound * 10);
        exponent += negativeExponent ? -e : e;
    }
    if (roundUp) {
        // Adding one to the largest mantissa would wrap it to 0, so the carry goes into a mantissa
        // one digit shorter and the exponent rises by one to make up for it.
        if (d.mantissa == UINT64_MAX) {
            d.mantissa = UINT64_MAX / 10 + 1;
            ++exponent;
        } else {
            ++d.mantissa;
        }
    }
    // Zero is settled before the range check, so "0e99999999999" is accepted as 0 and not refused
    // for its exponent.
    if (d.mantissa == 0) exponent = 0;
    if (exponent > kExponentBound || exponent < -kExponentBound) return false;
    d.exponent = static_cast<int32_t>(exponent);
    out = fnd::Value::decimal(d);
    // Only a large exponent can overflow; the exact test is left to the correctly rounded conversion.
    int64_t digits = static_cast<int64_t>(std::to_string(d.mantissa).size());
    // The value is below 10 to the power `exponent + digits`, so up to 308 it must fit a double
    // and the conversion is skipped. "1e308" gives 309, is converted, and passes as finite;
    // "1e309" becomes infinite and is refused.
    if (exponent + digits > 308 && std::isinf(out.asDouble())) return false;
    return true;
}

} // namespace

void TRJsonParser::skipWhitespace()
{
    while (m_c < m_end && isWhitespace(*m_c)) ++m_c;
}

std::optional<fnd::Value> TRJsonParser::fragmentWithString(std::optional<std::string_view> string)
{
    // A failed parse returns without leaving the levels it had entered, so both the trace and the
    // depth have to be reset at the start of each run.
    clearErrorTrace();
    m_depth = 0;
    if (!string || !json::isValidUtf8(*string)) {
        addErrorWithCode(TRJsonErrorNoInput, "Input was 'nil'");
        return std::nullopt;
    }
    // The cursor points into the caller's text, which therefore has to outlive this call. The
    // UTF-8 check above covers the whole input, including what follows a NUL and is not parsed.
    std::string_view text = string->substr(0, string->find('\0'));
    m_c = text.data();
    m_end = text.data() + text.size();

    fnd::Value value;
    if (!parseValue(value)) return std::nullopt;
    skipWhitespace();
    if (!atEnd()) {
        addErrorWithCode(TRJsonErrorTrailingGarbage, "Garbage after JSON");
        return std::nullopt;
    }
    return value;
}

std::optional<fnd::Value> TRJsonParser::objectWithString(std::optional<std::string_view> string)
{
    // The whole text is parsed before its kind is judged, so "tru" reports the broken keyword,
    // while "true" parses and is then refused as a fragment.
    std::optional<fnd::Value> value = fragmentWithString(string);
    if (value && !value->isContainer()) {
        addErrorWithCode(TRJsonErrorFragment, "Valid fragment, but not JSON");
        return std::nullopt;
    }
    return value;
}

// Containers recurse through here, so this frame stays small: everything else lives in parseScalar.
bool TRJsonParser::parseValue(fnd::Value& out)
{
    skipWhitespace();
    if (atEnd()) {
        addErrorWithCode(TRJsonErrorEndOfInput, "Unexpected end of string");
        return false;
    }
    if (*m_c == '[') return parseArray(out);
    if (*m_c == '{') return parseObject(out);
    return parseScalar(out);
}

bool TRJsonParser::parseScalar(fnd::Value& out)
{
    auto keyword = [&](std::string_view rest, fnd::Value value, const char* message) {
        ++m_c;
        // The length is compared first so that `memcmp` cannot read past the end of the text.
        if (static_cast<size_t>(m_end - m_c) < rest.size() || std::memcmp(m_c, rest.data(), rest.size()) != 0) {
            addErrorWithCode(TRJsonErrorSyntax, message);
            return false;
        }
        // What follows the keyword is not examined here. At the top level "truex" fails as
        // trailing garbage, but "[truefalse]" reads as two elements because commas are optional.
        m_c += rest.size();
        out = std::move(value);
        return true;
    };
    switch (*m_c) {
    case '"': {
        std::string text;
        if (!parseString(text)) return false;
        out = fnd::Value(std::move(text));
        return true;
    }
    case 't':
        return keyword("rue", fnd::Value::boolean(true), "Expected 'true'");
    case 'f':
        return keyword("alse", fnd::Value::boolean(false), "Expected 'false'");
    case 'n':
        return keyword("ull", fnd::Value::null(), "Expected 'null'");
    case '+':
        addErrorWithCode(TRJsonErrorBadNumber, "Leading + disallowed in number");
        return false;
    default:
        if (*m_c == '-' || isDigit(*m_c)) return parseNumber(out);
        addErrorWithCode(TRJsonErrorSyntax, "Unrecognised leading character");
        return false;
    }
}

bool TRJsonParser::parseArray(fnd::Value& out)
{
    ++m_c; // '['
    if (!enterLevel()) return false;
    fnd::Array items;
    while (true) {
        if (atEnd()) {
            addErrorWithCode(TRJsonErrorEndOfInput, "End of input while parsing array");
            return false;
        }
        skipWhitespace();
        if (!atEnd() && *m_c == ']') {
            ++m_c;
            leaveLevel();
            out = fnd::Value(std::move(items));
            return true;
        }
        fnd::Value element;
        // Each enclosing array adds this entry, so "[[x]]" leaves three errors: the unrecognised
        // character, then one for the inner and one for the outer array.
        if (!parseValue(element)) {
            addErrorWithCode(TRJsonErrorSyntax, "Expected value while parsing array");
            return false;
        }
        items.push_back(std::move(element));
        skipWhitespace();
        if (!atEnd() && *m_c == ',') {
            ++m_c;
            skipWhitespace();
            // Without this test the closing bracket would be accepted at the top of the loop and
            // "[1,]" would pass. A doubled comma as in "[1,,2]" needs no test, since `parseValue`
            // refuses a comma as a first character.
            if (!atEnd() && *m_c == ']') {
                addErrorWithCode(TRJsonErrorTrailingComma, "Trailing comma disallowed in array");
                return false;
            }
        }
    }
}

bool TRJsonParser::parseObject(fnd::Value& out)
{
    ++m_c; // '{'
    if (!enterLevel()) return false;
    fnd::Dictionary members;
    while (true) {
        if (atEnd()) {
            addErrorWithCode(TRJsonErrorEndOfInput, "End of input while parsing object");
            return false;
        }
        skipWhitespace();
        if (!atEnd() && *m_c == '}') {
            ++m_c;
            leaveLevel();
            out = fnd::Value(std::move(members));
            return true;
        }
        std::string key;
        // The quote is checked first because `parseString` skips one character without looking at
        // it. A key that breaks off inside gets this error on top of its own.
        if (atEnd() || *m_c != '"' || !parseString(key)) {
            addErrorWithCode(TRJsonErrorSyntax, "Object key string expected");
            return false;
        }
        skipWhitespace();
        if (atEnd() || *m_c != ':') {
            addErrorWithCode(TRJsonErrorSyntax, "Expected ':' separating key and value");
            return false;
        }
        ++m_c;
        fnd::Value value;
        if (!parseValue(value)) {
            addKeyError(key);
            return false;
        }
        // The last of repeated keys wins.
        members.insert_or_assign(std::move(key), std::move(value));
        skipWhitespace();
        if (!atEnd() && *m_c == ',') {
            ++m_c;
            skipWhitespace();
            if (!atEnd() && *m_c == '}') {
                addErrorWithCode(TRJsonErrorTrailingComma, "Trailing comma disallowed in object");
                return false;
            }
        }
    }
}

// Being out of line, this keeps the temporary message string out of the frame of `parseObject`,
// which is repeated for each nested object.
void TRJsonParser::addKeyError(const std::string& key)
{
    addErrorWithCode(TRJsonErrorSyntax, "Object value expected for key: " + key);
}

bool TRJsonParser::parseString(std::string& out)
{
    ++m_c; // the opening quote
    while (true) {
        // Ordinary characters are copied as a run, not one by one. The cast to unsigned matters:
        // where `char` is signed, the bytes of non-ASCII characters would be negative and be
        // mistaken for control characters.
        const char* run = m_c;
        while (m_c < m_end && *m_c != '"' && *m_c != '\\' && static_cast<unsigned char>(*m_c) >= 0x20) ++m_c;
        out.append(run, static_cast<size_t>(m_c - run));
        if (atEnd()) {
            addErrorWithCode(TRJsonErrorEndOfInput, "Unexpected EOF while parsing string");
            return false;
        }
        char c = *m_c;
        if (c == '"') {
            ++m_c;
            return true;
        }
        // The run stops only at a quote, a backslash or a byte below 0x20, so what is left here is
        // a control character.
        if (c != '\\') {
            addErrorWithCode(TRJsonErrorControlCharacter, fnd::format("Unescaped control character '0x%x'", c));
            return false;
        }
        ++m_c;
        if (atEnd()) {
            addErrorWithCode(TRJsonErrorEndOfInput, "Unexpected EOF while parsing string");
            return false;
        }
        if (*m_c == 'u') {
            ++m_c;
            if (!parseUnicodeEscape(out)) {
                addErrorWithCode(TRJsonErrorUnicodeEscape, "Broken unicode character");
                return false;
            }
            continue;
        }
        char simple = json::simpleEscape(static_cast<uint8_t>(*m_c));
        if (!simple) {
            // The message shows the whole character and not just its first byte: a backslash
            // before "é" (bytes C3 A9) is reported as 0xe9.
            addErrorWithCode(TRJsonErrorIllegalEscape,
                fnd::format("Illegal escape sequence '0x%x'", static_cast<unsigned>(codePointAt(m_c))));
            return false;
        }
        out += simple;
        ++m_c;
    }
}

// Needs exactly four hex digits, the first being the most significant: "00e9" gives 0xE9. A
// missing digit records two errors, and `parseString` adds "Broken unicode character" as a third.
bool TRJsonParser::readQuad(uint32_t& value)
{
    value = 0;
    for (int k = 0; k < 4; ++k) {
        int digit = atEnd() ? -1 : hexValue(*m_c);
        if (digit < 0) {
            addErrorWithCode(TRJsonErrorUnicodeEscape, "Missing hex digit in quad");
            addErrorWithCode(TRJsonErrorUnicodeEscape, "Missing hex quad");
            return false;
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
        ++m_c;
    }
    return true;
}

// After "\u": one character, or a surrogate pair written as two escapes.
bool TRJsonParser::parseUnicodeEscape(std::string& out)
{
    uint32_t unit = 0;
    if (!readQuad(unit)) return false;
    // The second half of a pair cannot come first, and a lone surrogate is no character that UTF-8
    // could hold.
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        addErrorWithCode(TRJsonErrorUnicodeEscape, "Invalid high character in surrogate pair");
        return false;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (m_end - m_c < 2 || m_c[0] != '\\' || m_c[1] != 'u') {
            addErrorWithCode(TRJsonErrorUnicodeEscape, "Missing low character in surrogate pair");
            return false;
        }
        m_c += 2;
        uint32_t low = 0;
        if (!readQuad(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) {
            addErrorWithCode(TRJsonErrorUnicodeEscape, "Invalid low surrogate char");
            return false;
        }
        // Each half supplies ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    json::appendUtf8(out, unit);
    return true;
}

bool TRJsonParser::parseNumber(fnd::Value& out)
{
    // `parseScalar` calls this only on a minus or a digit, so the first character can be read
    // without an end check. The start is kept because the conversion needs the token as a whole.
    const char* start = m_c;
    auto fail = [&](const char* message) {
        addErrorWithCode(TRJsonErrorBadNumber, message);
        return false;
    };
    if (*m_c == '-') ++m_c;
    // A leading zero must stand alone before any point or exponent: "0.5" and "-0" pass, "01"
    // fails.
    if (!atEnd() && *m_c == '0') {
        ++m_c;
        if (!atEnd() && isDigit(*m_c)) return fail("Leading 0 disallowed in number");
    } else if (!atEnd() && isDigit(*m_c)) {
        while (!atEnd() && isDigit(*m_c)) ++m_c;
    } else {
        return fail("No digits after initial minus");
    }
    if (!atEnd() && *m_c == '.') {
        ++m_c;
        if (atEnd() || !isDigit(*m_c)) return fail("No digits after decimal point");
        while (!atEnd() && isDigit(*m_c)) ++m_c;
    }
    if (!atEnd() && (*m_c == 'e' || *m_c == 'E')) {
        ++m_c;
        if (!atEnd() && (*m_c == '+' || *m_c == '-')) ++m_c;
        if (atEnd() || !isDigit(*m_c)) return fail("No digits after exponent");
        while (!atEnd() && isDigit(*m_c)) ++m_c;
    }
    if (!makeDecimal(std::string_view(start, static_cast<size_t>(m_c - start)), out))
        return fail("Failed creating decimal instance");
    return true;
}

} // namespace lumentra
