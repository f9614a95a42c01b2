/*
 * Turns one UTF-8 text into a tree of values by recursive descent, or into one error with a byte
 * offset and a line. The public entry points funnel into JSONDecoder::parse, which builds a fresh
 * Parse for each call and lends it the decoder's scratch buffer. Within Parse, next() skips white
 * space and scans one token into shared fields, and parseValue, parseArray and parseObject read
 * those fields, so a string or number must be taken out before next() runs again. Failures go
 * through fail() and travel up as false; run() then answers nothing and parse() hands out the
 * error.
 */
#include "util/json/jsoncodec/JSONDecoder.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "util/json/JSONText.h"

namespace lumentra {

namespace {

enum class Token : uint8_t {
    Invalid,
    ObjectBegin,
    ObjectEnd,
    ArrayBegin,
    ArrayEnd,
    Comma,
    Colon,
    String,
    Number,
    True,
    False,
    Null
};

// True for tokens that can begin a value. The opening brackets count, because parseValue reads the
// rest of the container from there.
bool isValueToken(Token t)
{
    return t == Token::String || t == Token::Number || t == Token::ObjectBegin || t == Token::ArrayBegin
        || t == Token::True || t == Token::False || t == Token::Null;
}

// What a container's state allows next.
enum Allow : unsigned { AllowValue = 1, AllowComma = 2, AllowClose = 4 };

// Bytes a string can hold as they stand: printable ASCII other than the quote and the backslash.
constexpr std::array<bool, 256> makePlainTable()
{
    // The loop ends at 0x7F, so DEL passes as it stands too. Entries from 0x80 on stay false,
    // which is what sends those bytes to checkUtf8.
    std::array<bool, 256> table {};
    for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
    return table;
}
constexpr std::array<bool, 256> kPlain = makePlainTable();

constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

bool isNoncharacter(uint32_t cp)
{
    // The first range is the block U+FDD0 to U+FDEF. The mask catches the last two code points of
    // each plane: 0x1FFFF & 0xFFFE is 0xFFFE, so U+1FFFF matches just as U+FFFF does.
    return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

int hexValue(uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// CutOff is kept apart from Illegal because scanString can replace an illegal sequence but fails
// on a cut-off one whatever the options are.
enum class Utf8 { Ok, Illegal, CutOff };

// Checks the UTF-8 sequence that starts at s[i] (a byte from 0x80 on). `length` is the whole sequence when Ok or
// Illegal-but-well-formed, else the bytes that make up its ill-formed part.
Utf8 checkUtf8(const uint8_t* s, size_t n, size_t i, size_t& length)
{
    uint8_t b = s[i];
    size_t need = 0;
    uint8_t lo = 0x80, hi = 0xBF;
    uint32_t cp = 0;
    // The lead byte fixes the sequence length and the first payload bits. 0xC0 and 0xC1 are left
    // out because they could only start overlong forms of ASCII; they fall to the last branch
    // along with stray continuation bytes and bytes above 0xF4.
    if (b >= 0xC2 && b <= 0xDF) {
        need = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 3;
        cp = b & 0x0F;
        // A second byte below 0xA0 after 0xE0 would be an overlong form of a code point that fits
        // in two bytes. The 0x90 bound after 0xF0 does the same for code points that fit in three.
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 4;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F; // nothing above U+10FFFF
    } else {
        length = 1;
        return Utf8::Illegal;
    }
    for (size_t k = 1; k < need; ++k) {
        if (i + k >= n) {
            length = k;
            return Utf8::CutOff;
        }
        uint8_t c = s[i + k];
        // The narrowed bounds apply to the second byte alone; later bytes use the full 0x80 to
        // 0xBF range.
        uint8_t low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
        if (c < low || c > high) {
            // The offending byte is not counted, so scanning resumes on it. For E2 82 41 the
            // length is 2: with replacement on, the two bytes become one U+FFFD and the 'A' is
            // kept.
            length = k;
            return Utf8::Illegal;
        }
        // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    length = need;
    // A noncharacter is well formed but still Illegal, with its whole length reported, so it is
    // replaced by a single U+FFFD.
    return isNoncharacter(cp) ? Utf8::Illegal : Utf8::Ok;
}

} // namespace

// Owned by the decoder rather than by Parse, so that the buffer can be reused from one parse to
// the next. It is also why two parses on one decoder must not overlap.
struct JSONDecoder::State {
    std::string scratch; // string contents while escapes are resolved
};

namespace {

// One parse of one text. Every failure records its message (the first one wins) and answers false.
class Parse {
public:
    Parse(std::string& scratch, const uint8_t* text, size_t length, unsigned options, fnd::Mutability mutability)
        : m_scratch(scratch)
        , m_text(text)
        , m_length(length)
        , m_comments(options & JCParseFlagComments)
        , m_extraNewlines(options & JCParseFlagExtraNewlines)
        , m_replaceBadUnicode(options & JCParseFlagReplaceBadUnicode)
        , m_allowTrailingText(options & JCParseFlagAllowTrailingText)
        , m_mutability(mutability)
    {
    }

    std::optional<fnd::Value> run();
    std::optional<fnd::Error> error() const;

private:
    bool fail(std::string message, size_t index);
    bool unexpectedToken() { return fail(kUnexpectedToken, m_tokenStart); }
    bool failExpected(unsigned allowed, const char* value, const char* comma, const char* close);

    size_t lineEndAt(size_t i) const;
    void skipSpace();
    bool next();
    bool scanString();
    bool scanEscape(size_t& i);
    bool readHexQuad(size_t at, uint32_t& value);
    bool scanNumber();
    bool convertNumber(std::string_view text, bool isReal, bool negative, bool nonZeroMantissa);

    bool parseValue(unsigned depth, fnd::Value& out);
    bool parseArray(unsigned depth, fnd::Value& out);
    bool parseObject(unsigned depth, fnd::Value& out);

    static constexpr const char* kUnexpectedToken = "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', "
                                                    "'false', 'null', '\"STRING\"', 'NUMBER'.";

    // Borrowed from the decoder, which has to outlive this object. The text pointer is borrowed
    // from the caller in the same way.
    std::string& m_scratch;
    const uint8_t* m_text;
    size_t m_length;
    bool m_comments, m_extraNewlines, m_replaceBadUnicode, m_allowTrailingText;
    fnd::Mutability m_mutability;

    // The next unread byte. The scanners move it past a token only once the token is complete, so
    // after a failed scan it still stands at the token's start.
    size_t m_pos = 0;
    // Advanced by skipSpace alone. A raw CR or LF cannot occur inside a string or another token,
    // so those line ends are all seen there.
    size_t m_line = 1;
    Token m_token = Token::Invalid;
    size_t m_tokenStart = 0;
    std::string m_string; // the last string token's contents
    fnd::Value m_number; // the last number token's value

    bool m_failed = false;
    std::string m_message;
    size_t m_errorIndex = 0;
    size_t m_errorLine = 1;
};

// Later calls change nothing, so callers further up can add a general message without hiding the
// precise one. The constant false lets a caller write "return fail(...)". The line recorded is the
// one reached at the time of the call, not one worked out from index.
bool Parse::fail(std::string message, size_t index)
{
    if (!m_failed) {
        m_failed = true;
        m_message = std::move(message);
        m_errorIndex = index;
        m_errorLine = m_line;
    }
    return false;
}

std::optional<fnd::Error> Parse::error() const
{
    if (!m_failed) return std::nullopt;
    fnd::Value info = fnd::Value::dictionary();
    info.set(fnd::NSLocalizedDescriptionKey, m_message.empty() ? std::string("Unable to parse JSON.") : m_message);
    info.set(JCAtIndexKey, fnd::Value::unsignedInteger(m_errorIndex));
    info.set(JCLineNumberKey, fnd::Value::unsignedInteger(m_errorLine));
    return fnd::Error(JCErrorDomain, -1, std::move(info));
}

// The length of the line end at m_text[i], or 0 when there is none. CR LF is one line end.
size_t Parse::lineEndAt(size_t i) const
{
    // The caller must make sure that i is below m_length; only the bytes after it are
    // range-checked here.
    uint8_t c = m_text[i];
    if (c == '\n') return 1;
    if (c == '\r') return i + 1 < m_length && m_text[i + 1] == '\n' ? 2 : 1;
    if (m_extraNewlines) {
        if (c == 0xE2 && i + 2 < m_length && m_text[i + 1] == 0x80 && (m_text[i + 2] == 0xA8 || m_text[i + 2] == 0xA9))
            return 3;
        if (c == 0xC2 && i + 1 < m_length && m_text[i + 1] == 0x85) return 2;
    }
    return 0;
}

// Moves m_pos to the first byte that is neither white space nor, when enabled, part of a comment.
// It cannot fail: a '/' that starts no comment is left in place for the caller to reject.
void Parse::skipSpace()
{
    while (m_pos < m_length) {
        uint8_t c = m_text[m_pos];
        if (c == ' ' || c == '\t') {
            ++m_pos;
            continue;
        }
        if (size_t end = lineEndAt(m_pos)) {
            m_pos += end;
            ++m_line;
            continue;
        }
        if (m_comments && c == '/' && m_pos + 1 < m_length) {
            uint8_t kind = m_text[m_pos + 1];
            if (kind == '*') {
                // An unterminated comment runs to the end of the text.
                m_pos += 2;
                while (
                    m_pos < m_length && !(m_text[m_pos] == '*' && m_pos + 1 < m_length && m_text[m_pos + 1] == '/')) {
                    if (size_t end = lineEndAt(m_pos)) {
                        m_pos += end;
                        ++m_line;
                    } else {
                        ++m_pos;
                    }
                }
                m_pos = std::min(m_pos + 2, m_length);
                continue;
            }
            if (kind == '/') {
                // The line end itself is left for the outer loop, which consumes and counts it.
                m_pos += 2;
                while (m_pos < m_length && !lineEndAt(m_pos)) ++m_pos;
                continue;
            }
        }
        return;
    }
}

// Reads the next token into m_token, with its offset in m_tokenStart and, for strings and numbers,
// its contents in m_string or m_number. The end of the text is a failure here, since the callers
// ask for a token only where one is required.
bool Parse::next()
{
    skipSpace();
    m_tokenStart = m_pos;
    m_token = Token::Invalid;
    if (m_pos >= m_length) return unexpectedToken();
    // Matches a prefix and does not look at what follows the word. In [truefalse] the scan gives
    // two tokens, and parseArray then rejects the second with "Unexpected value.".
    auto keyword = [&](std::string_view word, Token token) {
        if (m_length - m_pos < word.size() || std::memcmp(m_text + m_pos, word.data(), word.size()) != 0)
            return unexpectedToken();
        m_pos += word.size();
        m_token = token;
        return true;
    };
    auto single = [&](Token token) {
        ++m_pos;
        m_token = token;
        return true;
    };
    switch (m_text[m_pos]) {
    case '{':
        return single(Token::ObjectBegin);
    case '}':
        return single(Token::ObjectEnd);
    case '[':
        return single(Token::ArrayBegin);
    case ']':
        return single(Token::ArrayEnd);
    case ',':
        return single(Token::Comma);
    case ':':
        return single(Token::Colon);
    case '"':
        return scanString();
    case 't':
        return keyword("true", Token::True);
    case 'f':
        return keyword("false", Token::False);
    case 'n':
        return keyword("null", Token::Null);
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return scanNumber();
    default:
        return unexpectedToken();
    }
}

// Reads four hex digits starting at `at` without moving the scan position. For "00e9" the value
// runs 0, 0, 0xE, 0xE9. A bad or missing digit fails even when bad Unicode is to be replaced.
bool Parse::readHexQuad(size_t at, uint32_t& value)
{
    value = 0;
    for (size_t k = 0; k < 4; ++k) {
        if (at + k >= m_length) return fail("Reached the end of the buffer.", m_length);
        int digit = hexValue(m_text[at + k]);
        if (digit < 0) {
            uint8_t c = m_text[at + k];
            // The character is quoted in the message, which must stay a valid text.
            char shown = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
            return fail(fnd::format("Unexpected character found in \\u Unicode escape sequence.  Found '%c', "
                                    "expected [0-9a-fA-F].",
                            shown),
                at + k);
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}

// Resolves the escape at m_text[i] (a backslash) into m_scratch and moves i past it.
bool Parse::scanEscape(size_t& i)
{
    if (i + 1 >= m_length) return fail("Reached the end of the buffer.", m_length);
    uint8_t e = m_text[i + 1];
    // A zero result is taken to mean that the byte is not a one-character escape, which leaves 'u'
    // as the only other accepted letter.
    char simple = json::simpleEscape(e);
    if (!simple && e != 'u') return fail("Invalid escape sequence found in \"\" string.", i);
    if (simple) {
        m_scratch += simple;
        i += 2;
        return true;
    }

    size_t escapeStart = i;
    uint32_t cp = 0;
    if (!readHexQuad(i + 2, cp)) return false;
    // Six bytes: the backslash, the 'u' and four digits.
    i += 6;
    bool illegal = false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (!(i + 1 < m_length && m_text[i] == '\\' && m_text[i + 1] == 'u')) {
            if (!m_replaceBadUnicode)
                return fail("Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape "
                            "sequence.",
                    i);
            m_scratch += kReplacementCharacter;
            return true;
        }
        uint32_t low = 0;
        if (!readHexQuad(i + 2, low)) return false;
        // From here an error points at the second escape of the pair.
        escapeStart = i;
        i += 6;
        if (low < 0xDC00 || low > 0xDFFF) {
            // Both escapes have been consumed by now, so with replacement on the pair yields one
            // U+FFFD, not two.
            illegal = true;
        } else {
            // Each half gives ten bits above 0x10000. For D83D DE00 this is 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            illegal = isNoncharacter(cp);
        }
    } else {
        illegal = cp == 0 || (cp >= 0xDC00 && cp <= 0xDFFF) || isNoncharacter(cp);
    }
    if (illegal) {
        if (!m_replaceBadUnicode) return fail("Illegal \\u Unicode escape sequence.", escapeStart);
        m_scratch += kReplacementCharacter;
        return true;
    }
    json::appendUtf8(m_scratch, cp);
    return true;
}

// Scans from the opening quote in one of two ways. A string of plain bytes alone is copied
// straight from the text; otherwise the plain start goes to m_scratch, and the rest is added to it
// run by run with escapes resolved and UTF-8 checked.
bool Parse::scanString()
{
    size_t start = m_pos + 1;
    size_t i = start;
    while (i < m_length && kPlain[m_text[i]]) ++i;
    if (i < m_length && m_text[i] == '"') {
        m_string.assign(reinterpret_cast<const char*>(m_text + start), i - start);
        m_pos = i + 1;
        m_token = Token::String;
        return true;
    }

    // Assigning, not appending, drops whatever an earlier string or parse left in the buffer.
    m_scratch.assign(reinterpret_cast<const char*>(m_text + start), i - start);
    while (true) {
        if (i >= m_length) return fail("Reached the end of the buffer.", m_length);
        uint8_t c = m_text[i];
        if (c == '"') break;
        if (kPlain[c]) {
            size_t run = i;
            while (i < m_length && kPlain[m_text[i]]) ++i;
            m_scratch.append(reinterpret_cast<const char*>(m_text + run), i - run);
            continue;
        }
        // Raw control characters, tabs and line ends included, must be written as escapes,
        // whatever the options are.
        if (c < 0x20) return fail(fnd::format("Invalid character < 0x20 found in string: 0x%2.2x.", c), i);
        if (c == '\\') {
            if (!scanEscape(i)) return false;
            continue;
        }
        size_t length = 0;
        switch (checkUtf8(m_text, m_length, i, length)) {
        case Utf8::Ok:
            m_scratch.append(reinterpret_cast<const char*>(m_text + i), length);
            break;
        case Utf8::CutOff:
            return fail("End of buffer reached while parsing UTF8 in \"\" string.", i);
        case Utf8::Illegal:
            if (!m_replaceBadUnicode) return fail("Illegal UTF8 sequence found in \"\" string.", i);
            m_scratch += kReplacementCharacter;
            break;
        }
        // Reached for accepted and for replaced sequences alike. checkUtf8 reports at least 1 for
        // both, so the loop always moves on.
        i += length;
    }
    // A copy rather than a move, so that m_scratch keeps its storage for the next string that
    // needs it.
    m_string = m_scratch;
    m_pos = i + 1;
    m_token = Token::String;
    return true;
}

// Checks the number's syntax by hand and leaves the conversion to convertNumber. A fraction or an
// exponent makes it a real, so 1.0 and 1e2 become doubles while 100 stays an integer. At least one
// digit is required after a '-', after a '.' and after an exponent mark.
bool Parse::scanNumber()
{
    size_t start = m_pos;
    size_t i = m_pos;
    bool negative = m_text[i] == '-';
    bool isReal = false;
    // Tells a true zero from an underflow later on. Only digits before the exponent count: 0e5
    // leaves it false, 0.001 sets it.
    bool nonZeroMantissa = false;
    auto digit = [&](size_t k) { return k < m_length && m_text[k] >= '0' && m_text[k] <= '9'; };
    auto invalid = [&] { return fail("Invalid number.", start); };
    if (negative) ++i;
    if (!digit(i)) return invalid();
    if (m_text[i] == '0') {
        ++i; // a digit after a leading 0 starts the next token
    } else {
        while (digit(i)) ++i;
        nonZeroMantissa = true;
    }
    if (i < m_length && m_text[i] == '.') {
        isReal = true;
        ++i;
        if (!digit(i)) return invalid();
        for (; digit(i); ++i)
            if (m_text[i] != '0') nonZeroMantissa = true;
    }
    if (i < m_length && (m_text[i] == 'e' || m_text[i] == 'E')) {
        isReal = true;
        ++i;
        if (i < m_length && (m_text[i] == '+' || m_text[i] == '-')) ++i;
        if (!digit(i)) return invalid();
        while (digit(i)) ++i;
    }
    // A number that reaches the end of the text could still go on.
    if (i >= m_length) return invalid();
    std::string_view text(reinterpret_cast<const char*>(m_text + start), i - start);
    // An integer has no negative zero; going through double keeps the sign.
    if (text == "-0") isReal = true;
    m_pos = i;
    m_token = Token::Number;
    return convertNumber(text, isReal, negative, nonZeroMantissa);
}

// Stores the value in m_number. The text must already have passed scanNumber's checks, as the
// integer loop takes each character after the sign to be a digit.
bool Parse::convertNumber(std::string_view text, bool isReal, bool negative, bool nonZeroMantissa)
{
    // A terminated copy, which both strtod and the %s in the messages need; the view itself points
    // into the middle of the text.
    std::string quoted(text);
    if (isReal) {
        double value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars reports this for both directions and leaves value untouched, so strtod is
        // asked again. 1e400 gives infinity and fails as overflow; 1e-400 gives 0 with a non-zero
        // mantissa and fails as underflow.
        if (ec == std::errc::result_out_of_range) {
            // Tell overflow from underflow; subnormal values are kept.
            value = std::strtod(quoted.c_str(), nullptr);
            if (std::isinf(value) || (value == 0 && nonZeroMantissa))
                return fail(fnd::format("The value '%s' could not be represented as a 'double' due to %s.",
                                quoted.c_str(), value == 0 ? "underflow" : "overflow"),
                    m_tokenStart);
        } else if (ec != std::errc() || end != text.data() + text.size()) {
            return fail("The conversion function did not consume all of the number tokens characters.", m_tokenStart);
        }
        m_number = fnd::Value::real(value);
        return true;
    }
    uint64_t magnitude = 0;
    for (size_t k = negative ? 1 : 0; k < text.size(); ++k) {
        unsigned d = static_cast<unsigned>(text[k] - '0');
        // Tests before multiplying, so that magnitude cannot wrap. At 1844674407370955161, a next
        // digit of 5 passes and gives UINT64_MAX, while 6 lowers the limit to 1844674407370955160
        // and fails.
        if (magnitude > (UINT64_MAX - d) / 10) {
            magnitude = UINT64_MAX;
            if (negative)
                return fail(fnd::format("The value '%s' exceeded the minimum value that could be represented: %lld.",
                                quoted.c_str(), static_cast<long long>(INT64_MIN)),
                    m_tokenStart);
            return fail(fnd::format("The value '%s' exceeded the maximum value that could be represented: %llu.",
                            quoted.c_str(), static_cast<unsigned long long>(UINT64_MAX)),
                m_tokenStart);
        }
        magnitude = magnitude * 10 + d;
    }
    if (negative) {
        // The negative side reaches one further than the positive side, so a magnitude of
        // 9223372036854775808 is still accepted here.
        if (magnitude > uint64_t(INT64_MAX) + 1)
            return fail(fnd::format("The value '%s' exceeded the minimum value that could be represented: %lld.",
                            quoted.c_str(), static_cast<long long>(INT64_MIN)),
                m_tokenStart);
        // Negated while unsigned, because negating INT64_MIN's magnitude as a signed number would
        // overflow. For 5 the difference wraps to 2^64 - 5, which converts to -5.
        m_number = fnd::Value::integer(static_cast<int64_t>(0 - magnitude));
    } else if (magnitude > uint64_t(INT64_MAX)) {
        // Only values above INT64_MAX are stored as unsigned; smaller ones are signed even though
        // they are not negative.
        m_number = fnd::Value::unsignedInteger(magnitude);
    } else {
        m_number = fnd::Value::integer(static_cast<int64_t>(magnitude));
    }
    return true;
}

// Words the error from the `allowed` bits, with the container's own names for its parts. In [1,:]
// only a value is allowed after the comma, so the message is "Expected a value, not ':'".
bool Parse::failExpected(unsigned allowed, const char* value, const char* comma, const char* close)
{
    std::vector<const char*> names;
    if (allowed & AllowValue) names.push_back(value);
    if (allowed & AllowComma) names.push_back(comma);
    if (allowed & AllowClose) names.push_back(close);
    // Relies on next() having succeeded, since m_pos then stands just past the token being quoted.
    std::string token(reinterpret_cast<const char*>(m_text + m_tokenStart), m_pos - m_tokenStart);
    std::string message;
    if (names.size() == 1)
        message = fnd::format("Expected %s, not '%s'", names[0], token.c_str());
    else if (names.size() == 2)
        message = fnd::format("Expected %s or %s, not '%s'", names[0], names[1], token.c_str());
    else
        message = fnd::format("Expected %s, %s, or %s, not '%s", names[0], names[1], names[2], token.c_str());
    return fail(std::move(message), m_tokenStart);
}

// Builds the value of the current token, reading the rest of a container.
bool Parse::parseValue(unsigned depth, fnd::Value& out)
{
    switch (m_token) {
    case Token::String:
        // Moving empties m_string, which is fine because scanString assigns it anew for the next
        // string token.
        out = fnd::Value(std::move(m_string));
        return true;
    case Token::Number:
        out = std::move(m_number);
        return true;
    case Token::True:
        out = fnd::Value::boolean(true);
        return true;
    case Token::False:
        out = fnd::Value::boolean(false);
        return true;
    case Token::Null:
        out = fnd::Value::null();
        return true;
    case Token::ArrayBegin:
        return parseArray(depth + 1, out);
    case Token::ObjectBegin:
        return parseObject(depth + 1, out);
    default:
        // Sets no message. The callers check the token first, so this is not reached from them.
        return false;
    }
}

// Entered with the '[' already read, and leaves with the matching ']' as the current token.
// `allowed` holds what may come next: a value or the end at first, a comma or the end after a
// value, and just a value after a comma.
bool Parse::parseArray(unsigned depth, fnd::Value& out)
{
    // run() starts at depth 0 and the outermost container is 1, so 512 nested containers pass and
    // the 513th fails at its opening bracket. Arrays and objects share the count.
    if (depth > JCMaxDepth)
        return fail(fnd::format("Internal error: Nesting deeper than %u levels.", JCMaxDepth), m_tokenStart);
    fnd::Array items;
    unsigned allowed = AllowValue | AllowClose;
    while (true) {
        if (!next()) return false;
        if (isValueToken(m_token)) {
            if (!(allowed & AllowValue)) return fail("Unexpected value.", m_tokenStart);
            fnd::Value element;
            if (!parseValue(depth, element)) return false;
            items.push_back(std::move(element));
            allowed = AllowComma | AllowClose;
        } else if (m_token == Token::Comma) {
            if (!(allowed & AllowComma)) return fail("Unexpected ','.", m_tokenStart);
            // Leaving out AllowClose is what rejects a trailing comma: [1,] fails with "Unexpected
            // ']'.".
            allowed = AllowValue;
        } else if (m_token == Token::ArrayEnd) {
            if (!(allowed & AllowClose)) return fail("Unexpected ']'.", m_tokenStart);
            // The same mutability is given to each container as it closes, so nested ones match
            // the root.
            out = fnd::Value::array(std::move(items), m_mutability, "JCArray");
            return true;
        } else {
            return failExpected(allowed, "a value", "a comma", "a ']'");
        }
    }
}

// Works like parseArray, except that one turn of the loop reads a whole member: key, colon and
// value.
bool Parse::parseObject(unsigned depth, fnd::Value& out)
{
    if (depth > JCMaxDepth)
        return fail(fnd::format("Internal error: Nesting deeper than %u levels.", JCMaxDepth), m_tokenStart);
    fnd::Dictionary members;
    unsigned allowed = AllowValue | AllowClose; // AllowValue stands for a key here
    while (true) {
        if (!next()) return false;
        if (m_token == Token::String) {
            if (!(allowed & AllowValue)) return fail("Unexpected string.", m_tokenStart);
            // The key has to be taken out before the next tokens are read, because a string value
            // would overwrite m_string.
            std::string key = std::move(m_string);
            if (!next()) return false;
            if (m_token != Token::Colon) return fail("Expected ':'.", m_tokenStart);
            if (!next()) return false;
            if (!isValueToken(m_token))
                return failExpected(allowed & (AllowValue | AllowClose), "a value", "", "a '}'");
            fnd::Value value;
            if (!parseValue(depth, value)) return false;
            // A repeated key replaces the earlier value.
            members.insert_or_assign(std::move(key), std::move(value));
            allowed = AllowComma | AllowClose;
        } else if (m_token == Token::Comma) {
            if (!(allowed & AllowComma)) return fail("Unexpected ','.", m_tokenStart);
            allowed = AllowValue;
        } else if (m_token == Token::ObjectEnd) {
            if (!(allowed & AllowClose)) return fail("Unexpected '}'.", m_tokenStart);
            out = fnd::Value::dictionary(std::move(members), m_mutability, "JCDictionary");
            return true;
        } else {
            return failExpected(allowed, "a \"STRING\"", "a comma", "a '}'");
        }
    }
}

// Parses one top-level container and then checks what follows it. An empty text gets its own
// message, while a text of nothing but white space fails in next() as an unexpected token.
std::optional<fnd::Value> Parse::run()
{
    if (m_length == 0) {
        fail("Reached the end of the buffer.", 0);
        return std::nullopt;
    }
    if (!next()) return std::nullopt;
    if (m_token != Token::ArrayBegin && m_token != Token::ObjectBegin) {
        fail("Expected either '[' or '{'.", m_tokenStart);
        return std::nullopt;
    }
    fnd::Value root;
    if (!parseValue(0, root)) {
        // A fallback: when the parse below has already recorded a failure, this call changes
        // nothing.
        fail("Unable to parse JSON.", m_pos);
        return std::nullopt;
    }
    // White space, and comments when enabled, may follow the value even without the trailing text
    // option.
    skipSpace();
    if (m_pos < m_length && !m_allowTrailingText) {
        fail("A valid JSON object was parsed but there were additional non-white-space characters remaining.", m_pos);
        return std::nullopt;
    }
    return root;
}

} // namespace

std::unique_ptr<JSONDecoder> JSONDecoder::decoder()
{
    return std::make_unique<JSONDecoder>();
}

std::unique_ptr<JSONDecoder> JSONDecoder::decoderWithParseOptions(unsigned parseOptions)
{
    return std::make_unique<JSONDecoder>(parseOptions);
}

JSONDecoder::JSONDecoder(unsigned parseOptions)
    : m_parseOptions(parseOptions)
    , m_state(std::make_unique<State>())
{
    // Comparing is enough to find unknown bits, since a bit above the low four makes the mask
    // larger than 15.
    if (parseOptions > JCParseFlagValidFlags)
        throw fnd::Exception(fnd::NSInvalidArgumentException, "Invalid parse options.");
}

// Defined here, where State is complete; the unique_ptr could not delete it in the header, which
// only declares it.
JSONDecoder::~JSONDecoder() = default;

void JSONDecoder::clearCache()
{
    // Results do not depend on this buffer, as scanString overwrites it before reading it, so
    // clearing between parses is harmless.
    m_state->scratch = std::string();
}

std::optional<fnd::Value> JSONDecoder::parse(
    const char* bytes, size_t length, fnd::Mutability mutability, std::optional<fnd::Error>* error)
{
    // A null pointer is misuse and throws even when length is 0, whereas bad JSON comes back
    // through `error`.
    if (!bytes) throw fnd::Exception(fnd::NSInvalidArgumentException, "The string argument is NULL.");
    Parse parse(m_state->scratch, reinterpret_cast<const uint8_t*>(bytes), length, m_parseOptions, mutability);
    std::optional<fnd::Value> result = parse.run();
    // The caller may pass no error slot. On success the slot keeps whatever it held before.
    if (!result && error) *error = parse.error();
    return result;
}

std::optional<fnd::Value> JSONDecoder::objectWithUTF8String(
    const char* bytes, size_t length, std::optional<fnd::Error>* error)
{
    return parse(bytes, length, fnd::Mutability::Immutable, error);
}

std::optional<fnd::Value> JSONDecoder::mutableObjectWithUTF8String(
    const char* bytes, size_t length, std::optional<fnd::Error>* error)
{
    return parse(bytes, length, fnd::Mutability::Mutable, error);
}

namespace {
// An empty buffer may have no storage; its bytes are still a (zero-length) text, not a missing one.
const char* bytesOf(const fnd::Data& data)
{
    // Without the substitute, empty data whose pointer is null would make parse() throw, instead
    // of failing with "Reached the end of the buffer.".
    return data.empty() ? "" : reinterpret_cast<const char*>(data.data());
}
} // namespace

std::optional<fnd::Value> JSONDecoder::objectWithData(const fnd::Data& data, std::optional<fnd::Error>* error)
{
    return objectWithUTF8String(bytesOf(data), data.size(), error);
}

std::optional<fnd::Value> JSONDecoder::mutableObjectWithData(const fnd::Data& data, std::optional<fnd::Error>* error)
{
    return mutableObjectWithUTF8String(bytesOf(data), data.size(), error);
}

} // namespace lumentra
