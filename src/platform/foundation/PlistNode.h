#pragma once
// Internal to foundation: the property-list readers, and the libplist node handle that the writers build.
// Not for use elsewhere.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <plist/plist.h>

#include "foundation/Value.h"

namespace lumentra::fnd::detail {

// How far below the top object a value may lie, whichever form the list comes in (so 256 containers one inside
// another, the innermost holding values): deep enough for any real document, shallow enough that the readers and
// libplist, which builds, frees and writes trees by recursion, keep within the stack. Deeper lists are refused,
// and every list read can be written in either form and read back.
constexpr int kMaxPlistNesting = 256;

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
// Owns a libplist node tree.
using PlistPtr = std::unique_ptr<void, PlistFree>;

// A node tree for `value`; null when it holds a null Value, a date out of range, or is nested too deeply.
// A dictionary whose only key is "CF$UID" with an integer becomes a UID node, as the platform reads it.
enum class DateResolution : uint8_t { Exact, WholeSeconds };
PlistPtr toPlistNode(const Value& value, DateResolution resolution);

// Ill-formed UTF-8 (a stray byte in a binary file's ASCII string, a path in a legacy encoding) made well formed,
// each bad byte U+FFFD: libplist would write such a string as an empty one, or a file no reader accepts.
std::string wellFormedUtf8(std::string s);

// The Value of a binary or an XML property list, read in time linear in its size (libplist's readers take time
// quadratic in a container's length). Nothing for a damaged list, one nested deeper than kMaxPlistNesting or
// whose containers form a cycle, a dictionary key that is no string or holds a NUL character, the object
// kinds no Value holds (null, fill), and a list that expands to more than `maximumValues` (counted as
// PropertyList.h says). An object that several containers refer to is read once and shared; what it expands to is
// kept with it and spent again for every later reference, so that the one pass tells the whole expansion.
std::optional<Value> readBinaryPlist(const uint8_t* bytes, size_t size, uint64_t maximumValues);
// An XML list is read in UTF-8 with the five named references and character references; the caller first refuses
// markup whose depth xmlPlistNestsTooDeeply cannot tell.
std::optional<Value> readXmlPlist(const char* bytes, size_t size, uint64_t maximumValues);
// True when the elements of an XML property list may nest deeper than kMaxPlistNesting levels, or its
// markup cannot be read the same way with and without regard to quotes (so that its depth cannot be told).
// Such a file is refused before it is read.
bool xmlPlistNestsTooDeeply(const char* bytes, size_t size);

} // namespace lumentra::fnd::detail
