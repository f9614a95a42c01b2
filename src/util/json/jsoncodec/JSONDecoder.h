#pragma once
// A strict UTF-8 JSON decoder. The top-level value must be an array or an object; results are immutable
// (`object…`) or mutable at every level (`mutableObject…`) JCArray/JCDictionary containers; strings are
// immutable, numbers signed or unsigned 64-bit integers or doubles, true/false the shared booleans.
//
// Bad JSON gives nothing and, through `error`, one error in "JCErrorDomain" (code -1) with the message and the
// keys "JCAtIndexKey" (byte offset) and "JCLineNumberKey" (line from 1); `error` is left alone on success.
// Misuse raises fnd::Exception: NSInvalidArgumentException for parse options above 15 ("Invalid parse
// options.") and for a null byte pointer ("The string argument is NULL.").
//
// A decoder serves one thread at a time and may be used for any number of parses.
#include <cstddef>
#include <memory>
#include <optional>

#include "foundation/Error.h"
#include "util/json/jsoncodec/JSONCodecTypes.h"

namespace lumentra {

class JSONDecoder {
public:
    static std::unique_ptr<JSONDecoder> decoder();
    static std::unique_ptr<JSONDecoder> decoderWithParseOptions(unsigned parseOptions);
    JSONDecoder()
        : JSONDecoder(0)
    {
    }
    explicit JSONDecoder(unsigned parseOptions);
    ~JSONDecoder();
    JSONDecoder(const JSONDecoder&) = delete;
    JSONDecoder& operator=(const JSONDecoder&) = delete;

    std::optional<fnd::Value> objectWithUTF8String(
        const char* bytes, size_t length, std::optional<fnd::Error>* error = nullptr);
    std::optional<fnd::Value> parseUTF8String(
        const char* bytes, size_t length, std::optional<fnd::Error>* error = nullptr)
    {
        return objectWithUTF8String(bytes, length, error);
    }
    std::optional<fnd::Value> objectWithData(const fnd::Data& data, std::optional<fnd::Error>* error = nullptr);
    std::optional<fnd::Value> parseJSONData(const fnd::Data& data, std::optional<fnd::Error>* error = nullptr)
    {
        return objectWithData(data, error);
    }
    std::optional<fnd::Value> mutableObjectWithUTF8String(
        const char* bytes, size_t length, std::optional<fnd::Error>* error = nullptr);
    std::optional<fnd::Value> mutableObjectWithData(const fnd::Data& data, std::optional<fnd::Error>* error = nullptr);

    // Empties the cache of recently decoded strings, which only saves work.
    void clearCache();

    unsigned parseOptions() const { return m_parseOptions; }

private:
    struct State;
    std::optional<fnd::Value> parse(
        const char* bytes, size_t length, fnd::Mutability mutability, std::optional<fnd::Error>* error);

    unsigned m_parseOptions;
    std::unique_ptr<State> m_state;
};

} // namespace lumentra
