/*
 * Decodes JSON from a UTF-16 string or a byte buffer. The public functions only choose mutability,
 * options and error slot; decodeString and decodeData do the work with a JSONDecoder made for that
 * one call, so no decoder is shared between calls. Strings pass through lossyUtf8 first, while
 * buffers go to the decoder as they are.
 */
#include "util/json/jsoncodec/JSONCodecDeserializing.h"

#include <string>

#include "util/json/JSONText.h"
#include "util/json/jsoncodec/JSONDecoder.h"

namespace lumentra {

namespace {

// UTF-16 to UTF-8, a lone surrogate becoming "?" as the platform's lossy conversion does.
std::string lossyUtf8(std::u16string_view s)
{
    std::string out;
    // Exact for pure ASCII only; other units can need up to three bytes each, and the string then
    // grows.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t unit = s[i];
        // The size is tested before s[i + 1] is read, so a high surrogate at the very end falls
        // through to the "?" branch.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            json::appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (s[i + 1] - 0xDC00u));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += '?';
        } else {
            json::appendUtf8(out, unit);
        }
    }
    return out;
}

std::optional<fnd::Value> decodeString(
    std::u16string_view string, unsigned options, fnd::Mutability mutability, std::optional<fnd::Error>* error)
{
    // Held in a local so that the bytes stay alive until the decoder call has returned.
    std::string utf8 = lossyUtf8(string);
    JSONDecoder decoder(options);
    return mutability == fnd::Mutability::Mutable ? decoder.mutableObjectWithUTF8String(utf8.data(), utf8.size(), error)
                                                  : decoder.objectWithUTF8String(utf8.data(), utf8.size(), error);
}

std::optional<fnd::Value> decodeData(
    const fnd::Data& data, unsigned options, fnd::Mutability mutability, std::optional<fnd::Error>* error)
{
    JSONDecoder decoder(options);
    return mutability == fnd::Mutability::Mutable ? decoder.mutableObjectWithData(data, error)
                                                  : decoder.objectWithData(data, error);
}

} // namespace

std::optional<fnd::Value> objectFromJSONString(std::u16string_view string)
{
    // With no error slot the caller cannot learn why decoding failed; the variant with parse
    // options can pass one.
    return decodeString(string, 0, fnd::Mutability::Immutable, nullptr);
}

std::optional<fnd::Value> objectFromJSONStringWithParseOptions(
    std::u16string_view string, unsigned parseOptions, std::optional<fnd::Error>* error)
{
    return decodeString(string, parseOptions, fnd::Mutability::Immutable, error);
}

std::optional<fnd::Value> mutableObjectFromJSONString(std::u16string_view string)
{
    return decodeString(string, 0, fnd::Mutability::Mutable, nullptr);
}

std::optional<fnd::Value> mutableObjectFromJSONStringWithParseOptions(
    std::u16string_view string, unsigned parseOptions, std::optional<fnd::Error>* error)
{
    // Mutability travels as its own argument and selects the decoder method; it is not part of the
    // parse options.
    return decodeString(string, parseOptions, fnd::Mutability::Mutable, error);
}

std::optional<fnd::Value> objectFromJSONData(const fnd::Data& data)
{
    return decodeData(data, 0, fnd::Mutability::Immutable, nullptr);
}

std::optional<fnd::Value> objectFromJSONDataWithParseOptions(
    const fnd::Data& data, unsigned parseOptions, std::optional<fnd::Error>* error)
{
    return decodeData(data, parseOptions, fnd::Mutability::Immutable, error);
}

std::optional<fnd::Value> mutableObjectFromJSONData(const fnd::Data& data)
{
    return decodeData(data, 0, fnd::Mutability::Mutable, nullptr);
}

std::optional<fnd::Value> mutableObjectFromJSONDataWithParseOptions(
    const fnd::Data& data, unsigned parseOptions, std::optional<fnd::Error>* error)
{
    return decodeData(data, parseOptions, fnd::Mutability::Mutable, error);
}

} // namespace lumentra
