/*
 * Encodes bytes as Base64 text broken into 72-character lines. The length function sizes the
 * buffer, the raw encoder fills it in one pass, and the string variant joins the two, so the
 * length formula and the encoder's line breaks must stay in step.
 */
#include "share/oauth/OABase64.h"

namespace lumentra {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 72;

} // namespace

size_t OABase64EncodedLength(size_t length)
{
    // Adding 2 rounds up to whole groups: 20 bytes give 22 / 3 * 4 = 28 characters and no break,
    // 54 bytes give 72 and one break, 74 in all.
    const size_t characters = (length + 2) / 3 * 4;
    return characters + characters / kLineLength * 2;
}

bool OABase64Encode(const uint8_t* bytes, size_t length, char* output, size_t* outputLength)
{
    const size_t needed = OABase64EncodedLength(length);
    if (!outputLength || *outputLength < needed || (needed && !output)) return false;
    size_t written = 0;
    size_t onLine = 0;
    for (size_t i = 0; i < length; i += 3) {
        const size_t left = length - i;
        const uint32_t group = uint32_t(bytes[i]) << 16 | (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0)
            | (left > 2 ? uint32_t(bytes[i + 2]) : 0);
        const char quad[4] = { kAlphabet[group >> 18 & 63], kAlphabet[group >> 12 & 63],
            left > 1 ? kAlphabet[group >> 6 & 63] : '=', left > 2 ? kAlphabet[group & 63] : '=' };
        for (char c : quad) {
            output[written++] = c;
            // 72 is a multiple of 4, so breaks fall between quads, and a text whose last line is
            // full ends with a break too.
            if (++onLine == kLineLength) {
                output[written++] = '\r';
                output[written++] = '\n';
                onLine = 0;
            }
        }
    }
    *outputLength = written;
    return true;
}

std::string OABase64EncodedString(const uint8_t* bytes, size_t length)
{
    std::string text(OABase64EncodedLength(length), '\0');
    size_t written = text.size();
    OABase64Encode(bytes, length, text.data(), &written);
    text.resize(written);
    return text;
}

} // namespace lumentra
