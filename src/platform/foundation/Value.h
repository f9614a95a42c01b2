#pragma once
// A property-list style value: null, boolean, number (with its type code), string (UTF-8), data, date
// (seconds since 2001-01-01 UTC), array or dictionary.
//
// Arrays and dictionaries are held by shared reference, as the platform's containers are: copying a Value
// that holds a container shares it, and a change through one copy shows through the other. `deepCopy`
// makes an independent tree. Scalars are plain values.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumentra::fnd {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;
using Data = std::vector<uint8_t>;

enum class ValueType : uint8_t { Null, Bool, Number, String, Data, Date, Array, Dictionary };

// How a number was made, as the platform's number objects remember it. `Bool` is never used here:
// the shared booleans are ValueType::Bool; a one-byte `Char` number with value 1 is a different thing.
enum class NumberType : uint8_t { Char, SInt8, SInt16, SInt32, SInt64, UInt64, Float, Double };

class Value {
public:
    Value() = default;  // null
    Value(const char* s) : m_type(ValueType::String), m_string(std::make_shared<std::string>(s ? s : "")) {}
    Value(std::string s) : m_type(ValueType::String), m_string(std::make_shared<std::string>(std::move(s))) {}
    Value(std::string_view s) : Value(std::string(s)) {}
    Value(Array a);
    Value(Dictionary d);

    static Value null() { return Value(); }
    static Value boolean(bool b);
    static Value integer(int64_t i, NumberType type = NumberType::SInt64);
    static Value unsignedInteger(uint64_t u);
    static Value real(double d, NumberType type = NumberType::Double);
    static Value character(int8_t c);
    static Value data(Data bytes);
    static Value data(const void* bytes, size_t size);
    static Value date(double secondsSinceReferenceDate);
    static Value array(Array items = {});
    static Value dictionary(Dictionary items = {});
    static Value fromUtf16(std::u16string_view s);

    ValueType type() const { return m_type; }
    bool isNull() const { return m_type == ValueType::Null; }
    bool isBool() const { return m_type == ValueType::Bool; }
    bool isNumber() const { return m_type == ValueType::Number; }
    bool isString() const { return m_type == ValueType::String; }
    bool isData() const { return m_type == ValueType::Data; }
    bool isDate() const { return m_type == ValueType::Date; }
    bool isArray() const { return m_type == ValueType::Array; }
    bool isDictionary() const { return m_type == ValueType::Dictionary; }

    NumberType numberType() const { return m_numberType; }
    bool isIntegerNumber() const;  // a number made from an integer (any width or sign)
    bool isRealNumber() const { return isNumber() && !isIntegerNumber(); }

    // Loose readers in the manner of `boolValue`, `intValue`, `doubleValue`: a number or boolean converts,
    // a string is scanned as a number ("YES"/"true" read as true), anything else reads as 0/false.
    bool asBool() const;
    int64_t asInt() const;
    uint64_t asUnsigned() const;
    double asDouble() const;
    // The string, or the empty string when this is not a string.
    const std::string& asString() const;
    std::u16string asU16() const;
    const Data& asData() const;
    double asDate() const { return m_type == ValueType::Date ? m_real : 0.0; }

    // Containers. The accessors on a value of another type answer an empty container (const) or throw
    // std::logic_error (mutable).
    const Array& asArray() const;
    Array& mutableArray();
    const Dictionary& asDictionary() const;
    Dictionary& mutableDictionary();
    size_t count() const;

    // Dictionary helpers: find answers null when absent or when this is not a dictionary.
    const Value* find(const std::string& key) const;
    Value get(const std::string& key) const;
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    void set(const std::string& key, Value v);
    void remove(const std::string& key);
    // Array helper.
    void append(Value v);

    // A tree with no container shared with this one.
    Value deepCopy() const;

    // Structural equality. Numbers compare by value (1 == 1.0), a boolean never equals a number.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // A short text for logs.
    std::string description() const;

private:
    ValueType m_type = ValueType::Null;
    NumberType m_numberType = NumberType::SInt64;
    union {
        int64_t m_int = 0;
        uint64_t m_uint;
        double m_real;
        bool m_bool;
    };
    std::shared_ptr<std::string> m_string;
    std::shared_ptr<Data> m_data;
    std::shared_ptr<Array> m_array;
    std::shared_ptr<Dictionary> m_dict;
};

}  // namespace lumentra::fnd
