#pragma once
// The application's own JSON reading and writing over yajl: a string or a byte buffer becomes a value tree, and
// any JSON value becomes text.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "util/json/yajl/YAJLTypes.h"

namespace lumentra {

// The root container of the text (nothing for a text without one), read with options 0. Raises
// "YAJLParserException" with the error's description when the text is not JSON.
std::optional<fnd::Value> yajl_JSON(const fnd::Value& receiver);
// As yajl_JSONWithOptions with options 0.
std::optional<fnd::Value> yajl_JSON(const fnd::Value& receiver, std::optional<fnd::Error>* error);
// Reads a byte buffer, or a string as its UTF-8 bytes, and answers the root built before any error; `error`,
// when given, receives the error or nothing. Any other receiver raises "YAJLParsingUnsupportedException".
std::optional<fnd::Value> yajl_JSONWithOptions(
    const fnd::Value& receiver, unsigned options, std::optional<fnd::Error>* error);

// The value as compact JSON text (a YAJLGen with options 0 and the indent "  ").
std::string yajl_JSONString(const fnd::Value& value);
std::string yajl_JSONStringWithOptions(const fnd::Value& value, unsigned options, std::string_view indentString);

} // namespace lumentra
