/*
 * Cuts a shorthand value into words, turns each into a number through the caller's `length`
 * callback, and spreads the numbers over the four sides.
 */
#include "engine/css/CSSBoxSides.h"

#include <vector>

namespace lumentra {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The first four words of a value, split at runs of white space.
std::vector<std::string_view> firstFourWords(std::string_view value)
{
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < value.size() && out.size() < 4) {
        while (at < value.size() && isSpace(value[at])) ++at;
        const size_t start = at;
        while (at < value.size() && !isSpace(value[at])) ++at;
        // With white space at the end, as in "1em ", the second round reaches the end without a
        // word; this check keeps an empty piece out.
        if (at > start) out.push_back(value.substr(start, at - start));
    }
    return out;
}

} // namespace

std::optional<CSSBoxSides> CSSBoxSides::withString(
    std::string_view value, const std::function<float(std::string_view)>& length)
{
    const std::vector<std::string_view> pieces = firstFourWords(value);
    if (pieces.empty()) return std::nullopt;
    std::vector<float> lengths;
    for (std::string_view piece : pieces) lengths.push_back(length(piece));
    // The first length fills every side, so the cases only override: lengths 1 and 2 leave top and
    // bottom at 1 and set right and left to 2.
    CSSBoxSides sides { lengths[0], lengths[0], lengths[0], lengths[0] };
    switch (lengths.size()) {
    case 2:
        sides.right = sides.left = lengths[1];
        break;
    case 3:
        sides.right = sides.left = lengths[1];
        sides.bottom = lengths[2];
        break;
    case 4:
        sides.right = lengths[1];
        sides.bottom = lengths[2];
        sides.left = lengths[3];
        break;
    default:
        break;
    }
    return sides;
}

} // namespace lumentra
