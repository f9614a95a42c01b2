#pragma once
// Writes values as UTF-8 JSON text, returned as a string value or a byte buffer value. A value of a kind JSON
// has no text for goes to the formatter (a function, or a delegate and the name of its operation) for a
// replacement. Failures give nothing and one error in "JCErrorDomain" (code -1, the message only); misuse of the
// delegate raises NSInvalidArgumentException.
#include <functional>
#include <optional>
#include <string_view>

#include "foundation/Error.h"
#include "util/json/jsoncodec/JSONCodecTypes.h"

namespace lumentra {

// Answers a replacement for a value the serializer cannot write, or nothing.
using JCUnsupportedClassFormatter = std::function<std::optional<fnd::Value>(const fnd::Value&)>;

// An object that formats unsupported values through one of its operations, reached by name.
class JCSerializerDelegate {
public:
    virtual ~JCSerializerDelegate() = default;
    virtual bool respondsToSelector(std::string_view selector) const = 0;
    virtual std::optional<fnd::Value> performSelector(std::string_view selector, const fnd::Value& object) = 0;
};

class JCSerializer {
public:
    // `options` are JCSerializeOptionFlags, `encodeOption` a JCEncodeOption; `block`, `delegate` and `selector`
    // may be empty. `error`, when given, is cleared first and receives the first error.
    static std::optional<fnd::Value> serializeObject(const fnd::Value& object, unsigned options, unsigned encodeOption,
        const JCUnsupportedClassFormatter& block, JCSerializerDelegate* delegate, const char* selector,
        std::optional<fnd::Error>* error);
};

} // namespace lumentra
