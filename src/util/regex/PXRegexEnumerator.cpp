/*
 * Cuts a private copy of the text into segments, one per nextObject call, by repeated searches
 * from a moving position. When a search skips over plain text, the match is parked in m_savedMatch
 * and the skipped text is returned first. Segments share the copied text, so they outlive the
 * enumerator.
 */
#include "util/regex/PXRegexEnumerator.h"

#include "foundation/Text.h"

namespace lumentra {

namespace {
// Steps over UTF-8 continuation bytes (binary 10xxxxxx): from the start of the two-byte "é" it
// moves 2 bytes.
size_t nextCharacter(const std::string& text, size_t position)
{
    ++position;
    while (position < text.size() && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80) ++position;
    return position;
}
} // namespace

std::shared_ptr<PXRegexEnumerator> PXRegexEnumerator::create(
    std::shared_ptr<const PXRegex> regex, std::string_view text, PXRegexSegments segments)
{
    if (!regex) return nullptr;
    return std::shared_ptr<PXRegexEnumerator>(new PXRegexEnumerator(std::move(regex), text, segments));
}

PXRegexEnumerator::PXRegexEnumerator(
    std::shared_ptr<const PXRegex> regex, std::string_view text, PXRegexSegments segments)
    : m_regex(std::move(regex))
    , m_utf8(std::make_shared<const std::string>(text))
    , m_segments(segments)
{
}

PXRegexStringSegment PXRegexEnumerator::segment(size_t start, size_t end) const
{
    PXRegexRange range { static_cast<ptrdiff_t>(start), static_cast<ptrdiff_t>(end) };
    return PXRegexStringSegment(m_utf8, { range }, false);
}

std::optional<PXRegexStringSegment> PXRegexEnumerator::nextObject()
{
    // Must come before the end test: for "b" in "ab", the first call returns "a" and already sets
    // m_segmentStart to 2, the text's length, with "b" still waiting.
    if (m_savedMatch) {
        std::optional<PXRegexStringSegment> match = std::move(m_savedMatch);
        // Moving out of an optional leaves it engaged, so without the reset the next call would
        // return an emptied match.
        m_savedMatch.reset();
        return match;
    }
    const size_t length = m_utf8->size();
    const bool all = m_segments == PXRegexSegments::All;
    // An empty text therefore has no segments, even for a pattern that matches the empty string.
    if (m_segmentStart >= length) return std::nullopt;

    std::optional<std::vector<PXRegexRange>> ranges;
    if (m_searchFrom < length) {
        ranges = m_regex->search(*m_utf8, m_searchFrom, m_treatStartAsBeginning ? PXLineStart::Yes : PXLineStart::No);
    }
    const size_t start = m_segmentStart;
    if (!ranges) {
        m_segmentStart = m_searchFrom = length;
        if (all) return segment(start, length);
        return std::nullopt;
    }
    // Both positions are read before the ranges are moved into the match.
    const size_t matchStart = static_cast<size_t>((*ranges)[0].location);
    const size_t matchEnd = static_cast<size_t>((*ranges)[0].end);
    PXRegexStringSegment match(m_utf8, std::move(*ranges), true);
    m_segmentStart = matchEnd;
    // After an empty match the search advances but m_segmentStart does not, so the skipped
    // character lands in the next plain segment. "x*" on "ab" gives "", "a", "", "b".
    m_searchFrom = matchEnd == matchStart ? nextCharacter(*m_utf8, matchEnd) : matchEnd;
    if (all && matchStart > start) {
        m_savedMatch = std::move(match);
        return segment(start, matchStart);
    }
    return match;
}

std::vector<PXRegexStringSegment> PXRegexEnumerator::allObjects()
{
    std::vector<PXRegexStringSegment> segments;
    while (auto next = nextObject()) segments.push_back(std::move(*next));
    return segments;
}

// If a three-byte character occupies bytes 19 to 21, the cut moves back from 20 to 19 and leaves
// it out.
std::string PXRegexEnumerator::description() const
{
    // Twenty bytes of the text, not cutting a character in two.
    size_t cut = std::min<size_t>(20, m_utf8->size());
    while (cut > 0 && cut < m_utf8->size() && (static_cast<unsigned char>((*m_utf8)[cut]) & 0xC0) == 0x80) --cut;
    return fnd::format("PXRegexEnumerator<%p> { regex=\"%s\", allSegments=%s, string=\"%s...\" }",
        static_cast<const void*>(this), m_regex->description().c_str(),
        m_segments == PXRegexSegments::All ? "YES" : "NO", m_utf8->substr(0, cut).c_str());
}

} // namespace lumentra
