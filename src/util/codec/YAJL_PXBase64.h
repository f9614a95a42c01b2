#pragma once
// Base64 (RFC 4648) in the standard alphabet, where padding is always written and always required, and in the
// web-safe alphabet ("-" and "_"), where padding is optional both ways.
//
// Every operation answers nothing (std::nullopt) on failure, and an empty input is a failure too. Decoding
// skips white space (tab, line feed, vertical tab, form feed, carriage return, space, and the bytes 160 and 255),
// ends at a zero byte, and refuses left-over bits that are not zero. The text forms take and give ASCII; a text
// with any other character does not decode.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace lumentra {

enum class Padding : bool { No, Yes };

class YAJL_PXBase64 {
public:
    static std::optional<fnd::Data> encodeData(const fnd::Data& data);
    static std::optional<fnd::Data> encodeBytes(const void* bytes, size_t length);
    static std::optional<std::string> stringByEncodingData(const fnd::Data& data);
    static std::optional<std::string> stringByEncodingBytes(const void* bytes, size_t length);

    static std::optional<fnd::Data> decodeData(const fnd::Data& data);
    static std::optional<fnd::Data> decodeBytes(const void* bytes, size_t length);
    static std::optional<fnd::Data> decodeString(std::string_view string);

    static std::optional<fnd::Data> webSafeEncodeData(const fnd::Data& data, Padding padded);
    static std::optional<fnd::Data> webSafeEncodeBytes(const void* bytes, size_t length, Padding padded);
    static std::optional<std::string> stringByWebSafeEncodingData(const fnd::Data& data, Padding padded);
    static std::optional<std::string> stringByWebSafeEncodingBytes(const void* bytes, size_t length, Padding padded);

    static std::optional<fnd::Data> webSafeDecodeData(const fnd::Data& data);
    static std::optional<fnd::Data> webSafeDecodeBytes(const void* bytes, size_t length);
    static std::optional<fnd::Data> webSafeDecodeString(std::string_view string);

    // The working forms under the operations above. `charset` is one of the two 64-character alphabets.
    // The buffer forms write into `dest` (at least destLen bytes) and answer the count written, 0 on failure.
    static std::optional<fnd::Data> baseEncode(const void* bytes, size_t length, const char* charset, Padding padded);
    static std::optional<fnd::Data> baseDecode(
        const void* bytes, size_t length, const char* charset, Padding requirePadding);
    static size_t baseEncode(
        const uint8_t* src, size_t srcLen, uint8_t* dest, size_t destLen, const char* charset, Padding padded);
    static size_t baseDecode(
        const uint8_t* src, size_t srcLen, uint8_t* dest, size_t destLen, const char* charset, Padding requirePadding);

    // Output sizes for a given input length.
    static size_t encodedLength(size_t length, Padding padded);
    static size_t decodedCapacity(size_t length);

    static const char kStandardAlphabet[65];
    static const char kWebSafeAlphabet[65];
};

} // namespace lumentra
