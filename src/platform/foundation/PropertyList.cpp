/*
 * Converts Value trees to property-list bytes and back, with file wrappers on top. Reading picks
 * the binary or XML parser from the leading bytes and passes on the caller's value budget. Writing
 * first builds a complete libplist node tree, then serializes it and copies the result into Data.
 * A failure at any step gives an empty result or false, never a partial list.
 */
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
    // Stays null if the parse yields nothing, which toNode's callers treat as a value that cannot
    // be written.
    plist_t node = nullptr;
    plist_from_xml(xml.c_str(), static_cast<uint32_t>(xml.size()), &node);
    return node;
}

plist_t newDate(double seconds)
{
    // Rounding down, not towards zero, keeps the fraction non-negative: -1.25 splits into -2
    // seconds and 750000 microseconds.
    double whole = std::floor(seconds);
    // NaN would slip through both range comparisons, so it needs the finite test; the range must
    // hold before the narrowing cast below.
    if (!std::isfinite(seconds) || whole < INT32_MIN || whole > INT32_MAX) return nullptr;
    auto micro = static_cast<int32_t>(std::llround((seconds - whole) * 1e6));
    auto sec = static_cast<int32_t>(whole);
    // Rounding can fill a whole second: 5.9999997 gives 5 and 1000000, carried here to 6 and 0. At
    // INT32_MAX there is no next second to carry into, so the date is refused.
    if (micro >= 1000000) {
        if (sec == INT32_MAX) return nullptr;
        ++sec;
        micro -= 1000000;
    }
    return plist_new_date(sec, micro);
}

const Value* uidIndex(const Value& value)
{
    // A dictionary with a second key, or with a negative or real index, is left as an ordinary
    // dictionary.
    if (!value.isDictionary() || value.count() != 1) return nullptr;
    const Value* index = value.find(kUidKey);
    return index && index->isIntegerNumber() && index->asInt() >= 0 ? index : nullptr;
}

plist_t toNode(const Value& value, DateResolution resolution, int depth)
{
    // Bounds the recursion. The top value is at depth 0, and going too deep refuses the whole tree
    // instead of cutting it short.
    if (depth > kMaxPlistNesting) return nullptr;
    switch (value.type()) {
    case ValueType::Bool:
        return plist_new_bool(value.asBool() ? 1 : 0);
    case ValueType::Number:
        if (value.isRealNumber()) return plist_new_real(value.asDouble());
        // Only the upper half of the unsigned range needs the wide node; a UInt64 holding 5 takes
        // the ordinary path below.
        if (value.numberType() == NumberType::UInt64 && value.asUnsigned() > INT64_MAX)
            return newBigUnsigned(value.asUnsigned());
        return plist_new_uint(static_cast<uint64_t>(value.asInt()));
    case ValueType::String:
        return plist_new_string(wellFormedUtf8(value.asString()).c_str());
    case ValueType::Data: {
        const Data& bytes = value.asData();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case ValueType::Date:
        // The XML form holds whole seconds; libplist would cut a time before the reference date towards it.
        return newDate(resolution == DateResolution::WholeSeconds ? std::floor(value.asDate()) : value.asDate());
    case ValueType::Array: {
        // Owns the unfinished array, so an early return frees it with the children already
        // appended. Each appended child belongs to the array, and release() hands the finished
        // node to the caller.
        PlistPtr array(plist_new_array());
        for (const Value& item : value.asArray()) {
            plist_t child = toNode(item, resolution, depth + 1);
            if (!child) return nullptr;
            plist_array_append_item(static_cast<plist_t>(array.get()), child);
        }
        return static_cast<plist_t>(array.release());
    }
    case ValueType::Dictionary: {
        // Must come before the general case: {"CF$UID": 7} is written as UID 7, not as a one-key
        // dictionary.
        if (const Value* index = uidIndex(value)) return plist_new_uid(static_cast<uint64_t>(index->asInt()));
        PlistPtr dict(plist_new_dict());
        for (const auto& [key, item] : value.asDictionary()) {
            plist_t child = toNode(item, resolution, depth + 1);
            if (!child) return nullptr;
            plist_dict_set_item(static_cast<plist_t>(dict.get()), wellFormedUtf8(key).c_str(), child);
        }
        return static_cast<plist_t>(dict.release());
    }
    default:
        // Null, URLs and other objects have no property-list form.
        return nullptr;
    }
}

} // namespace

std::string wellFormedUtf8(std::string s)
{
    // Valid text comes back unchanged; only malformed text takes the trip through UTF-16.
    if (isValidUtf8(s)) return s;
    return toUtf8(toUtf16(s));
}

PlistPtr toPlistNode(const Value& value, DateResolution resolution)
{
    return PlistPtr(toNode(value, resolution, 0));
}

} // namespace detail

std::optional<Value> propertyListFromData(
    const void* bytes, size_t size, PropertyListFormat* format, uint64_t maximumValues)
{
    if (!bytes || size == 0) return std::nullopt;
    const char* chars = static_cast<const char*>(bytes);
    // The size test runs first so that the comparison cannot read past a shorter buffer. Anything
    // without this prefix is tried as XML.
    bool binary = size >= 8 && std::memcmp(chars, "bplist00", 8) == 0;
    std::optional<Value> value;
    if (binary)
        value = detail::readBinaryPlist(static_cast<const uint8_t*>(bytes), size, maximumValues);
    else if (!detail::xmlPlistNestsTooDeeply(chars, size))
        value = detail::readXmlPlist(chars, size, maximumValues);
    // Written only after a successful parse, so a failed read keeps the caller's earlier format.
    if (value && format) *format = binary ? PropertyListFormat::Binary : PropertyListFormat::XML;
    return value;
}

std::optional<Value> propertyListFromData(const Data& bytes, PropertyListFormat* format, uint64_t maximumValues)
{
    return propertyListFromData(bytes.data(), bytes.size(), format, maximumValues);
}

std::optional<Data> dataFromPropertyList(const Value& value, PropertyListFormat format)
{
    // The output form must be known before the tree is built, since dates are rounded during
    // building: -0.5 becomes -1 for XML, but -1 second plus 500000 microseconds for binary.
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
    // The buffer was allocated by libplist, so it is copied out first and then released with the
    // free function matching its form.
    Data bytes(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + length);
    if (format == PropertyListFormat::Binary)
        plist_to_bin_free(out);
    else
        plist_to_xml_free(out);
    return bytes;
}

std::optional<Value> readPropertyListFile(
    const std::string& path, PropertyListFormat* format, PropertyListLimits limits)
{
    // The byte cap applies to loading the file, the value cap later to what its contents expand
    // to.
    auto bytes = FileManager::defaultManager().contentsAtPath(path, limits.bytes);
    if (!bytes) return std::nullopt;
    return propertyListFromData(*bytes, format, limits.values);
}

bool writePropertyListFile(const std::string& path, const Value& value, PropertyListFormat format, FileAccess access)
{
    auto bytes = dataFromPropertyList(value, format);
    // The test on bytes comes first, so a value that cannot be serialized never reaches the file
    // write.
    return bytes && writeFileAtomically(path, *bytes, access);
}

} // namespace lumentra::fnd
