#pragma once
// A range of a text or a list: a location and a length. Text ranges count UTF-16 code units.
#include <cstddef>

namespace lumentra::fnd {

// The location of a range that was not found: the largest signed 32-bit value, as the platform answers it.
inline constexpr size_t NSNotFound = 2147483647;

struct Range {
    size_t location = 0;
    size_t length = 0;

    size_t end() const { return location + length; }
    bool operator==(const Range&) const = default;
    static constexpr Range notFound() { return { NSNotFound, 0 }; }
};

} // namespace lumentra::fnd
