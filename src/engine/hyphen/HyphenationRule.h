#pragma once
// One Liang pattern as read from a pattern line.
#include <cstdint>
#include <string>
#include <vector>

namespace lumentra {

struct HyphenationRule {
    // The pattern's letters in the language's 8-bit encoding, digits removed; "." marks a word boundary.
    std::string pattern;
    // pattern.size() + 1 entries: values[k] is the digit that stood before letter k (the last one the digit
    // after the last letter), 0 where there was none.
    std::vector<uint8_t> values;

    size_t length() const { return pattern.size(); }
};

} // namespace lumentra
