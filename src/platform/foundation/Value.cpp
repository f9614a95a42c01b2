/*
 * Implements Value as a type tag over a small union for scalars, with shared pointers for text,
 * bytes, containers and objects. Factories set the tag and the matching member; readers switch on
 * the tag and fall back to zero, false or an empty static. Container edits run in a fixed order:
 * check the type, call willMutate to refuse immutables, unshare the box and count, then touch the
 * items. mutableFind unshares without that refusal or count. Decimal numbers keep their mantissa
 * in the unsigned union member and go through the file-local decimal helpers for conversion, text
 * and equality.
 */
#include "foundation/Value.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "foundation/Exception.h"
#include "foundation/Text.h"

namespace lumentra::fnd {

// The containers. A counted one (ContainerCounted) knows its class and counts its changes; a copy made for a
// change keeps both.
template <class Items> struct Value::ItemsBox final : Box {
    // The new box starts with one holder, which the BoxRef built from it adopts without counting
    // again. The name is kept as a bare pointer, so it must outlive the box.
    explicit ItemsBox(Items contents, const char* name = nullptr)
        : items(std::move(contents))
    {
        className = name;
    }
    // Copies one level: nested containers in the copied items still share their boxes with the
    // original. The holder count is not carried over, since the copy begins with a single holder.
    Box* clone() const override
    {
        auto* copy = new ItemsBox(items, className);
        copy->mutations = mutations;
        return copy;
    }
    Items items;
};

namespace {
// The const accessors answer references, so their fallback for a wrong type needs static lifetime.
const std::string kEmptyString;
const Data kEmptyData;
const Array kEmptyArray;
const Dictionary kEmptyDictionary;
} // namespace

Value::Value(Array a)
    : m_type(ValueType::Array)
    , m_container(new ItemsBox<Array>(std::move(a)))
{
}
Value::Value(Dictionary d)
    : m_type(ValueType::Dictionary)
    , m_container(new ItemsBox<Dictionary>(std::move(d)))
{
}

Value Value::boolean(bool b)
{
    Value v;
    v.m_type = ValueType::Bool;
    v.m_bool = b;
    return v;
}

// The number is not narrowed to its type code: 300 stored as Char still reads as 300. Pass an
// integer code, because the code decides which union member the readers look at.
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

// The type must be Float or Double; with an integer code the readers would take the bits of the
// double as an integer. A Float value is kept at full double precision.
Value Value::real(double d, NumberType type)
{
    Value v;
    v.m_type = ValueType::Number;
    v.m_numberType = type;
    v.m_real = d;
    return v;
}

Value Value::character(int8_t c)
{
    return integer(c, NumberType::Char);
}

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

Value Value::array(Array items)
{
    return Value(std::move(items));
}
Value Value::dictionary(Dictionary items)
{
    return Value(std::move(items));
}
Value Value::fromUtf16(std::u16string_view s)
{
    return Value(toUtf8(s));
}

Value Value::decimal(Decimal d)
{
    Value v;
    v.m_type = ValueType::Number;
    v.m_numberType = NumberType::Decimal;
    v.m_uint = d.mantissa;
    v.m_exponent = d.exponent;
    // Zero never carries a sign, so a negative zero takes the non-negative path in asUnsigned.
    v.m_negative = d.negative && d.mantissa != 0;
    return v;
}

Value Value::url(std::string absoluteString)
{
    // The string constructor stores the text and only the tag changes, so asString answers empty
    // for a URL and urlString answers the text.
    Value v(std::move(absoluteString));
    v.m_type = ValueType::Url;
    return v;
}

Value Value::object(std::shared_ptr<const Object> object)
{
    Value v;
    // Leaving null here guarantees that a value tagged Object has a pointer, which className and
    // description follow without a check.
    if (!object) return v;
    v.m_type = ValueType::Object;
    v.m_object = std::move(object);
    return v;
}

Value Value::array(Array items, Mutability mutability, const char* className)
{
    Value v;
    v.m_type = ValueType::Array;
    v.m_container = BoxRef(new ItemsBox<Array>(std::move(items), className));
    // The counted flag makes className() build a string from the box's name, so the name passed in
    // must not be null.
    v.m_containerFlags = ContainerCounted | (mutability == Mutability::Immutable ? ContainerImmutable : 0);
    return v;
}

Value Value::dictionary(Dictionary items, Mutability mutability, const char* className)
{
    Value v;
    v.m_type = ValueType::Dictionary;
    v.m_container = BoxRef(new ItemsBox<Dictionary>(std::move(items), className));
    v.m_containerFlags = ContainerCounted | (mutability == Mutability::Immutable ? ContainerImmutable : 0);
    return v;
}

// Only for a value of that type.
Array& Value::arrayItems() const
{
    // An unchecked cast: the tag must already be known. The method is const yet the reference is
    // writable, so whoever writes must unshare the box first. A moved-from container keeps its tag
    // but has no box and must be assigned before it is used again.
    return static_cast<ItemsBox<Array>*>(m_container.get())->items;
}

Dictionary& Value::dictionaryItems() const
{
    return static_cast<ItemsBox<Dictionary>*>(m_container.get())->items;
}

void Value::makeContainerOwn()
{
    // A sole holder edits in place; otherwise this value moves to its own clone and the other
    // holders keep the old box.
    if (m_container.isShared()) m_container = BoxRef(m_container.get()->clone());
}

void Value::willMutate(const char* operation)
{
    // Tested before anything else, so a refused change neither clones the box nor raises the
    // count.
    if (m_containerFlags & ContainerImmutable)
        throw Exception(NSInternalInconsistencyException,
            format("*** -[%s %s]: mutating method sent to immutable object", className().c_str(), operation));
    // Unsharing comes before counting, or the count would also rise for the other holders. With
    // two copies at count 3, changing one gives it a clone at 4 while the other stays at 3.
    makeContainerOwn();
    if (m_containerFlags & ContainerCounted) ++m_container.get()->mutations;
}

Decimal Value::decimalValue() const
{
    if (!isDecimalNumber()) return {};
    return Decimal { m_uint, m_exponent, m_negative };
}

const std::string& Value::urlString() const
{
    return m_type == ValueType::Url ? *m_string : kEmptyString;
}

bool Value::isIntegerNumber() const
{
    // A decimal is excluded even when it is whole, because its digits are in m_uint with a
    // separate exponent and m_int alone would misread it.
    return isNumber() && m_numberType != NumberType::Float && m_numberType != NumberType::Double
        && m_numberType != NumberType::Decimal;
}

namespace {

// The decimal's value truncated toward zero, saturated to the 64-bit range; `fits` tells whether it is exact.
struct DecimalInteger {
    uint64_t magnitude = 0;
    bool exact = true;
    bool overflow = false;
};

// Works on the magnitude alone; callers apply the sign. Mantissa 12 with exponent 2 gives 1200,
// exact; mantissa 125 with exponent -1 gives 12, not exact. On overflow `exact` stays true, so
// callers that need the exact value must test both flags.
DecimalInteger decimalMagnitude(const Decimal& d)
{
    DecimalInteger r { d.mantissa, true, false };
    if (d.exponent >= 0) {
        for (int32_t e = 0; e < d.exponent && r.magnitude != 0; ++e) {
            // Tested before multiplying, since unsigned arithmetic would wrap silently. It also
            // bounds the loop: a non-zero magnitude overflows within about 20 steps, however large
            // the exponent.
            if (r.magnitude > UINT64_MAX / 10) {
                r.overflow = true;
                r.magnitude = UINT64_MAX;
                return r;
            }
            r.magnitude *= 10;
        }
        return r;
    }
    // Each dropped non-zero digit clears `exact`. The loop ends once the magnitude is zero, so a
    // hugely negative exponent costs at most 20 divisions.
    for (int64_t e = d.exponent; e < 0 && r.magnitude != 0; ++e) {
        if (r.magnitude % 10) r.exact = false;
        r.magnitude /= 10;
    }
    return r;
}

// Mantissa 15 with exponent -1 becomes "15e-1" and reads as 1.5. The text has no decimal point, so
// the locale's point character does not matter. Exponents beyond the range of a double give
// infinity or zero.
double decimalToDouble(const Decimal& d)
{
    // strtod rounds the exact decimal correctly, which no loop of multiplications does.
    std::string text
        = format("%s%llue%d", d.negative ? "-" : "", static_cast<unsigned long long>(d.mantissa), d.exponent);
    return std::strtod(text.c_str(), nullptr);
}

int64_t decimalToInt(const Decimal& d)
{
    DecimalInteger m = decimalMagnitude(d);
    // A magnitude of exactly 2^63 also takes the INT64_MIN branch, where it is the exact answer;
    // negating it as a signed number would not be possible.
    if (d.negative) return m.magnitude > uint64_t(INT64_MAX) ? INT64_MIN : -static_cast<int64_t>(m.magnitude);
    return m.magnitude > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(m.magnitude);
}

// Plain notation while it stays short (as the platform prints decimal numbers), scientific beyond.
std::string decimalText(const Decimal& d)
{
    std::string digits = std::to_string(d.mantissa);
    std::string sign = d.negative ? "-" : "";
    // Widened so that adding the digit count cannot overflow near the 32-bit limits.
    int64_t exponent = d.exponent;
    if (d.mantissa == 0) return "0";
    // Whole numbers of up to 40 digits are written out: 12 with exponent 3 gives "12000".
    if (exponent >= 0 && static_cast<int64_t>(digits.size()) + exponent <= 40)
        return sign + digits + std::string(static_cast<size_t>(exponent), '0');
    int64_t pointAt = static_cast<int64_t>(digits.size()) + exponent; // digits before the point
    // The point falls inside the digits: 1234 with exponent -2 has pointAt 2 and gives "12.34".
    // Trailing zeros of the mantissa stay, so 150 with exponent -2 gives "1.50".
    if (exponent < 0 && pointAt > 0)
        return sign + digits.substr(0, size_t(pointAt)) + "." + digits.substr(size_t(pointAt));
    // The point falls before the digits: 5 with exponent -3 has pointAt -2 and gives "0.005". At
    // most 19 zeros are padded in.
    if (exponent < 0 && pointAt > -20) return sign + "0." + std::string(size_t(-pointAt), '0') + digits;
    // One digit goes before the point, so the written exponent is pointAt - 1: 15 with exponent 40
    // has pointAt 42 and gives "1.5e41".
    std::string mantissa = digits.substr(0, 1);
    if (digits.size() > 1) mantissa += "." + digits.substr(1);
    return sign + mantissa + "e" + std::to_string(pointAt - 1);
}

} // namespace

bool Value::asBool() const
{
    switch (m_type) {
    case ValueType::Bool:
        return m_bool;
    case ValueType::Number:
        // Both kinds keep their magnitude in m_uint. A decimal is zero exactly when its mantissa
        // is, so even a tiny fraction reads as true.
        if (m_numberType == NumberType::UInt64 || m_numberType == NumberType::Decimal) return m_uint != 0;
        return isIntegerNumber() ? m_int != 0 : m_real != 0.0;
    case ValueType::String: {
        // As `boolValue`: skips leading white space, then Y/y/T/t or a non-zero digit is true.
        const std::string& s = *m_string;
        size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        // One sign and then all leading zeros are skipped, so "-007" is true. "0.5" is false,
        // because the scan stops at the point.
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        while (i < s.size() && s[i] == '0') ++i;
        if (i >= s.size()) return false;
        char c = s[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default:
        return false;
    }
}

int64_t Value::asInt() const
{
    switch (m_type) {
    case ValueType::Bool:
        return m_bool ? 1 : 0;
    case ValueType::Number:
        // Values above INT64_MAX wrap here instead of saturating as decimals and reals do:
        // UINT64_MAX reads as -1.
        if (m_numberType == NumberType::UInt64) return static_cast<int64_t>(m_uint);
        if (m_numberType == NumberType::Decimal) return decimalToInt(decimalValue());
        if (isIntegerNumber()) return m_int;
        // NaN fails both range tests below and would reach the cast, which is undefined for it.
        if (std::isnan(m_real)) return 0;
        // The bound is 2^63, as INT64_MAX itself has no exact double. Converting an out-of-range
        // double to an integer is undefined, so both ends are settled before the cast.
        if (m_real >= 9.2233720368547758e18) return INT64_MAX;
        if (m_real <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<int64_t>(m_real);
    case ValueType::String:
        // Reads the leading integer and saturates: "12.9" gives 12 and "abc" gives 0. "YES" gives
        // 0 too, although asBool reads it as true.
        return std::strtoll(m_string->c_str(), nullptr, 10);
    default:
        return 0;
    }
}

uint64_t Value::asUnsigned() const
{
    if (m_type == ValueType::Number && m_numberType == NumberType::UInt64) return m_uint;
    // A non-negative decimal can use the full unsigned range and saturates at UINT64_MAX.
    // Everything below goes through asInt, so negatives wrap (-1 gives UINT64_MAX) and large reals
    // stop at INT64_MAX.
    if (isDecimalNumber() && !m_negative) return decimalMagnitude(decimalValue()).magnitude;
    return static_cast<uint64_t>(asInt());
}

double Value::asDouble() const
{
    switch (m_type) {
    case ValueType::Bool:
        return m_bool ? 1.0 : 0.0;
    case ValueType::Number:
        if (m_numberType == NumberType::UInt64) return static_cast<double>(m_uint);
        if (m_numberType == NumberType::Decimal) return decimalToDouble(decimalValue());
        return isIntegerNumber() ? static_cast<double>(m_int) : m_real;
    case ValueType::String: {
        double d = std::strtod(m_string->c_str(), nullptr);
        // Text such as "inf", "nan" or "1e999" reads as 0, whereas a stored real is answered
        // unchanged even when it is not finite.
        return std::isfinite(d) ? d : 0.0;
    }
    case ValueType::Date:
        return m_real;
    default:
        return 0.0;
    }
}

const std::string& Value::asString() const
{
    return m_type == ValueType::String ? *m_string : kEmptyString;
}
std::u16string Value::asU16() const
{
    return toUtf16(asString());
}
const Data& Value::asData() const
{
    return m_type == ValueType::Data ? *m_data : kEmptyData;
}

const Array& Value::asArray() const
{
    return m_type == ValueType::Array ? arrayItems() : kEmptyArray;
}
const Dictionary& Value::asDictionary() const
{
    return m_type == ValueType::Dictionary ? dictionaryItems() : kEmptyDictionary;
}

Array& Value::mutableArray()
{
    if (m_type != ValueType::Array) throw std::logic_error("Value is not an array");
    // Must run before the reference is taken, because it may replace the box. Later edits through
    // that reference are not counted one by one.
    willMutate("mutableArray");
    return arrayItems();
}

Dictionary& Value::mutableDictionary()
{
    if (m_type != ValueType::Dictionary) throw std::logic_error("Value is not a dictionary");
    willMutate("mutableDictionary");
    return dictionaryItems();
}

size_t Value::count() const
{
    switch (m_type) {
    case ValueType::Array:
        return arrayItems().size();
    case ValueType::Dictionary:
        return dictionaryItems().size();
    default:
        return 0;
    }
}

// The pointer leads into the current box. Adding other keys leaves it valid, but erasing the entry
// or releasing the box ends it, and after this value unshares it may still point into the old box.
const Value* Value::find(const std::string& key) const
{
    if (m_type != ValueType::Dictionary) return nullptr;
    const Dictionary& items = dictionaryItems();
    auto it = items.find(key);
    return it == items.end() ? nullptr : &it->second;
}

Value* Value::mutableFind(const std::string& key)
{
    // Looking first means that a missing key does not cause a clone.
    if (m_type != ValueType::Dictionary || !find(key)) return nullptr;
    makeContainerOwn();
    // Looked up again because unsharing may have built new entries; the earlier pointer would lead
    // into the box that other copies still hold.
    return &dictionaryItems().find(key)->second;
}

// An absent key and a stored null both answer null; use contains to tell them apart.
Value Value::get(const std::string& key) const
{
    const Value* v = find(key);
    return v ? *v : Value();
}

// A null is stored as a member and does not remove the key. As v is taken by value, setting a
// dictionary inside itself stores a snapshot: the argument shares the box, so willMutate clones it
// first and no cycle forms.
void Value::set(const std::string& key, Value v)
{
    if (m_type != ValueType::Dictionary) throw std::logic_error("Value is not a dictionary");
    willMutate("setObject:forKey:");
    dictionaryItems()[key] = std::move(v);
}

void Value::remove(const std::string& key)
{
    if (m_type != ValueType::Dictionary) throw std::logic_error("Value is not a dictionary");
    willMutate("removeObjectForKey:");
    // Erasing an absent key leaves the items alone, but willMutate has already counted it.
    dictionaryItems().erase(key);
}

void Value::append(Value v)
{
    if (m_type != ValueType::Array) throw std::logic_error("Value is not an array");
    willMutate("addObject:");
    arrayItems().push_back(std::move(v));
}

namespace {

[[noreturn]] void throwBeyondBounds(const std::string& className, const char* operation, size_t index, size_t bound)
{
    throw Exception(NSRangeException,
        format("*** -[%s %s]: index (%zu) beyond bounds (%zu)", className.c_str(), operation, index, bound));
}

} // namespace

const Value& Value::at(size_t index) const
{
    // A value that is not an array reads as empty here, so every index raises the range exception,
    // naming the value's real class.
    const Array& a = asArray();
    if (index >= a.size()) throwBeyondBounds(className(), "objectAtIndex:", index, a.size());
    return a[index];
}

Array Value::subarray(size_t location, size_t length) const
{
    const Array& a = asArray();
    // Subtracting avoids the wrap that location + length could suffer. With 5 items, location 3
    // and length 3, the test is 3 > 2 and it throws; location 5 with length 0 is allowed.
    if (location > a.size() || length > a.size() - location)
        throwBeyondBounds(className(), "getObjects:range:", location + length, a.size());
    return Array(a.begin() + static_cast<long>(location), a.begin() + static_cast<long>(location + length));
}

void Value::insert(size_t index, Value v)
{
    if (m_type != ValueType::Array) throw std::logic_error("Value is not an array");
    willMutate("insertObject:atIndex:");
    Array& items = arrayItems();
    // An index equal to the size appends, hence the bound of size + 1 in the message. The check
    // follows willMutate, so an immutable array reports its immutability even when the index is
    // bad too.
    if (index > items.size()) throwBeyondBounds(className(), "insertObject:atIndex:", index, items.size() + 1);
    items.insert(items.begin() + static_cast<long>(index), std::move(v));
}

void Value::removeAt(size_t index)
{
    if (m_type != ValueType::Array) throw std::logic_error("Value is not an array");
    willMutate("removeObjectAtIndex:");
    Array& items = arrayItems();
    if (index >= items.size()) throwBeyondBounds(className(), "removeObjectAtIndex:", index, items.size());
    items.erase(items.begin() + static_cast<long>(index));
}

void Value::replace(size_t index, Value v)
{
    if (m_type != ValueType::Array) throw std::logic_error("Value is not an array");
    willMutate("replaceObjectAtIndex:withObject:");
    Array& items = arrayItems();
    if (index >= items.size()) throwBeyondBounds(className(), "replaceObjectAtIndex:withObject:", index, items.size());
    items[index] = std::move(v);
}

bool Value::isMutable() const
{
    return isContainer() && !(m_containerFlags & ContainerImmutable);
}

uint64_t Value::mutationCount() const
{
    return isContainer() && (m_containerFlags & ContainerCounted) ? m_container.get()->mutations : 0;
}

Value Value::copy() const
{
    // The copy is one level deep: nested containers share their boxes and keep their own
    // mutability. The new container is counted and starts again at 0.
    if (!isContainer() || (m_containerFlags & ContainerImmutable)) return *this;
    if (isArray()) return array(arrayItems(), Mutability::Immutable, "NSArray");
    return dictionary(dictionaryItems(), Mutability::Immutable, "NSDictionary");
}

Value Value::mutableCopy() const
{
    // Rebuilding through the ordinary constructor drops the immutable and counted flags, the class
    // name and the count.
    if (isArray()) return Value(Array(arrayItems()));
    if (isDictionary()) return Value(Dictionary(dictionaryItems()));
    return *this;
}

// Maps the address of each original box or data buffer to its copy. Addresses work as keys because
// the tree being copied keeps its originals alive throughout.
struct Value::DeepCopies {
    std::unordered_map<const void*, Value> made;
};

Value Value::deepCopy() const
{
    DeepCopies copies;
    return deepCopy(copies);
}

Value Value::deepCopy(DeepCopies& copies) const
{
    // Scalars, strings, URLs and objects are answered as they are; text and objects go on sharing
    // storage, which nothing here changes in place.
    const void* original = nullptr;
    if (m_type == ValueType::Array || m_type == ValueType::Dictionary)
        original = m_container.get();
    else if (m_type == ValueType::Data)
        original = m_data.get();
    else
        return *this;
    // A list holding one dictionary twice gets one copied dictionary with two holders.
    if (auto made = copies.made.find(original); made != copies.made.end()) return made->second;
    Value copy;
    switch (m_type) {
    case ValueType::Array: {
        Array a;
        a.reserve(arrayItems().size());
        for (const Value& v : arrayItems()) a.push_back(v.deepCopy(copies));
        // The copy is an ordinary mutable container, whatever flags, name or count the original
        // had.
        copy = Value(std::move(a));
        break;
    }
    case ValueType::Dictionary: {
        Dictionary d;
        for (const auto& [k, v] : dictionaryItems()) d.emplace(k, v.deepCopy(copies));
        copy = Value(std::move(d));
        break;
    }
    default:
        copy = data(*m_data);
        break;
    }
    // Recorded only after the members are copied, so the recursion relies on no container holding
    // itself.
    copies.made.emplace(original, copy);
    return copy;
}

std::string Value::className() const
{
    switch (m_type) {
    case ValueType::Null:
        return "NSNull";
    case ValueType::Bool:
        return "NSNumber";
    case ValueType::Number:
        return m_numberType == NumberType::Decimal ? "NSDecimalNumber" : "NSNumber";
    case ValueType::String:
        return "NSString";
    case ValueType::Data:
        return "NSData";
    case ValueType::Date:
        return "NSDate";
    case ValueType::Url:
        return "NSURL";
    case ValueType::Object:
        return m_object->className();
    case ValueType::Array:
        if (m_containerFlags & ContainerCounted) return m_container.get()->className;
        return "NSMutableArray";
    case ValueType::Dictionary:
        if (m_containerFlags & ContainerCounted) return m_container.get()->className;
        return "NSMutableDictionary";
    }
    return {};
}

bool Value::operator==(const Value& o) const
{
    if (m_type != o.m_type) return false;
    switch (m_type) {
    case ValueType::Null:
        return true;
    case ValueType::Bool:
        return m_bool == o.m_bool;
    case ValueType::Number:
        // Has to come first, since a decimal counts as neither an integer nor a plain real in the
        // tests below.
        if (isDecimalNumber() || o.isDecimalNumber()) return decimalEquals(*this, o);
        if (isIntegerNumber() && o.isIntegerNumber()) {
            bool u1 = m_numberType == NumberType::UInt64, u2 = o.m_numberType == NumberType::UInt64;
            // With equal signedness the same 64 bits mean the same number, so comparing m_int also
            // serves two UInt64 values.
            if (u1 == u2) return m_int == o.m_int;
            const Value& s = u1 ? o : *this;
            const Value& u = u1 ? *this : o;
            // The sign test keeps -1 from equalling UINT64_MAX, which the cast alone would allow.
            return s.m_int >= 0 && static_cast<uint64_t>(s.m_int) == u.m_uint;
        }
        // An integer compared with a real is rounded to double first, so 9007199254740993 equals
        // the real 9007199254740992.
        return asDouble() == o.asDouble();
    case ValueType::String:
        return *m_string == *o.m_string;
    case ValueType::Data:
        return *m_data == *o.m_data;
    case ValueType::Date:
        return m_real == o.m_real;
    case ValueType::Array:
        // One shared box is equal without walking it, even when it holds a NaN, which does not
        // equal itself when compared by value.
        return m_container.get() == o.m_container.get() || arrayItems() == o.arrayItems();
    case ValueType::Dictionary:
        return m_container.get() == o.m_container.get() || dictionaryItems() == o.dictionaryItems();
    case ValueType::Url:
        return *m_string == *o.m_string;
    case ValueType::Object:
        return m_object == o.m_object;
    }
    return false;
}

// A decimal that holds an exact integer compares exactly with integers; otherwise both compare as doubles.
bool Value::decimalEquals(const Value& a, const Value& b)
{
    // Answers true with sign and magnitude when the number is exactly an integer that fits 64
    // bits. Reals answer false and send the pair to the double comparison.
    auto exactInteger = [](const Value& v, bool& negative, uint64_t& magnitude) {
        if (v.isDecimalNumber()) {
            DecimalInteger m = decimalMagnitude(v.decimalValue());
            negative = v.m_negative;
            magnitude = m.magnitude;
            return m.exact && !m.overflow;
        }
        if (!v.isIntegerNumber()) return false;
        if (v.m_numberType == NumberType::UInt64) {
            negative = false;
            magnitude = v.m_uint;
        } else {
            negative = v.m_int < 0;
            // Negating in unsigned arithmetic keeps INT64_MIN defined and gives its magnitude,
            // 2^63.
            magnitude = negative ? 0 - static_cast<uint64_t>(v.m_int) : static_cast<uint64_t>(v.m_int);
        }
        return true;
    };
    bool na = false, nb = false;
    uint64_t ma = 0, mb = 0;
    // Mantissa 10 with exponent -1 is exactly 1 and equals integer 1. The sign is ignored for
    // zero.
    if (exactInteger(a, na, ma) && exactInteger(b, nb, mb)) return ma == mb && (na == nb || ma == 0);
    return a.asDouble() == b.asDouble();
}

std::string Value::description() const
{
    switch (m_type) {
    case ValueType::Null:
        return "<null>";
    case ValueType::Bool:
        return m_bool ? "1" : "0";
    case ValueType::Number:
        if (m_numberType == NumberType::UInt64) return std::to_string(m_uint);
        if (m_numberType == NumberType::Decimal) return decimalText(decimalValue());
        if (isIntegerNumber()) return std::to_string(m_int);
        // Six significant digits at most, so 1234567.0 shows as 1.23457e+06; the text cannot
        // restore the number.
        return format("%g", m_real);
    case ValueType::String:
        return *m_string;
    case ValueType::Data:
        return "<" + std::to_string(m_data->size()) + " bytes>";
    case ValueType::Date:
        return format("<date %.3f>", m_real);
    case ValueType::Array: {
        std::string s = "(";
        const Array& items = arrayItems();
        for (size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i].description();
        return s + ")";
    }
    case ValueType::Dictionary: {
        std::string s = "{";
        // The map is sorted by key, so equal dictionaries list their keys in the same order. Keys
        // and strings are not quoted or escaped.
        for (const auto& [k, v] : dictionaryItems()) s += k + " = " + v.description() + "; ";
        return s + "}";
    }
    case ValueType::Url:
        return *m_string;
    case ValueType::Object:
        return m_object->description();
    }
    return {};
}

Object::~Object() = default;
// An empty optional means that the object has no JSON form, which differs from answering a Value
// that is null.
std::optional<Value> Object::JSON() const
{
    return std::nullopt;
}
std::optional<Value> Object::proxyForJson() const
{
    return std::nullopt;
}

} // namespace lumentra::fnd
