/*
 * Splits a text into paragraphs and runs ICU's bidirectional analysis on those that hold a
 * right-to-left unit. The constructor fills one level array for the whole text and records the
 * analysed paragraphs; both stay empty when no paragraph was analysed, and lookups then answer 0.
 * lineLevels copies a slice of that array and applies the resets that depend on where the line
 * ends, so it is called once lines are known and must get the same text as the constructor.
 */
#include "text/BidiLevels.h"

#include <algorithm>
#include <memory>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

namespace lumentra::txt {

namespace {

struct BidiDeleter {
    // Lets the thread's analysis object be closed when the thread ends.
    void operator()(UBiDi* b) const { ubidi_close(b); }
};

// Bidi class B: where a paragraph ends for the algorithm.
bool isParagraphSeparator(char16_t c)
{
    return c == u'\n' || c == u'\r' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

// Characters that rule L1 resets with the white space around them: white space, isolates, and the explicit
// embeddings and boundary neutrals that the algorithm leaves where they are.
bool isWhiteSpaceLike(UCharDirection d)
{
    switch (d) {
    case U_WHITE_SPACE_NEUTRAL:
    case U_BOUNDARY_NEUTRAL:
    case U_FIRST_STRONG_ISOLATE:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_POP_DIRECTIONAL_ISOLATE:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
        return true;
    default:
        return false;
    }
}

} // namespace

BidiLevels::BidiLevels(const std::u16string& text)
{
    const long n = static_cast<long>(text.size());
    // An analysis object is costly to open; each thread keeps one.
    thread_local std::unique_ptr<UBiDi, BidiDeleter> bidi;
    long start = 0;
    while (start < n) {
        long end = start;
        bool rightToLeft = false;
        // One pass finds both the paragraph's end and whether it needs analysis.
        while (end < n && !isParagraphSeparator(text[static_cast<size_t>(end)]))
            rightToLeft |= startsRightToLeft(text[static_cast<size_t>(end++)]);
        // The separator belongs to the paragraph it ends, and CR LF counts as one: in "a\r\nb" the
        // first paragraph is 0 to 3. Each round moves at least one unit on, so the loop ends.
        if (end < n)
            end += text[static_cast<size_t>(end)] == u'\r' && end + 1 < n && text[size_t(end) + 1] == u'\n' ? 2 : 1;
        if (rightToLeft) {
            if (!bidi) bidi.reset(ubidi_open());
            UErrorCode err = U_ZERO_ERROR;
            // UBIDI_DEFAULT_LTR takes the direction from the first strong character, and left to
            // right if there is none.
            ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data() + start),
                static_cast<int32_t>(end - start), UBIDI_DEFAULT_LTR, nullptr, &err);
            const UBiDiLevel* levels = U_SUCCESS(err) ? ubidi_getLevels(bidi.get(), &err) : nullptr;
            // If the analysis fails, the paragraph is not recorded and its levels stay 0.
            if (U_SUCCESS(err) && levels) {
                // Allocated at the first analysed paragraph; the zeros serve the paragraphs that
                // are skipped.
                if (m_levels.empty()) m_levels.assign(static_cast<size_t>(n), 0);
                // ICU owns the levels and reuses the object for the next paragraph, so they are
                // copied out now.
                std::copy(levels, levels + (end - start), m_levels.begin() + start);
                m_paragraphs.push_back({ start, end, static_cast<uint8_t>(ubidi_getParaLevel(bidi.get()) & 1) });
            }
        }
        start = end;
    }
}

uint8_t BidiLevels::paragraphLevel(long index) const
{
    // Finds the last paragraph that starts at or before the index, then checks that it reaches
    // that far. With paragraphs 5 to 9 and 12 to 20, index 10 lands on the first, lies past its
    // end and gets 0.
    auto it = std::upper_bound(
        m_paragraphs.begin(), m_paragraphs.end(), index, [](long i, const Paragraph& p) { return i < p.start; });
    if (it == m_paragraphs.begin()) return 0;
    --it;
    return index < it->end ? it->level : 0;
}

void BidiLevels::lineLevels(const std::u16string& text, Range range, std::vector<uint8_t>& out) const
{
    const size_t n = static_cast<size_t>(range.length);
    if (m_levels.empty()) {
        out.assign(n, 0);
        return;
    }
    out.assign(m_levels.begin() + range.location, m_levels.begin() + range.end());
    bool resetting = true; // the end of the line
    // Walks backwards so that one flag tells whether only white space lies between here and the
    // line's end or the next separator. In a right-to-left paragraph, a line "ab " with levels 2 2
    // 1 or 2 2 2 ends as 2 2 1.
    for (size_t k = n; k-- > 0;) {
        const long index = range.location + static_cast<long>(k);
        const UCharDirection d = u_charDirection(text[static_cast<size_t>(index)]);
        if (d == U_SEGMENT_SEPARATOR || d == U_BLOCK_SEPARATOR) {
            out[k] = paragraphLevel(index);
            resetting = true;
        } else if (resetting && isWhiteSpaceLike(d)) {
            out[k] = paragraphLevel(index);
        } else {
            resetting = false;
        }
    }
}

} // namespace lumentra::txt
