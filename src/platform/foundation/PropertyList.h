#pragma once
// Property lists in their XML and binary forms, to and from Value.
//
// Mapping: dictionary (string keys) and array; string (UTF-8); data; date (seconds since 2001-01-01 UTC, the
// Value convention, kept to the microsecond); boolean; integers up to the full signed and unsigned 64-bit
// range (an unsigned value above INT64_MAX reads back as NumberType::UInt64, every other integer as SInt64);
// reals (as doubles). A keyed-archive UID reads as the dictionary {"CF$UID": n}, as the platform shows it.
// Null, URLs and other objects cannot be written: a value holding one anywhere does not serialize.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/AtomicFile.h"
#include "foundation/Value.h"

namespace lumentra::fnd {

enum class PropertyListFormat : uint8_t { XML, Binary };

// What a list expands to, in values: each value and each dictionary key counts one, and a string or a data one more
// for every 64 bytes it holds (about what a value takes in memory); an object that several containers name counts
// once for every reference to it, as the writers and a deep copy make one copy each. A binary list of a few hundred
// bytes whose arrays each name the next one twice names billions of values, and one of 33 MB that names one small
// dictionary 33 million times fills gigabytes: the bytes alone bound neither. A list that passes its reader's
// budget is refused like a damaged one.
//
// The budget of a reader that states none: enough for any list of the default cap's size that shares nothing but
// its strings (a library of 10,000 books and their marks come to well under a million), and at most ~300 MB of values.
inline constexpr uint64_t kPropertyListValueCap = 4'000'000;

// Parses either form; `format`, when given, receives the form that was read so that a rewrite can keep it.
// Answers nullopt (and leaves `format` alone) when the bytes are not a property list or expand past
// `maximumValues`.
std::optional<Value> propertyListFromData(const void* bytes, size_t size, PropertyListFormat* format = nullptr,
    uint64_t maximumValues = kPropertyListValueCap);
std::optional<Value> propertyListFromData(
    const Data& bytes, PropertyListFormat* format = nullptr, uint64_t maximumValues = kPropertyListValueCap);

// Serializes `value` (any type but null at the top or inside). Answers nullopt when the tree holds a null.
std::optional<Data> dataFromPropertyList(const Value& value, PropertyListFormat format);

// The largest property-list file read unless its reader states another cap: far past anything the application
// writes itself (a library of 10,000 books and their marks take a few megabytes).
inline constexpr uint64_t kPropertyListFileCap = 64 * 1024 * 1024;

// What a reader takes in: at most `bytes` of file, expanding to at most `values`. Each reader of a kind of file
// states its own beside its byte cap.
struct PropertyListLimits {
    uint64_t bytes = kPropertyListFileCap;
    uint64_t values = kPropertyListValueCap;
};

// The file read (under FileManager::contentsAtPath's rule, at most `limits.bytes` bytes) and parsed; nullopt when
// it is missing, unreadable, past either limit or not a property list.
std::optional<Value> readPropertyListFile(
    const std::string& path, PropertyListFormat* format = nullptr, PropertyListLimits limits = {});
// Serializes and writes atomically (see AtomicFile.h), the file's mode as `access` says. False when the value
// cannot be serialized or the write fails; the old file is then untouched.
bool writePropertyListFile(
    const std::string& path, const Value& value, PropertyListFormat format, FileAccess access = FileAccess::Shared);

} // namespace lumentra::fnd
