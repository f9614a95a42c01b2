#pragma once
// The grid's geometry in single precision, as its layout strategies compute it: sizes, points, rectangles and
// insets in points, and ranges of item positions.
namespace lumentra::library {

struct GridSize {
    float width = 0;
    float height = 0;
    constexpr bool operator==(const GridSize&) const = default;
};

struct GridPoint {
    float x = 0;
    float y = 0;
    constexpr bool operator==(const GridPoint&) const = default;
};

struct GridRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    constexpr bool operator==(const GridRect&) const = default;
};

struct GridInsets {
    float top = 0;
    float left = 0;
    float bottom = 0;
    float right = 0;
    constexpr bool operator==(const GridInsets&) const = default;
};

// Positions location … location + length − 1.
struct GridRange {
    int location = 0;
    int length = 0;
    constexpr bool operator==(const GridRange&) const = default;
};

// The position that names no item.
inline constexpr int kGridInvalidPosition = -1;

} // namespace lumentra::library
