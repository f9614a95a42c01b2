/*
 * Serialises single values onto the end of a byte buffer, most significant byte first. The wider
 * appends build on the narrower ones: floating-point values go out as integers of the same bits,
 * timestamps as longs, and strings and blocks as a length followed by bytes. Strings are shortened
 * and checked for a UTF-8 form before their length is written, so the length matches the bytes
 * after it. No state is kept between calls; the order of the appends alone fixes the layout of a
 * record.
 */
#include "telemetry/beacon/BeaconProtocolData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "foundation/Log.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

constexpr size_t kLongestShortData = 65535;
constexpr size_t kLongestString = 255;

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-8 form, or none for text with a lone surrogate.
std::optional<std::string> strictUtf8(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // A high unit followed by a low one is a valid pair, and both are skipped: D83D DE00
        // passes, while D83D at the end of the text or a DE00 without its partner yields none.
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
            ++i;
        else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i]))
            return std::nullopt;
    }
    return fnd::toUtf8(text);
}

// The length must fit 16 bits. It does for limited strings: 255 UTF-16 units take at most 3 bytes
// each, 765 in all.
void appendBytes(const std::string& bytes, fnd::Data& data)
{
    BeaconProtocolData::appendUshort(static_cast<uint16_t>(bytes.size()), data);
    data.insert(data.end(), bytes.begin(), bytes.end());
}

} // namespace

void BeaconProtocolData::appendBoolean(bool value, fnd::Data& data)
{
    data.push_back(value ? 1 : 0);
}

void BeaconProtocolData::appendByte(int8_t value, fnd::Data& data)
{
    data.push_back(static_cast<uint8_t>(value));
}

void BeaconProtocolData::appendUshort(uint16_t value, fnd::Data& data)
{
    data.push_back(static_cast<uint8_t>(value >> 8));
    data.push_back(static_cast<uint8_t>(value));
}

void BeaconProtocolData::appendInt(int32_t value, fnd::Data& data)
{
    // Shifting the unsigned form avoids sign handling; -2 is written as FF FF FF FE.
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(bits >> shift));
}

void BeaconProtocolData::appendLong(int64_t value, fnd::Data& data)
{
    const auto bits = static_cast<uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(bits >> shift));
}

void BeaconProtocolData::appendFloat(float value, fnd::Data& data)
{
    // The bits are copied, not converted: 1.0 goes out as 3F 80 00 00.
    appendInt(static_cast<int32_t>(std::bit_cast<uint32_t>(value)), data);
}

void BeaconProtocolData::appendDouble(double value, fnd::Data& data)
{
    appendLong(static_cast<int64_t>(std::bit_cast<uint64_t>(value)), data);
}

void BeaconProtocolData::appendTimestamp(const fnd::Date& date, fnd::Data& data)
{
    // The bounds lie just inside the 64-bit range, because converting a double beyond that range
    // to an integer is undefined.
    const double milliseconds = std::trunc(date.timeIntervalSince1970() * 1000.0);
    appendLong(static_cast<int64_t>(std::clamp(milliseconds, -9.2e18, 9.2e18)), data);
}

void BeaconProtocolData::appendString(std::u16string_view text, fnd::Data& data)
{
    std::optional<std::string> utf8 = strictUtf8(limitStringLength(text));
    appendBytes(utf8 ? *utf8 : std::string(), data);
}

void BeaconProtocolData::appendString(std::string_view utf8, fnd::Data& data)
{
    if (!fnd::isValidUtf8(utf8)) {
        appendUshort(0, data);
        return;
    }
    // The limit counts UTF-16 units for UTF-8 input too: 300 letters of two bytes each become 255
    // letters and 510 bytes. The temporary behind the view lives until the call returns.
    appendString(std::u16string_view(fnd::toUtf16(utf8)), data);
}

void BeaconProtocolData::appendShortData(const fnd::Data& block, fnd::Data& data)
{
    size_t length = block.size();
    // Without the cut, a block of 70,000 bytes would announce 4,464, its length modulo 65,536, and
    // a reader would lose its place.
    if (length > kLongestShortData) {
        fnd::logf(fnd::LogLevel::Warning, "Beacon: a block of %zu bytes is cut to %zu in a record", length,
            kLongestShortData);
        length = kLongestShortData;
    }
    appendUshort(static_cast<uint16_t>(length), data);
    data.insert(data.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(length));
}

void BeaconProtocolData::appendTinyData(const fnd::Data& block, fnd::Data& data)
{
    // A block of 20 bytes is written whole; one of 300 gives the length 44 and its first 44 bytes.
    const auto length = static_cast<uint8_t>(block.size() & 0xFF);
    data.push_back(length);
    data.insert(data.end(), block.begin(), block.begin() + length);
}

int64_t BeaconProtocolData::timeIntervalFrom(const std::optional<fnd::Date>& from, const std::optional<fnd::Date>& to)
{
    if (!from || !to) return 0;
    // The difference is taken before truncating: from 1.0006 s to 2.0004 s gives 999, whereas
    // subtracting two truncated timestamps would give 1000.
    const double milliseconds = std::trunc((to->timeIntervalSince1970() - from->timeIntervalSince1970()) * 1000.0);
    // This catches NaN, which clamping would let through to the integer conversion.
    if (!std::isfinite(milliseconds)) return 0;
    return static_cast<int64_t>(std::clamp(milliseconds, -9.2e18, 9.2e18));
}

std::u16string BeaconProtocolData::limitStringLength(std::u16string_view text)
{
    if (text.size() <= kLongestString) return std::u16string(text);
    size_t length = kLongestString;
    // Cutting between the two halves of a pair would leave a lone surrogate, which has no UTF-8 form: the whole
    // text would then be lost.
    if (isHighSurrogate(text[length - 1]) && isLowSurrogate(text[length])) --length;
    return std::u16string(text.substr(0, length));
}

int32_t BeaconProtocolData::clampToInt32(int64_t milliseconds)
{
    // Thirty days, 2,592,000,000 ms, become 2,147,483,647; a plain cast would turn them negative.
    return static_cast<int32_t>(
        std::clamp<int64_t>(milliseconds, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace lumentra
