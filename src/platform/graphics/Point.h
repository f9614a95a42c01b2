#pragma once
// A point in drawing units. Drawing coordinates have the y axis pointing up unless a context says otherwise.

namespace lumentra::gfx {

struct Point {
    double x = 0;
    double y = 0;

    constexpr Point() = default;
    constexpr Point(double x_, double y_)
        : x(x_)
        , y(y_)
    {
    }

    constexpr Point translated(double dx, double dy) const { return { x + dx, y + dy }; }
    constexpr Point operator+(Point o) const { return { x + o.x, y + o.y }; }
    constexpr Point operator-(Point o) const { return { x - o.x, y - o.y }; }
    constexpr bool operator==(const Point&) const = default;
};

} // namespace lumentra::gfx
