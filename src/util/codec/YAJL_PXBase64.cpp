/*
 * Turns bytes into Base64 and back. The named operations choose an alphabet and a padding rule and
 * hand over to the baseEncode and baseDecode that return a buffer. Those size it with
 * encodedLength or decodedCapacity, run the pointer forms and trim it to the count written. A
 * count of 0 means failure and becomes nullopt on the way out. The lookup tables are compile-time
 * constants, so calls share no changing state.
 */
#include "util/codec/YAJL_PXBase64.h"

#include <array>

namespace lumentra {

// The decode tables below are built from their own copies of these two strings; a change to one
// must be made in both, or encoding and decoding no longer match.
const char YAJL_PXBase64::kStandardAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char YAJL_PXBase64::kWebSafeAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

namespace {

// Lies outside the values 0 to 63 that a character can stand for.
constexpr uint8_t kInvalid = 99;
constexpr char kPad = '=';

using DecodeTable = std::array<uint8_t, 256>;

// Inverts an alphabet: the character at position i gets the value i, so 'A' gives 0 and 'b' gives
// 27, and bytes outside the alphabet keep kInvalid.
constexpr DecodeTable makeDecodeTable(const char* alphabet)
{
    DecodeTable table {};
    for (auto& entry : table) entry = kInvalid;
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(alphabet[i])] = i;
    return table;
}

constexpr DecodeTable kStandardTable
    = makeDecodeTable("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr DecodeTable kWebSafeTable
    = makeDecodeTable("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

constexpr std::array<bool, 256> makeSpaceTable()
{
    std::array<bool, 256> table {};
    // 160 and 255 matter only to the byte forms, as the string forms refuse non-ASCII text before
    // decoding.
    for (uint8_t b : { 9, 10, 11, 12, 13, 32, 160, 255 }) table[b] = true;
    return table;
}

constexpr std::array<bool, 256> kSpace = makeSpaceTable();

// Tells the alphabets apart by character 62, '-' or '+'. A third alphabet would be decoded with
// one of these two tables, whatever its other characters.
const DecodeTable& tableFor(const char* charset)
{
    return charset[62] == '-' ? kWebSafeTable : kStandardTable;
}

bool isAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::optional<std::string> toText(std::optional<fnd::Data> bytes)
{
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

// Padded output takes four characters for each started group of three bytes; unpadded output takes
// the bits divided by six, rounded up. Five bytes give 8 and 7.
size_t YAJL_PXBase64::encodedLength(size_t length, Padding padded)
{
    if (padded == Padding::Yes) return (length + 2) / 3 * 4;
    return (length * 8 + 5) / 6;
}

// An upper bound, three bytes for each started group of four characters: 7 characters reserve 6
// bytes though they hold at most 5. White space and padding count too, so callers trim the result.
size_t YAJL_PXBase64::decodedCapacity(size_t length)
{
    return (length + 3) / 4 * 3;
}

size_t YAJL_PXBase64::baseEncode(
    const uint8_t* src, size_t srcLen, uint8_t* dest, size_t destLen, const char* charset, Padding padded)
{
    // The room is checked once for the whole output, so the loop below writes without further
    // checks and a refusal leaves dest untouched.
    if (!src || !dest || srcLen == 0 || destLen < encodedLength(srcLen, padded)) return 0;
    size_t out = 0;
    size_t i = 0;
    // Three bytes become four 6-bit indexes: "Man" (4D 61 6E) gives 19, 22, 5, 46, which is
    // "TWFu".
    for (; i + 3 <= srcLen; i += 3) {
        dest[out++] = charset[src[i] >> 2];
        dest[out++] = charset[((src[i] & 0x03) << 4) | (src[i + 1] >> 4)];
        dest[out++] = charset[((src[i + 1] & 0x0F) << 2) | (src[i + 2] >> 6)];
        dest[out++] = charset[src[i + 2] & 0x3F];
    }
    // The bits missing from the last character are filled with zeros, as baseDecode demands: "Ma"
    // becomes "TWE=" and "M" becomes "TQ==".
    if (srcLen - i == 2) {
        dest[out++] = charset[src[i] >> 2];
        dest[out++] = charset[((src[i] & 0x03) << 4) | (src[i + 1] >> 4)];
        dest[out++] = charset[(src[i + 1] & 0x0F) << 2];
        if (padded == Padding::Yes) dest[out++] = kPad;
    } else if (srcLen - i == 1) {
        dest[out++] = charset[src[i] >> 2];
        dest[out++] = charset[(src[i] & 0x03) << 4];
        if (padded == Padding::Yes) {
            dest[out++] = kPad;
            dest[out++] = kPad;
        }
    }
    return out;
}

// state counts the characters taken in the current group of four, and pending holds the bits
// already known of the next byte. For "TWE=", T (19) leaves pending 76; W (22) completes 77, 'M',
// and leaves 96; E (4) completes 97, 'a', and leaves 0. The 0 for failure is also the answer for
// input that holds no data, such as spaces alone.
size_t YAJL_PXBase64::baseDecode(
    const uint8_t* src, size_t srcLen, uint8_t* dest, size_t destLen, const char* charset, Padding requirePadding)
{
    if (!src || !dest || srcLen == 0) return 0;
    const DecodeTable& table = tableFor(charset);
    int state = 0;
    size_t out = 0;
    // The byte being assembled; its left-over bits must be zero when the input ends.
    uint8_t pending = 0;
    size_t i = 0;
    bool stoppedAtPad = false;
    while (i < srcLen && src[i] != 0) {
        uint8_t ch = src[i++];
        if (kSpace[ch]) continue;
        // Tested before the table lookup, where "=" would count as invalid.
        if (ch == kPad) {
            stoppedAtPad = true;
            break;
        }
        uint8_t value = table[ch];
        if (value == kInvalid) return 0;
        switch (state) {
        case 0:
            pending = static_cast<uint8_t>(value << 2);
            state = 1;
            break;
        case 1:
            // Room is checked for each byte as it is written, so on failure dest may already hold
            // part of the output.
            if (out >= destLen) return 0;
            dest[out++] = static_cast<uint8_t>(pending | (value >> 4));
            pending = static_cast<uint8_t>((value & 0x0F) << 4);
            state = 2;
            break;
        case 2:
            if (out >= destLen) return 0;
            dest[out++] = static_cast<uint8_t>(pending | (value >> 2));
            pending = static_cast<uint8_t>((value & 0x03) << 6);
            state = 3;
            break;
        default:
            if (out >= destLen) return 0;
            dest[out++] = static_cast<uint8_t>(pending | value);
            pending = 0;
            state = 0;
            break;
        }
    }

    if (stoppedAtPad) {
        // Padding can follow only two or three characters of a group: after none the group is
        // complete, and one character carries just 6 bits.
        if (state == 0 || state == 1) return 0;
        if (i >= srcLen) {
            if (state == 2) return 0; // the second "=" is missing
        } else {
            // Two characters need two pads, with white space allowed between them. This holds
            // where padding is optional too: "TQ==" and "TQ= =" decode, "TQ=" does not.
            if (state == 2) {
                while (i < srcLen && src[i] != 0 && kSpace[src[i]]) ++i;
                if (i >= srcLen || src[i] != kPad) return 0;
                ++i;
            }
            // After the padding only white space may follow, up to the end or a zero byte, so
            // "TWE==" is refused.
            for (; i < srcLen && src[i] != 0; ++i)
                if (!kSpace[src[i]]) return 0;
        }
    } else if (requirePadding == Padding::Yes ? state != 0 : state == 1) {
        // Without a pad, required padding means that only whole groups pass. Otherwise just a lone
        // last character is refused: "TWE" passes, "T" does not.
        return 0;
    }
    // "TQ" decodes to "M", but "TR" leaves pending at 16 and is refused, so a byte has no second
    // spelling.
    if (state != 0 && pending != 0) return 0;
    return out;
}

std::optional<fnd::Data> YAJL_PXBase64::baseEncode(
    const void* bytes, size_t length, const char* charset, Padding padded)
{
    if (!bytes || length == 0) return std::nullopt;
    fnd::Data out(encodedLength(length, padded));
    size_t written = baseEncode(static_cast<const uint8_t*>(bytes), length, out.data(), out.size(), charset, padded);
    if (written == 0) return std::nullopt;
    out.resize(written);
    return out;
}

std::optional<fnd::Data> YAJL_PXBase64::baseDecode(
    const void* bytes, size_t length, const char* charset, Padding requirePadding)
{
    if (!bytes || length == 0) return std::nullopt;
    fnd::Data out(decodedCapacity(length));
    size_t written
        = baseDecode(static_cast<const uint8_t*>(bytes), length, out.data(), out.size(), charset, requirePadding);
    if (written == 0) return std::nullopt;
    out.resize(written);
    return out;
}

std::optional<fnd::Data> YAJL_PXBase64::encodeData(const fnd::Data& data)
{
    return baseEncode(data.data(), data.size(), kStandardAlphabet, Padding::Yes);
}

std::optional<fnd::Data> YAJL_PXBase64::encodeBytes(const void* bytes, size_t length)
{
    return baseEncode(bytes, length, kStandardAlphabet, Padding::Yes);
}

std::optional<std::string> YAJL_PXBase64::stringByEncodingData(const fnd::Data& data)
{
    return toText(encodeData(data));
}

std::optional<std::string> YAJL_PXBase64::stringByEncodingBytes(const void* bytes, size_t length)
{
    return toText(encodeBytes(bytes, length));
}

std::optional<fnd::Data> YAJL_PXBase64::decodeData(const fnd::Data& data)
{
    return baseDecode(data.data(), data.size(), kStandardAlphabet, Padding::Yes);
}

std::optional<fnd::Data> YAJL_PXBase64::decodeBytes(const void* bytes, size_t length)
{
    return baseDecode(bytes, length, kStandardAlphabet, Padding::Yes);
}

std::optional<fnd::Data> YAJL_PXBase64::decodeString(std::string_view string)
{
    // Without this check the bytes 160 and 255 would be skipped as white space instead of failing
    // the text.
    if (!isAscii(string)) return std::nullopt;
    return baseDecode(string.data(), string.size(), kStandardAlphabet, Padding::Yes);
}

std::optional<fnd::Data> YAJL_PXBase64::webSafeEncodeData(const fnd::Data& data, Padding padded)
{
    return baseEncode(data.data(), data.size(), kWebSafeAlphabet, padded);
}

std::optional<fnd::Data> YAJL_PXBase64::webSafeEncodeBytes(const void* bytes, size_t length, Padding padded)
{
    return baseEncode(bytes, length, kWebSafeAlphabet, padded);
}

std::optional<std::string> YAJL_PXBase64::stringByWebSafeEncodingData(const fnd::Data& data, Padding padded)
{
    return toText(webSafeEncodeData(data, padded));
}

std::optional<std::string> YAJL_PXBase64::stringByWebSafeEncodingBytes(const void* bytes, size_t length, Padding padded)
{
    return toText(webSafeEncodeBytes(bytes, length, padded));
}

// Padding::No makes padding optional here, not forbidden: "TQ" and "TQ==" both decode.
std::optional<fnd::Data> YAJL_PXBase64::webSafeDecodeData(const fnd::Data& data)
{
    return baseDecode(data.data(), data.size(), kWebSafeAlphabet, Padding::No);
}

std::optional<fnd::Data> YAJL_PXBase64::webSafeDecodeBytes(const void* bytes, size_t length)
{
    return baseDecode(bytes, length, kWebSafeAlphabet, Padding::No);
}

std::optional<fnd::Data> YAJL_PXBase64::webSafeDecodeString(std::string_view string)
{
    if (!isAscii(string)) return std::nullopt;
    return baseDecode(string.data(), string.size(), kWebSafeAlphabet, Padding::No);
}

} // namespace lumentra
