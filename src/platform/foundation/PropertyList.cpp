#include "foundation/PropertyList.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/AtomicFile.h"
#include "foundation/FileManager.h"
#include "foundation/PlistNode.h"
#include "foundation/Text.h"

namespace lumentra::fnd {

namespace detail {

namespace {

constexpr const char* kUidKey = "CF$UID";

// libplist keeps one integer kind and tells an unsigned value above INT64_MAX from a negative one by the
// width it was read with; a node of the wide kind is only made by parsing one.
plist_t newBigUnsigned(uint64_t value)
{
    std::string xml = format("<?xml version=\"1.0\"?><plist version=\"1.0\"><integer>%llu</integer></plist>",
        static_cast<unsigned long long>(value));
    plist_t node = nullptr;
    plist_from_xml(xml.c_str(), static_cast<uint32_t>(xml.size()), &node);
    return node;
}

bool isWideUnsigned(plist_t node, uint64_t value)
{
    // Only the width differs between the two readings of these bits, and node comparison looks at it.
    PlistPtr narrow(plist_new_uint(value));
    return !plist_compare_node_value(node, static_cast<plist_t>(narrow.get()));
}

plist_t newDate(double seconds)
{
    double whole = std::floor(seconds);
    if (!std::isfinite(seconds) || whole < INT32_MIN || whole > INT32_MAX) return nullptr;
    auto micro = static_cast<int32_t>(std::llround((seconds - whole) * 1e6));
    auto sec = static_cast<int32_t>(whole);
    if (micro >= 1000000) {
        if (sec == INT32_MAX) return nullptr;
        ++sec;
        micro -= 1000000;
    }
    return plist_new_date(sec, micro);
}

// The exact time of a date node, read from its binary form: a top-level binary date is the marker 0x33 at
// offset 8 followed by a big-endian double.
std::optional<double> exactDate(plist_t node)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::optional<double> seconds;
    if (bytes && length >= 17 && static_cast<uint8_t>(bytes[8]) == 0x33) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<uint8_t>(bytes[9 + i]);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        seconds = value;
    }
    if (bytes) plist_to_bin_free(bytes);
    return seconds;
}

double dateValue(plist_t node)
{
    // libplist answers a date as a truncated second and a positive fraction, which loses the sign within the
    // second before the reference date and overflows far from it; the binary form holds the exact time.
    if (auto exact = exactDate(node)) return *exact;
    int32_t sec = 0;
    int32_t usec = 0;
    plist_get_date_val(node, &sec, &usec);
    double fraction = std::abs(static_cast<double>(usec)) / 1e6;
    return sec < 0 ? sec - fraction : sec + fraction;
}

const Value* uidIndex(const Value& value)
{
    if (!value.isDictionary() || value.count() != 1) return nullptr;
    const Value* index = value.find(kUidKey);
    return index && index->isIntegerNumber() && index->asInt() >= 0 ? index : nullptr;
}

// Ill-formed UTF-8 (a stray byte in a binary file's ASCII string, a path in a legacy encoding) becomes U+FFFD:
// libplist would write such a string as an empty one, or a file no reader accepts.
std::string wellFormed(std::string s)
{
    if (isValidUtf8(s)) return s;
    return toUtf8(toUtf16(s));
}

plist_t toNode(const Value& value, DateResolution resolution, int depth)
{
    if (depth > kMaxPlistNesting) return nullptr;
    switch (value.type()) {
    case ValueType::Bool:
        return plist_new_bool(value.asBool() ? 1 : 0);
    case ValueType::Number:
        if (value.isRealNumber()) return plist_new_real(value.asDouble());
        if (value.numberType() == NumberType::UInt64 && value.asUnsigned() > INT64_MAX)
            return newBigUnsigned(value.asUnsigned());
        return plist_new_uint(static_cast<uint64_t>(value.asInt()));
    case ValueType::String:
        return plist_new_string(wellFormed(value.asString()).c_str());
    case ValueType::Data: {
        const Data& bytes = value.asData();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case ValueType::Date:
        // The XML form holds whole seconds; libplist would cut a time before the reference date towards it.
        return newDate(resolution == DateResolution::WholeSeconds ? std::floor(value.asDate()) : value.asDate());
    case ValueType::Array: {
        PlistPtr array(plist_new_array());
        for (const Value& item : value.asArray()) {
            plist_t child = toNode(item, resolution, depth + 1);
            if (!child) return nullptr;
            plist_array_append_item(static_cast<plist_t>(array.get()), child);
        }
        return static_cast<plist_t>(array.release());
    }
    case ValueType::Dictionary: {
        if (const Value* index = uidIndex(value)) return plist_new_uid(static_cast<uint64_t>(index->asInt()));
        PlistPtr dict(plist_new_dict());
        for (const auto& [key, item] : value.asDictionary()) {
            plist_t child = toNode(item, resolution, depth + 1);
            if (!child) return nullptr;
            plist_dict_set_item(static_cast<plist_t>(dict.get()), wellFormed(key).c_str(), child);
        }
        return static_cast<plist_t>(dict.release());
    }
    default:
        // Null, URLs and other objects have no property-list form.
        return nullptr;
    }
}

std::optional<Value> fromNode(plist_t node, int depth)
{
    if (!node || depth > kMaxPlistNesting) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value::boolean(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        if (u > INT64_MAX && isWideUnsigned(node, u)) return Value::unsignedInteger(u);
        return Value::integer(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value::real(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Value(wellFormed(std::string(s ? s : "", s ? length : 0)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return Value::data(bytes, bytes ? length : 0);
    }
    case PLIST_DATE:
        return Value::date(dateValue(node));
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        return Value::dictionary({ { kUidKey, Value::integer(static_cast<int64_t>(uid)) } });
    }
    case PLIST_ARRAY: {
        Array items;
        uint32_t size = plist_array_get_size(node);
        items.reserve(size);
        for (uint32_t i = 0; i < size; ++i) {
            auto item = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
        return Value::array(std::move(items));
    }
    case PLIST_DICT: {
        Dictionary items;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) return Value::dictionary();
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, it, &key, &child);
            if (!child) {
                std::free(key);
                break;
            }
            auto item = fromNode(child, depth + 1);
            if (item && key) items.insert_or_assign(wellFormed(key), std::move(*item));
            std::free(key);
            if (!item) {
                ok = false;
                break;
            }
        }
        std::free(it);
        if (!ok) return std::nullopt;
        return Value::dictionary(std::move(items));
    }
    default:
        return std::nullopt;
    }
}

} // namespace

PlistPtr toPlistNode(const Value& value, DateResolution resolution)
{
    return PlistPtr(toNode(value, resolution, 0));
}

std::optional<Value> fromPlistNode(plist_t node)
{
    return fromNode(node, 0);
}

} // namespace detail

std::optional<Value> propertyListFromData(const void* bytes, size_t size, PropertyListFormat* format)
{
    if (!bytes || size == 0 || size > UINT32_MAX) return std::nullopt;
    const char* chars = static_cast<const char*>(bytes);
    auto length = static_cast<uint32_t>(size);
    bool binary = size >= 8 && std::memcmp(chars, "bplist00", 8) == 0;
    if (binary ? !detail::binaryPlistIsSafeToParse(static_cast<const uint8_t*>(bytes), size)
               : detail::xmlPlistNestsTooDeeply(chars, size))
        return std::nullopt;
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(chars, length, &root);
    else
        plist_from_xml(chars, length, &root);
    detail::PlistPtr owner(root);
    if (!root) return std::nullopt;
    auto value = detail::fromPlistNode(root);
    if (value && format) *format = binary ? PropertyListFormat::Binary : PropertyListFormat::XML;
    return value;
}

std::optional<Value> propertyListFromData(const Data& bytes, PropertyListFormat* format)
{
    return propertyListFromData(bytes.data(), bytes.size(), format);
}

std::optional<Data> dataFromPropertyList(const Value& value, PropertyListFormat format)
{
    detail::PlistPtr root = detail::toPlistNode(value,
        format == PropertyListFormat::XML ? detail::DateResolution::WholeSeconds : detail::DateResolution::Exact);
    if (!root) return std::nullopt;
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::Binary)
        plist_to_bin(static_cast<plist_t>(root.get()), &out, &length);
    else
        plist_to_xml(static_cast<plist_t>(root.get()), &out, &length);
    if (!out) return std::nullopt;
    Data bytes(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + length);
    if (format == PropertyListFormat::Binary)
        plist_to_bin_free(out);
    else
        plist_to_xml_free(out);
    return bytes;
}

std::optional<Value> readPropertyListFile(const std::string& path, PropertyListFormat* format)
{
    auto bytes = FileManager::defaultManager().contentsAtPath(path);
    if (!bytes) return std::nullopt;
    return propertyListFromData(*bytes, format);
}

bool writePropertyListFile(const std::string& path, const Value& value, PropertyListFormat format)
{
    auto bytes = dataFromPropertyList(value, format);
    return bytes && writeFileAtomically(path, *bytes);
}

} // namespace lumentra::fnd
