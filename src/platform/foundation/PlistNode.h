#pragma once
// Internal to foundation: the libplist node handle and the conversions between nodes and Values, shared by
// the property-list and keyed-archive code. Not for use elsewhere.
#include <cstdint>
#include <memory>
#include <optional>

#include <plist/plist.h>

#include "foundation/Value.h"

namespace lumentra::fnd::detail {

// How far below the top object a value may lie, whichever form the list comes in (so 256 containers one inside
// another, the innermost holding values): deep enough for any real document, shallow enough that libplist,
// which builds, frees and writes trees by recursion, keeps within the stack. Deeper lists are refused before
// libplist sees them, and every list read can be written in either form and read back.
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
// The Value of a node tree; nullopt for node types that have no Value or a tree nested too deeply.
std::optional<Value> fromPlistNode(plist_t node);

// libplist aborts the process on a dictionary key holding a NUL character and recurses without bound into
// nested containers; both need a binary file. False when a file would do either, or holds a dictionary whose
// keys cannot all be checked (a key that is no string, or lies partly past the objects); other structural
// damage is left for libplist to reject.
bool binaryPlistIsSafeToParse(const uint8_t* bytes, size_t size);
// True when the elements of an XML property list may nest deeper than kMaxPlistNesting levels, or its
// markup cannot be read the same way with and without regard to quotes (so that its depth cannot be told).
// libplist parses such a file without bound and then overflows the stack freeing it, even when it fails.
bool xmlPlistNestsTooDeeply(const char* bytes, size_t size);

} // namespace lumentra::fnd::detail
