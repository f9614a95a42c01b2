/*
 * Gives the JSON text of a value as a string or as bytes, with overloads for plain strings, for
 * containers and for the two ways of formatting unsupported values. Each overload builds an encode
 * option that says what the top value must be and which kind of result to make, and serialize
 * hands it to JCSerializer. asString or asData then unwraps the result, so the output kind in the
 * option has to match the unwrapper around the call.
 */
#include "util/json/jsoncodec/JSONCodecSerializing.h"

namespace lumentra {

namespace {

// An empty function, which the serializer treats as no formatter. It is a named object because the
// serializer holds a reference to it while it works.
const JCUnsupportedClassFormatter kNoFormatter;

std::optional<fnd::Value> serialize(const fnd::Value& receiver, unsigned options, unsigned encodeOption,
    const JCUnsupportedClassFormatter& block, JCSerializerDelegate* delegate, const char* selector,
    std::optional<fnd::Error>* error)
{
    return JCSerializer::serializeObject(receiver, options, encodeOption, block, delegate, selector, error);
}

// Only No adds a flag. Leaving out the quotes does not turn off escaping: a"b still comes out as
// a\"b.
unsigned stringEncoding(IncludeQuotes includeQuotes)
{
    return JCOutputRequireString | (includeQuotes == IncludeQuotes::No ? JCOutputOmitQuotes : 0u);
}

std::optional<std::string> asString(std::optional<fnd::Value> v)
{
    // A failed serialization arrives here as an empty optional and is passed on as one.
    if (!v) return std::nullopt;
    return v->asString();
}

std::optional<fnd::Data> asData(std::optional<fnd::Value> v)
{
    if (!v) return std::nullopt;
    return v->asData();
}

} // namespace

std::optional<std::string> JSONString(const fnd::Value& receiver)
{
    // A string needs the overload with IncludeQuotes, since the other one demands a container and
    // would fail on it. Numbers, booleans and null take the second way and give nothing.
    if (receiver.isString()) return JSONStringWithOptions(receiver, 0, IncludeQuotes::Yes, nullptr);
    return JSONStringWithOptions(receiver, 0, nullptr);
}

std::optional<fnd::Data> JSONData(const fnd::Value& receiver)
{
    if (receiver.isString()) return JSONDataWithOptions(receiver, 0, IncludeQuotes::Yes, nullptr);
    return JSONDataWithOptions(receiver, 0, nullptr);
}

std::optional<std::string> JSONStringWithOptions(
    const fnd::Value& string, unsigned options, IncludeQuotes includeQuotes, std::optional<fnd::Error>* error)
{
    return asString(serialize(
        string, options, stringEncoding(includeQuotes) | JCOutputAsString, kNoFormatter, nullptr, nullptr, error));
}

std::optional<fnd::Data> JSONDataWithOptions(
    const fnd::Value& string, unsigned options, IncludeQuotes includeQuotes, std::optional<fnd::Error>* error)
{
    return asData(serialize(
        string, options, stringEncoding(includeQuotes) | JCOutputAsData, kNoFormatter, nullptr, nullptr, error));
}

std::optional<std::string> JSONStringWithOptions(
    const fnd::Value& collection, unsigned options, std::optional<fnd::Error>* error)
{
    return asString(serialize(
        collection, options, JCOutputRequireCollection | JCOutputAsString, kNoFormatter, nullptr, nullptr, error));
}

std::optional<fnd::Data> JSONDataWithOptions(
    const fnd::Value& collection, unsigned options, std::optional<fnd::Error>* error)
{
    return asData(serialize(
        collection, options, JCOutputRequireCollection | JCOutputAsData, kNoFormatter, nullptr, nullptr, error));
}

std::optional<std::string> JSONStringWithOptions(const fnd::Value& collection, unsigned options,
    JCSerializerDelegate* delegate, const char* selector, std::optional<fnd::Error>* error)
{
    // A delegate with a null selector, or one that does not respond to it, raises an exception
    // here instead of filling `error`.
    return asString(serialize(
        collection, options, JCOutputRequireCollection | JCOutputAsString, kNoFormatter, delegate, selector, error));
}

std::optional<fnd::Data> JSONDataWithOptions(const fnd::Value& collection, unsigned options,
    JCSerializerDelegate* delegate, const char* selector, std::optional<fnd::Error>* error)
{
    return asData(serialize(
        collection, options, JCOutputRequireCollection | JCOutputAsData, kNoFormatter, delegate, selector, error));
}

std::optional<std::string> JSONStringWithOptions(const fnd::Value& collection, unsigned options,
    const JCUnsupportedClassFormatter& block, std::optional<fnd::Error>* error)
{
    // The selector is looked at only together with a delegate, so both can be null here.
    return asString(
        serialize(collection, options, JCOutputRequireCollection | JCOutputAsString, block, nullptr, nullptr, error));
}

std::optional<fnd::Data> JSONDataWithOptions(const fnd::Value& collection, unsigned options,
    const JCUnsupportedClassFormatter& block, std::optional<fnd::Error>* error)
{
    return asData(
        serialize(collection, options, JCOutputRequireCollection | JCOutputAsData, block, nullptr, nullptr, error));
}

} // namespace lumentra
