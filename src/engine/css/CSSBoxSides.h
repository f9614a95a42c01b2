#pragma once
// The four sides of a "margin" or "padding" shorthand: one to four lengths, spread as CSS spreads them (one for
// all sides; two for top and bottom, then right and left; three for top, right and left, bottom; four for top,
// right, bottom, left). Pieces past the fourth are ignored.
#include <functional>
#include <optional>
#include <string_view>

namespace lumentra {

struct CSSBoxSides {
    float top = 0;
    float right = 0;
    float bottom = 0;
    float left = 0;

    // The sides of `value`, each piece (split at runs of white space) made a length by `length`; nothing for a
    // value without a piece.
    static std::optional<CSSBoxSides> withString(
        std::string_view value, const std::function<float(std::string_view)>& length);
};

} // namespace lumentra
