#pragma once
// A row's place in a table: its section and its row within the section, ordered section first.
#include <compare>

namespace lumentra::ui {

struct IndexPath {
    int section = 0;
    int row = 0;

    static constexpr IndexPath forRow(int row, int section) { return { section, row }; }
    constexpr auto operator<=>(const IndexPath&) const = default;
};

} // namespace lumentra::ui
