#pragma once
// A range of UTF-16 code units: a location and a length.

namespace lumentra::txt {

struct Range {
    long location = 0;
    long length = 0;

    constexpr Range() = default;
    constexpr Range(long loc, long len)
        : location(loc)
        , length(len)
    {
    }

    constexpr long end() const { return location + length; }
    constexpr bool contains(long index) const { return index >= location && index < end(); }
    constexpr bool operator==(const Range&) const = default;
};

} // namespace lumentra::txt
