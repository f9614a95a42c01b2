#pragma once
// Finds one string in many texts without regard to case, as fnd::rangesOfStringCaseInsensitive does (each
// character compared by its Unicode case folding; hits in text order, not overlapping), but made once per
// string: the characters that fold to the string's first character are listed once, so that a text is passed
// over by plain comparisons and only the places that begin like the string are folded. A whole book searched
// for a word it lacks takes about as long as reading it once.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Range.h"

namespace lumentra {

class CaseInsensitiveFinder {
public:
    explicit CaseInsensitiveFinder(std::u16string_view target);

    // The ranges of the target in `text` from `from` on, at most `limit`; none for an empty target.
    std::vector<fnd::Range> find(std::u16string_view text, size_t from, size_t limit) const;

private:
    std::u16string m_target;
    // Set when every character of the target is one UTF-16 unit (no surrogates): the quick road.
    bool m_plain = false;
    std::vector<int32_t> m_folded;
    std::vector<char16_t> m_firstForms;
};

} // namespace lumentra
