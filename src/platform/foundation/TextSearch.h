#pragma once
// Finding a string in a text without regard to case (and, below, diacritics), as the platform's case-insensitive search
// does: each character compares by its Unicode case folding, so "STRASSE" finds "strasse" and "ВОЙНА" finds "война".
#include <cstddef>
#include <string_view>
#include <vector>

#include "foundation/Range.h"

namespace lumentra::fnd {

// The ranges of `target` in `text` from `from` on, in text order and not overlapping (each search goes on after
// the previous hit), at most `limit` of them. An empty target is found nowhere.
std::vector<Range> rangesOfStringCaseInsensitive(
    std::u16string_view text, std::u16string_view target, size_t from, size_t limit);

// Whether `target` occurs in `text` compared without regard to case or diacritics, as the platform's search
// with the case- and diacritic-insensitive options (129) does: both are decomposed (NFD), their combining
// marks dropped and their case folded, so "REGIME" finds "Régime" and "ЁЛКА" finds "елка". An empty target is
// found nowhere.
bool containsStringIgnoringCaseAndDiacritics(std::u16string_view text, std::u16string_view target);

} // namespace lumentra::fnd
