#pragma once
// JSON output of the tool: UTF-8 (ill-formed text becomes U+FFFD), strings escaped, an absent value as
// null. Objects are written in the order their keys are given, so a command decides the order it prints.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"

namespace lumentra::tool {

class JsonOut {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next value inside an object.
    void key(std::string_view name);

    void null();
    void boolean(bool b);
    void integer(int64_t i);
    void number(double d); // a value that is not finite is written as null
    void string(std::string_view utf8);
    void optionalString(const std::optional<std::string>& utf8); // null when absent
    // A whole value: dictionaries in key order, URLs as their text, dates as seconds, data and other objects
    // as null.
    void value(const fnd::Value& v);

    // The text so far, ended by a line break.
    std::string text() const { return m_out + "\n"; }

    static std::string quote(std::string_view utf8);

private:
    void beforeValue();
    void newline();

    std::string m_out;
    // One entry per open container: whether it already holds an element.
    std::vector<bool> m_hasElements;
    bool m_afterKey = false;
};

} // namespace lumentra::tool
