#include "engine/css/CSSNumber.h"

#include <charconv>
#include <cmath>

namespace lumentra {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isCssSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

std::optional<double> scanCSSNumber(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && isCssSpace(text[at])) ++at;
    const size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t digits = 0;
    while (at < text.size() && isDigit(text[at])) ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at])) ++at, ++digits;
    }
    if (digits == 0) return std::nullopt;
    // An exponent only counts with digits after it: "1em" is one, followed by a unit.
    bool negativeExponent = false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        const bool minus = exponent < text.size() && text[exponent] == '-';
        if (exponent < text.size() && (text[exponent] == '+' || minus)) ++exponent;
        if (exponent < text.size() && isDigit(text[exponent])) {
            negativeExponent = minus;
            at = exponent;
            while (at < text.size() && isDigit(text[at])) ++at;
        }
    }
    // from_chars reads this decimal form whatever the process locale; it takes no "+".
    const char* first = text.data() + start + (text[start] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(first, text.data() + at, value);
    // Too small to represent is zero; too large is no number, so that every length stays finite.
    if (error == std::errc::result_out_of_range && negativeExponent) return 0.0;
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace lumentra
