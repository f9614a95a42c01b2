/*
 * Two separate searches over folded copies of both strings. The range search folds code point by
 * code point and remembers where each one started, so a hit can be mapped back to code units of
 * the original text. The containment test also drops combining marks, which loses those positions,
 * so it answers only yes or no.
 */
#include "foundation/TextSearch.h"

#include <algorithm>
#include <functional>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace lumentra::fnd {

namespace {

// Each code point of the text folded, with the code unit where it starts; one entry more marks the end.
struct FoldedText {
    std::vector<UChar32> codePoints;
    std::vector<size_t> starts;
};

FoldedText fold(std::u16string_view text, size_t from)
{
    FoldedText folded;
    folded.codePoints.reserve(text.size() - from);
    folded.starts.reserve(text.size() - from + 1);
    for (size_t i = from; i < text.size();) {
        folded.starts.push_back(i);
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        // Simple folding maps one code point to exactly one, which keeps this list in step with
        // `starts`.
        folded.codePoints.push_back(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }
    folded.starts.push_back(text.size());
    return folded;
}

} // namespace

std::vector<Range> rangesOfStringCaseInsensitive(
    std::u16string_view text, std::u16string_view target, size_t from, size_t limit)
{
    std::vector<Range> ranges;
    // The check on `from` also protects fold, whose `text.size() - from` would wrap around.
    if (target.empty() || from >= text.size() || limit == 0) return ranges;
    const FoldedText haystack = fold(text, from);
    const std::vector<UChar32> needle = fold(target, 0).codePoints;
    const std::vector<UChar32>& points = haystack.codePoints;
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    for (auto at = points.begin(); ranges.size() < limit;) {
        at = std::search(at, points.end(), searcher);
        if (at == points.end()) break;
        const auto first = size_t(at - points.begin());
        const size_t start = haystack.starts[first];
        // The end is the start of the code point after the hit; the extra last entry serves a hit
        // at the very end. For "ab" in "xAB", starts are 0, 1, 2, 3 and first is 1, giving start 1
        // and length 3 - 1 = 2.
        ranges.push_back({ start, haystack.starts[first + needle.size()] - start });
        at += long(needle.size());
    }
    return ranges;
}

namespace {

// The text decomposed, without its combining marks, case-folded.
std::u16string foldCaseAndDiacritics(std::u16string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // Aliases the caller's units without copying them; false says they need not end in NUL.
    icu::UnicodeString source(false, text.data(), int32_t(text.size()));
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status)) decomposed = source;
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        i += U16_LENGTH(c);
    }
    // Full folding may lengthen the text: "ß" becomes "ss".
    bare.foldCase();
    return std::u16string(bare.getBuffer(), size_t(bare.length()));
}

} // namespace

bool containsStringIgnoringCaseAndDiacritics(std::u16string_view text, std::u16string_view target)
{
    if (target.empty()) return false;
    const std::u16string folded = foldCaseAndDiacritics(target);
    // A target made only of combining marks folds to nothing, and find would report an empty
    // string in every text.
    if (folded.empty()) return false;
    return foldCaseAndDiacritics(text).find(folded) != std::u16string::npos;
}

} // namespace lumentra::fnd
