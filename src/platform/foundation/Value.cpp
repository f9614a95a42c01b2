#include "foundation/Value.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "foundation/Text.h"

namespace lumentra::fnd {

namespace {
const std::string kEmptyString;
const Data kEmptyData;
const Array kEmptyArray;
const Dictionary kEmptyDictionary;
}  // namespace

Value::Value(Array a) : m_type(ValueType::Array), m_array(std::make_shared<Array>(std::move(a))) {}
Value::Value(Dictionary d) : m_type(ValueType::Dictionary), m_dict(std::make_shared<Dictionary>(std::move(d))) {}

Value Value::boolean(bool b)
{
    Value v;
    v.m_type = ValueType::Bool;
    v.m_bool = b;
    return v;
}

Value Value::integer(int64_t i, NumberType type)
{
    Value v;
    v.m_type = ValueType::Number;
    v.m_numberType = type;
    v.m_int = i;
    return v;
}

Value Value::unsignedInteger(uint64_t u)
{
    Value v;
    v.m_type = ValueType::Number;
    v.m_numberType = NumberType::UInt64;
    v.m_uint = u;
    return v;
}

Value Value::real(double d, NumberType type)
{
    Value v;
    v.m_type = ValueType::Number;
    v.m_numberType = type;
    v.m_real = d;
    return v;
}

Value Value::character(int8_t c) { return integer(c, NumberType::Char); }

Value Value::data(Data bytes)
{
    Value v;
    v.m_type = ValueType::Data;
    v.m_data = std::make_shared<Data>(std::move(bytes));
    return v;
}

Value Value::data(const void* bytes, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    return data(Data(p, p + size));
}

Value Value::date(double secondsSinceReferenceDate)
{
    Value v;
    v.m_type = ValueType::Date;
    v.m_real = secondsSinceReferenceDate;
    return v;
}

Value Value::array(Array items) { return Value(std::move(items)); }
Value Value::dictionary(Dictionary items) { return Value(std::move(items)); }
Value Value::fromUtf16(std::u16string_view s) { return Value(toUtf8(s)); }

bool Value::isIntegerNumber() const
{
    return isNumber() && m_numberType != NumberType::Float && m_numberType != NumberType::Double;
}

bool Value::asBool() const
{
    switch (m_type) {
    case ValueType::Bool: return m_bool;
    case ValueType::Number:
        if (m_numberType == NumberType::UInt64) return m_uint != 0;
        return isIntegerNumber() ? m_int != 0 : m_real != 0.0;
    case ValueType::String: {
        // As `boolValue`: skips leading white space, then Y/y/T/t or a non-zero digit is true.
        const std::string& s = *m_string;
        size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        while (i < s.size() && s[i] == '0') ++i;
        if (i >= s.size()) return false;
        char c = s[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default: return false;
    }
}

int64_t Value::asInt() const
{
    switch (m_type) {
    case ValueType::Bool: return m_bool ? 1 : 0;
    case ValueType::Number:
        if (m_numberType == NumberType::UInt64) return static_cast<int64_t>(m_uint);
        if (isIntegerNumber()) return m_int;
        if (std::isnan(m_real)) return 0;
        if (m_real >= 9.2233720368547758e18) return INT64_MAX;
        if (m_real <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<int64_t>(m_real);
    case ValueType::String: return std::strtoll(m_string->c_str(), nullptr, 10);
    default: return 0;
    }
}

uint64_t Value::asUnsigned() const
{
    if (m_type == ValueType::Number && m_numberType == NumberType::UInt64) return m_uint;
    return static_cast<uint64_t>(asInt());
}

double Value::asDouble() const
{
    switch (m_type) {
    case ValueType::Bool: return m_bool ? 1.0 : 0.0;
    case ValueType::Number:
        if (m_numberType == NumberType::UInt64) return static_cast<double>(m_uint);
        return isIntegerNumber() ? static_cast<double>(m_int) : m_real;
    case ValueType::String: {
        double d = std::strtod(m_string->c_str(), nullptr);
        return std::isfinite(d) ? d : 0.0;
    }
    case ValueType::Date: return m_real;
    default: return 0.0;
    }
}

const std::string& Value::asString() const { return m_type == ValueType::String ? *m_string : kEmptyString; }
std::u16string Value::asU16() const { return toUtf16(asString()); }
const Data& Value::asData() const { return m_type == ValueType::Data ? *m_data : kEmptyData; }

const Array& Value::asArray() const { return m_type == ValueType::Array ? *m_array : kEmptyArray; }
const Dictionary& Value::asDictionary() const { return m_type == ValueType::Dictionary ? *m_dict : kEmptyDictionary; }

Array& Value::mutableArray()
{
    if (m_type != ValueType::Array) throw std::logic_error("Value is not an array");
    return *m_array;
}

Dictionary& Value::mutableDictionary()
{
    if (m_type != ValueType::Dictionary) throw std::logic_error("Value is not a dictionary");
    return *m_dict;
}

size_t Value::count() const
{
    switch (m_type) {
    case ValueType::Array: return m_array->size();
    case ValueType::Dictionary: return m_dict->size();
    default: return 0;
    }
}

const Value* Value::find(const std::string& key) const
{
    if (m_type != ValueType::Dictionary) return nullptr;
    auto it = m_dict->find(key);
    return it == m_dict->end() ? nullptr : &it->second;
}

Value Value::get(const std::string& key) const
{
    const Value* v = find(key);
    return v ? *v : Value();
}

void Value::set(const std::string& key, Value v) { mutableDictionary()[key] = std::move(v); }
void Value::remove(const std::string& key) { mutableDictionary().erase(key); }
void Value::append(Value v) { mutableArray().push_back(std::move(v)); }

Value Value::deepCopy() const
{
    switch (m_type) {
    case ValueType::Array: {
        Array a;
        a.reserve(m_array->size());
        for (const Value& v : *m_array) a.push_back(v.deepCopy());
        return Value(std::move(a));
    }
    case ValueType::Dictionary: {
        Dictionary d;
        for (const auto& [k, v] : *m_dict) d.emplace(k, v.deepCopy());
        return Value(std::move(d));
    }
    case ValueType::Data: return data(*m_data);
    default: return *this;
    }
}

bool Value::operator==(const Value& o) const
{
    if (m_type != o.m_type) return false;
    switch (m_type) {
    case ValueType::Null: return true;
    case ValueType::Bool: return m_bool == o.m_bool;
    case ValueType::Number:
        if (isIntegerNumber() && o.isIntegerNumber()) {
            bool u1 = m_numberType == NumberType::UInt64, u2 = o.m_numberType == NumberType::UInt64;
            if (u1 == u2) return m_int == o.m_int;
            const Value& s = u1 ? o : *this;
            const Value& u = u1 ? *this : o;
            return s.m_int >= 0 && static_cast<uint64_t>(s.m_int) == u.m_uint;
        }
        return asDouble() == o.asDouble();
    case ValueType::String: return *m_string == *o.m_string;
    case ValueType::Data: return *m_data == *o.m_data;
    case ValueType::Date: return m_real == o.m_real;
    case ValueType::Array: return m_array == o.m_array || *m_array == *o.m_array;
    case ValueType::Dictionary: return m_dict == o.m_dict || *m_dict == *o.m_dict;
    }
    return false;
}

std::string Value::description() const
{
    switch (m_type) {
    case ValueType::Null: return "<null>";
    case ValueType::Bool: return m_bool ? "1" : "0";
    case ValueType::Number:
        if (m_numberType == NumberType::UInt64) return std::to_string(m_uint);
        if (isIntegerNumber()) return std::to_string(m_int);
        return format("%g", m_real);
    case ValueType::String: return *m_string;
    case ValueType::Data: return "<" + std::to_string(m_data->size()) + " bytes>";
    case ValueType::Date: return format("<date %.3f>", m_real);
    case ValueType::Array: {
        std::string s = "(";
        for (size_t i = 0; i < m_array->size(); ++i) s += (i ? ", " : "") + (*m_array)[i].description();
        return s + ")";
    }
    case ValueType::Dictionary: {
        std::string s = "{";
        for (const auto& [k, v] : *m_dict) s += k + " = " + v.description() + "; ";
        return s + "}";
    }
    }
    return {};
}

}  // namespace lumentra::fnd
