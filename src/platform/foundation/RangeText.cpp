/*
 * Writes a range as text and reads it back by scanning for digits, so braces, commas and even
 * minus signs count as separators.
 */
#include "foundation/RangeText.h"

#include <limits>

#include "foundation/Text.h"

namespace lumentra::fnd {

std::string stringFromRange(Range range)
{
    return format("{%zu, %zu}", range.location, range.length);
}

Range rangeFromString(std::string_view text)
{
    size_t numbers[2] = { 0, 0 };
    size_t found = 0;
    size_t i = 0;
    while (found < 2 && i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        size_t value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            const size_t digit = size_t(text[i] - '0');
            constexpr size_t max = std::numeric_limits<size_t>::max();
            // Tested before multiplying, since unsigned arithmetic would wrap; once at the
            // maximum, further digits leave it there.
            value = value > (max - digit) / 10 ? max : value * 10 + digit;
        }
        numbers[found++] = value;
    }
    return { numbers[0], numbers[1] };
}

} // namespace lumentra::fnd
