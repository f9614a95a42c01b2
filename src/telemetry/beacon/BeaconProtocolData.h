#pragma once
// The appends from which the analytics SDK's binary records are built: each adds one value to a growing buffer,
// every number of more than one byte big-endian; with the SDK's millisecond time arithmetic and its string limit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Date.h"
#include "foundation/Value.h"

namespace lumentra {

class BeaconProtocolData {
public:
    static void appendBoolean(bool value, fnd::Data& data);
    static void appendByte(int8_t value, fnd::Data& data);
    static void appendUshort(uint16_t value, fnd::Data& data);
    static void appendInt(int32_t value, fnd::Data& data);
    static void appendLong(int64_t value, fnd::Data& data);
    // The IEEE 754 bit patterns.
    static void appendFloat(float value, fnd::Data& data);
    static void appendDouble(double value, fnd::Data& data);
    // Milliseconds since 1970 (truncated toward zero) as 8 bytes.
    static void appendTimestamp(const fnd::Date& date, fnd::Data& data);
    // A 2-byte length N, then the N bytes of the UTF-8 form of limitStringLength(text); a text that has no UTF-8
    // form (a lone surrogate) is written as the length 0 alone.
    static void appendString(std::u16string_view text, fnd::Data& data);
    // The same for UTF-8 text; ill-formed UTF-8 is written as the length 0 alone.
    static void appendString(std::string_view utf8, fnd::Data& data);
    // A 2-byte length, then the bytes. The length field holds at most 65,535: a longer block is cut to its first
    // 65,535 bytes (and the cut logged), so that the length always describes what follows.
    static void appendShortData(const fnd::Data& block, fnd::Data& data);
    // A length byte (the low eight bits of the block's length), then that many leading bytes of the block.
    static void appendTinyData(const fnd::Data& block, fnd::Data& data);

    // (seconds since 1970 of `to` − those of `from`) × 1000, truncated toward zero; 0 when either is missing.
    static int64_t timeIntervalFrom(const std::optional<fnd::Date>& from, const std::optional<fnd::Date>& to);
    // The text itself below 256 UTF-16 units, else its first 255, or 254 where the 255th would split a surrogate
    // pair.
    static std::u16string limitStringLength(std::u16string_view text);
    // Milliseconds that a record keeps in 32 bits: beyond about ±24.8 days they stop at the largest that fits.
    static int32_t clampToInt32(int64_t milliseconds);
};

} // namespace lumentra
