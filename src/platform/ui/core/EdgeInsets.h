#pragma once
// Insets of a rectangle's four sides, in points: a scroll view's content inset, a grid's margins.
namespace lumentra::ui {

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    constexpr bool operator==(const EdgeInsets&) const = default;
};

} // namespace lumentra::ui
