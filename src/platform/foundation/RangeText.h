#pragma once
// The text form of a range, as stored files keep ranges as dictionary keys: "{location, length}".
#include <string>
#include <string_view>

#include "foundation/Range.h"

namespace lumentra::fnd {

// "{3, 5}".
std::string stringFromRange(Range range);

// The first two runs of decimal digits in the text, as location and length: "{3, 5}" and "3 5" both give
// {3, 5}. A missing number reads as 0, so a text without digits gives {0, 0}; a number too large for a range
// saturates at the largest value.
Range rangeFromString(std::string_view text);

} // namespace lumentra::fnd
