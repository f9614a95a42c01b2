#pragma once
// A property-list style value: null, boolean, number (with its type code), string (UTF-8), data, date
// (seconds since 2001-01-01 UTC), array or dictionary; and, for the JSON writers, a URL or any other object.
//
// Every Value is a value: a copy never changes when the original does, so a value handed to another thread is a
// snapshot. Containers are shared between copies until one of them changes (copy on write), so copying is cheap.
// A container held inside another is changed in place through the outer one (mutableFind, mutableArray,
// mutableDictionary). Scalars are plain values.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumentra::fnd {

class Value;
class Object;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;
using Data = std::vector<uint8_t>;

enum class ValueType : uint8_t { Null, Bool, Number, String, Data, Date, Array, Dictionary, Url, Object };

// How a number was made, as the platform's number objects remember it. `Bool` is never used here:
// the shared booleans are ValueType::Bool; a one-byte `Char` number with value 1 is a different thing.
// `Decimal` is a base-10 number (see Decimal).
enum class NumberType : uint8_t { Char, SInt8, SInt16, SInt32, SInt64, UInt64, Float, Double, Decimal };

// (negative ? -1 : 1) × mantissa × 10^exponent, as the platform's decimal numbers keep a number read from text
// without passing through binary floating point.
struct Decimal {
    uint64_t mantissa = 0;
    int32_t exponent = 0;
    bool negative = false;
};

// Whether a container accepts changes. The ordinary factories make mutable containers.
enum class Mutability : uint8_t { Mutable, Immutable };

class Value {
public:
    Value() = default; // null
    Value(const char* s)
        : m_type(ValueType::String)
        , m_string(std::make_shared<std::string>(s ? s : ""))
    {
    }
    Value(std::string s)
        : m_type(ValueType::String)
        , m_string(std::make_shared<std::string>(std::move(s)))
    {
    }
    Value(std::string_view s)
        : Value(std::string(s))
    {
    }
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
    static Value decimal(Decimal d);
    // A URL, kept as its absolute text.
    static Value url(std::string absoluteString);
    // Any other object; never null (a null pointer gives the null value).
    static Value object(std::shared_ptr<const Object> object);
    // Containers that keep a mutation count and name their class in exceptions (`className` must be a string
    // literal), as the JSON decoder's private containers do.
    static Value array(Array items, Mutability mutability, const char* className);
    static Value dictionary(Dictionary items, Mutability mutability, const char* className);

    ValueType type() const { return m_type; }
    bool isNull() const { return m_type == ValueType::Null; }
    bool isBool() const { return m_type == ValueType::Bool; }
    bool isNumber() const { return m_type == ValueType::Number; }
    bool isString() const { return m_type == ValueType::String; }
    bool isData() const { return m_type == ValueType::Data; }
    bool isDate() const { return m_type == ValueType::Date; }
    bool isArray() const { return m_type == ValueType::Array; }
    bool isDictionary() const { return m_type == ValueType::Dictionary; }
    bool isUrl() const { return m_type == ValueType::Url; }
    bool isObject() const { return m_type == ValueType::Object; }
    bool isContainer() const { return isArray() || isDictionary(); }

    NumberType numberType() const { return m_numberType; }
    bool isIntegerNumber() const; // a number made from an integer (any width or sign)
    bool isRealNumber() const { return isNumber() && !isIntegerNumber(); }
    bool isDecimalNumber() const { return isNumber() && m_numberType == NumberType::Decimal; }
    // The decimal of a Decimal number; a zero Decimal for anything else.
    Decimal decimalValue() const;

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
    // The absolute text of a URL, or the empty string.
    const std::string& urlString() const;
    // The object of an Object value, or null.
    const Object* asObject() const { return m_object.get(); }

    // Containers. The accessors on a value of another type answer an empty container (const) or throw
    // std::logic_error (mutable). What the mutable accessors answer belongs to this value alone until it is copied
    // (a copy shares it again): change it before copying.
    const Array& asArray() const;
    Array& mutableArray();
    const Dictionary& asDictionary() const;
    Dictionary& mutableDictionary();
    size_t count() const;

    // Dictionary helpers: find answers null when absent or when this is not a dictionary.
    const Value* find(const std::string& key) const;
    // The member, to be changed in place (a container inside this one); null when absent or when this is not a
    // dictionary. Counts no change of this dictionary: its members stay the same ones.
    Value* mutableFind(const std::string& key);
    Value get(const std::string& key) const;
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    void set(const std::string& key, Value v);
    void remove(const std::string& key);
    // Array helpers. A change to an immutable container raises NSInternalInconsistencyException ("mutating
    // method sent to immutable object"); an index past the end raises NSRangeException. Both are fnd::Exception.
    void append(Value v);
    const Value& at(size_t index) const;
    Array subarray(size_t location, size_t length) const;
    void insert(size_t index, Value v);
    void removeAt(size_t index);
    void replace(size_t index, Value v);

    // Mutability of a container (true for anything made by the ordinary factories). The mutation count grows
    // with every change of a counted container (mutableArray/mutableDictionary count as one) and stays 0
    // otherwise.
    bool isMutable() const;
    uint64_t mutationCount() const;
    // `copy`: an immutable container is answered itself, a mutable one as a new immutable one with the same
    // elements; `mutableCopy`: always a new mutable container. Other values answer themselves.
    Value copy() const;
    Value mutableCopy() const;

    // A tree with no container shared with this one (a plain copy behaves the same; this one copies now). A
    // container or data that several places of this tree hold is copied once and held by the same places of the
    // copy, so that a list read with shared objects copies in the time and memory it was read in.
    Value deepCopy() const;

    // Structural equality. Numbers compare by value (1 == 1.0), a boolean never equals a number.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // A short text for logs.
    std::string description() const;
    // The platform class that messages name for this value: "NSNull", "NSNumber", "NSDecimalNumber",
    // "NSString", "NSData", "NSDate", "NSURL", "NSMutableArray", "NSArray", a counted container's own name, or
    // the object's.
    std::string className() const;

private:
    // A container with its holders' count, its class name (counted containers only) and its change count.
    struct Box {
        virtual ~Box() = default;
        virtual Box* clone() const = 0;
        std::atomic<uint32_t> holders { 1 };
        const char* className = nullptr;
        uint64_t mutations = 0;
    };
    // The box of an array or a dictionary.
    template <class Items> struct ItemsBox;
    // Holds a box; copies share it.
    class BoxRef {
    public:
        BoxRef() = default;
        explicit BoxRef(Box* adopted)
            : m_box(adopted)
        {
        }
        BoxRef(const BoxRef& other)
            : m_box(other.m_box)
        {
            if (m_box) m_box->holders.fetch_add(1, std::memory_order_relaxed);
        }
        BoxRef(BoxRef&& other) noexcept
            : m_box(other.m_box)
        {
            other.m_box = nullptr;
        }
        BoxRef& operator=(BoxRef other) noexcept
        {
            std::swap(m_box, other.m_box);
            return *this;
        }
        ~BoxRef()
        {
            if (m_box && m_box->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_box;
        }
        Box* get() const { return m_box; }
        // The only holder sees every change that holders made before they let go.
        bool isShared() const { return m_box->holders.load(std::memory_order_acquire) != 1; }

    private:
        Box* m_box = nullptr;
    };

    enum ContainerFlag : uint8_t { ContainerImmutable = 1, ContainerCounted = 2 };
    // The copies deepCopy has made so far, by what they copy.
    struct DeepCopies;
    Value deepCopy(DeepCopies& copies) const;
    // Refuses a change of an immutable container, makes this container its own and counts the change.
    void willMutate(const char* operation);
    void makeContainerOwn();
    static bool decimalEquals(const Value& a, const Value& b);
    Array& arrayItems() const;
    Dictionary& dictionaryItems() const;

    ValueType m_type = ValueType::Null;
    NumberType m_numberType = NumberType::SInt64;
    uint8_t m_containerFlags = 0;
    bool m_negative = false; // Decimal sign
    int32_t m_exponent = 0; // Decimal exponent; the mantissa is m_uint
    union {
        int64_t m_int = 0;
        uint64_t m_uint;
        double m_real;
        bool m_bool;
    };
    std::shared_ptr<std::string> m_string;
    std::shared_ptr<const Data> m_data;
    BoxRef m_container; // an array or a dictionary
    std::shared_ptr<const Object> m_object;
};

// An object of a kind the value model has no case for (a platform object handed to a writer), seen through what
// messages and writers ask of it.
class Object {
public:
    virtual ~Object();
    virtual std::string className() const = 0;
    virtual std::string description() const = 0;
    // The value that stands for this object in JSON, where it has one. `JSON` is what the yajl writer asks,
    // `proxyForJson` what the trace writer asks; neither by default.
    virtual std::optional<Value> JSON() const;
    virtual std::optional<Value> proxyForJson() const;
};

} // namespace lumentra::fnd
