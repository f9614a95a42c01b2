/*
 * Compares text unit by unit under case folding, with the work that depends only on the target
 * done in the constructor. That leaves find to test each start position against a short list of
 * plain units and to fold text only where one matches. An empty target, or one with surrogates,
 * skips this preparation and goes to the general search on each call.
 */
#include "reader/search/CaseInsensitiveFinder.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "foundation/TextSearch.h"

namespace lumentra {

namespace {

int32_t fold(char16_t c)
{
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

} // namespace

CaseInsensitiveFinder::CaseInsensitiveFinder(std::u16string_view target)
    : m_target(target)
{
    m_plain
        = !target.empty() && std::none_of(target.begin(), target.end(), [](char16_t c) { return U16_IS_SURROGATE(c); });
    if (!m_plain) return;
    for (char16_t c : target) m_folded.push_back(fold(c));
    // Every unit that folds as the first character does ("k", "K" and the Kelvin sign, "s", "S" and the long s).
    for (uint32_t c = 0; c <= 0xFFFF; ++c)
        if (!U16_IS_SURROGATE(c) && fold(char16_t(c)) == m_folded.front()) m_firstForms.push_back(char16_t(c));
}

std::vector<fnd::Range> CaseInsensitiveFinder::find(std::u16string_view text, size_t from, size_t limit) const
{
    if (!m_plain) return fnd::rangesOfStringCaseInsensitive(text, m_target, from, limit);
    std::vector<fnd::Range> ranges;
    const size_t length = m_folded.size();
    // Both sizes are unsigned, so without this test the subtraction for `last` would wrap around
    // for a short text.
    if (text.size() < length || limit == 0) return ranges;
    const char16_t* forms = m_firstForms.data();
    const size_t formCount = m_firstForms.size();
    const size_t last = text.size() - length;
    for (size_t i = from; i <= last;) {
        const char16_t c = text[i];
        bool first = false;
        for (size_t k = 0; k < formCount && !first; ++k) first = c == forms[k];
        if (!first) {
            ++i;
            continue;
        }
        size_t j = 1;
        while (j < length && !U16_IS_SURROGATE(text[i + j]) && fold(text[i + j]) == m_folded[j]) ++j;
        if (j < length) {
            ++i;
            continue;
        }
        ranges.push_back({ i, length });
        if (ranges.size() == limit) break;
        // Going on behind the hit keeps hits apart: "aa" in "aaaa" is found at 0 and 2, not at 1.
        i += length;
    }
    return ranges;
}

} // namespace lumentra
