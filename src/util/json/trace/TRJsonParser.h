#pragma once
// Reads JSON text into values: objects as mutable dictionaries, arrays as mutable arrays, strings as strings,
// every number as a decimal number (its base-10 digits and a power of ten), true and false as the shared
// booleans. Commas between elements and members may be left out. Failures answer nothing and leave the
// error trace (see TRJsonBase).
//
// The text must be UTF-8 and ends at its first NUL character; a text that is not UTF-8 cannot be a string of
// characters and counts as no input ("Input was 'nil'").
#include <optional>
#include <string>
#include <string_view>

#include "util/json/trace/TRJsonBase.h"

namespace lumentra {

class TRJsonParser : public TRJsonBase {
public:
    // An array or a dictionary; anything else fails with "Valid fragment, but not JSON".
    std::optional<fnd::Value> objectWithString(std::optional<std::string_view> string);
    // Any value.
    std::optional<fnd::Value> fragmentWithString(std::optional<std::string_view> string);

private:
    bool parseValue(fnd::Value& out);
    [[gnu::noinline]] bool parseScalar(fnd::Value& out);
    [[gnu::noinline]] void addKeyError(const std::string& key);
    bool parseArray(fnd::Value& out);
    bool parseObject(fnd::Value& out);
    bool parseString(std::string& out);
    bool parseUnicodeEscape(std::string& out);
    bool readQuad(uint32_t& value);
    bool parseNumber(fnd::Value& out);
    void skipWhitespace();
    bool atEnd() const { return m_c >= m_end; }

    const char* m_c = nullptr;
    const char* m_end = nullptr;
};

} // namespace lumentra
