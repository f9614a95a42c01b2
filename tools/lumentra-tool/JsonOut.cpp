/*
 * Builds indented JSON in one growing string. Each writer of a value calls beforeValue first,
 * directly or through another writer, and that is where commas and line breaks are decided. The
 * stack m_hasElements gives both the nesting depth and whether a comma is due; m_afterKey tells a
 * value that it belongs to the key just written. Callers must close what they open, innermost
 * first, and give a key before each value in an object.
 */
#include "JsonOut.h"

#include <cmath>

#include "foundation/Text.h"
#include "util/json/JSONText.h"

namespace lumentra::tool {

namespace {

constexpr int kIndent = 2;

} // namespace

std::string JsonOut::quote(std::string_view utf8)
{
    const std::string valid = fnd::isValidUtf8(utf8) ? std::string(utf8) : fnd::toUtf8(fnd::toUtf16(utf8));
    std::string out;
    json::appendQuoted(out, valid);
    return out;
}

void JsonOut::newline()
{
    m_out += '\n';
    m_out.append(m_hasElements.size() * kIndent, ' ');
}

void JsonOut::beforeValue()
{
    // key() has already placed the comma and the indentation, so its value follows on the same
    // line.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_hasElements.empty()) return;
    if (m_hasElements.back()) m_out += ',';
    m_hasElements.back() = true;
    newline();
}

void JsonOut::key(std::string_view name)
{
    beforeValue();
    m_out += quote(name);
    m_out += ": ";
    m_afterKey = true;
}

void JsonOut::beginObject()
{
    beforeValue();
    m_out += '{';
    m_hasElements.push_back(false);
}

void JsonOut::endObject()
{
    // Read before the pop, while the line break comes after it, so that the brace lands at the
    // parent's depth; an empty object stays {}.
    const bool any = m_hasElements.back();
    m_hasElements.pop_back();
    if (any) newline();
    m_out += '}';
}

void JsonOut::beginArray()
{
    beforeValue();
    m_out += '[';
    m_hasElements.push_back(false);
}

void JsonOut::endArray()
{
    const bool any = m_hasElements.back();
    m_hasElements.pop_back();
    if (any) newline();
    m_out += ']';
}

void JsonOut::null()
{
    beforeValue();
    m_out += "null";
}

void JsonOut::boolean(bool b)
{
    beforeValue();
    m_out += b ? "true" : "false";
}

void JsonOut::integer(int64_t i)
{
    beforeValue();
    m_out += std::to_string(i);
}

void JsonOut::number(double d)
{
    if (!std::isfinite(d)) return null();
    beforeValue();
    // Seventeen significant digits bring back the same double when read: 0.1 prints as
    // 0.10000000000000001.
    m_out += fnd::format("%.17g", d);
}

void JsonOut::optionalString(const std::optional<std::string>& utf8)
{
    if (utf8)
        string(*utf8);
    else
        null();
}

void JsonOut::string(std::string_view utf8)
{
    beforeValue();
    m_out += quote(utf8);
}

void JsonOut::value(const fnd::Value& v)
{
    switch (v.type()) {
    case fnd::ValueType::Url:
        return string(v.urlString());
    case fnd::ValueType::Bool:
        return boolean(v.asBool());
    case fnd::ValueType::Number:
        if (v.isIntegerNumber()) {
            // Unsigned values can exceed what integer() takes as int64_t, such as 2^63, so they
            // are written here.
            if (v.numberType() == fnd::NumberType::UInt64) {
                beforeValue();
                m_out += std::to_string(v.asUnsigned());
                return;
            }
            return integer(v.asInt());
        }
        return number(v.asDouble());
    case fnd::ValueType::String:
        return string(v.asString());
    case fnd::ValueType::Date:
        return number(v.asDate());
    case fnd::ValueType::Array:
        beginArray();
        for (const fnd::Value& item : v.asArray()) value(item);
        return endArray();
    case fnd::ValueType::Dictionary:
        beginObject();
        for (const auto& [name, item] : v.asDictionary()) {
            key(name);
            value(item);
        }
        return endObject();
    default:
        // Null, data and objects of other kinds.
        return null();
    }
}

} // namespace lumentra::tool
