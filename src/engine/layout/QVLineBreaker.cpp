#include "engine/layout/QVLineBreaker.h"

#include <algorithm>
#include <unicode/uchar.h>

#include "engine/hyphen/epubHyphenator.h"
#include "foundation/Text.h"
#include "text/AttributedString.h"
#include "text/Typesetter.h"

namespace lumentra {

namespace {

// Widths are sums of many advances: a hair over the width still fits.
constexpr double kWidthSlack = 1e-6;

using fnd::isWhitespaceOrNewline;

} // namespace

namespace {

// Hyphen lines kept per framesetter: more distinct attributes than this at hyphenated line ends are rare, and
// the oldest goes first.
constexpr size_t kMaxHyphenLines = 32;

} // namespace

txt::LineRef QVLineBreaker::HyphenLines::lineFor(const txt::AttributesRef& attributes)
{
    std::lock_guard lock(m_mutex);
    for (const auto& [made, line] : m_lines)
        if (made == attributes || *made == *attributes) return line;
    txt::LineRef line = txt::Line::create(txt::AttributedString(u"-", *attributes));
    if (m_lines.size() == kMaxHyphenLines) m_lines.erase(m_lines.begin());
    m_lines.emplace_back(attributes, line);
    return line;
}

QVLineBreaker::QVLineBreaker(const txt::Typesetter& typesetter, const epubHyphenator* hyphenator, HyphenLines& hyphens,
    long frameLocation, long endPosition, QVAlignment alignment, double hyphenRoom)
    : m_typesetter(typesetter)
    , m_text(typesetter.attributedString().string())
    , m_hyphenator(hyphenator)
    , m_hyphens(hyphens)
    , m_frameLocation(frameLocation)
    , m_endPosition(endPosition)
    , m_alignment(alignment)
    , m_hyphenRoom(hyphenRoom)
{
}

QVLineBreak QVLineBreaker::findBreak(long position, double availableWidth)
{
    // The typesetter answers at least one cluster while characters remain, so a line is never empty and
    // layout ends at any width.
    if (!m_hyphenator)
        return { position + std::max(1L, m_typesetter.suggestLineBreak(position, availableWidth)), nullptr, 0 };

    long fitted = m_typesetter.suggestClusterBreak(position, availableWidth);
    if (fitted == 1) fitted = m_typesetter.suggestClusterBreak(position, availableWidth + 1);
    long b = position + std::max(1L, fitted);
    long textLength = static_cast<long>(m_text.size());
    if (b == m_endPosition || b - 3 < m_frameLocation || b >= textLength) return { b, nullptr, 0, nullptr, b };

    long moved = whiteSpaceBreak(position, b);
    if (moved > 0) return { moved, nullptr, 0, nullptr, b };
    QVLineBreak found = hyphenate(position, b, availableWidth);
    found.clusterBreak = b;
    return found;
}

bool QVLineBreaker::wouldFind(const QVLineBreak& found, long foundFrameLocation) const
{
    // The frame's start only matters to a cluster break within three characters of it.
    if (!m_hyphenator) return true;
    const long b = found.clusterBreak;
    return (b - 3 < foundFrameLocation) == (b - 3 < m_frameLocation);
}

// The cluster break moved to just after white space among the characters b-3 to b; 0 when none of them is
// white space. A move that would leave the line empty keeps the cluster break.
long QVLineBreaker::whiteSpaceBreak(long position, long b) const
{
    long moved;
    if (isWhitespaceOrNewline(m_text[size_t(b - 1)]))
        moved = b;
    else if (isWhitespaceOrNewline(m_text[size_t(b)]))
        moved = b + 1;
    else if (isWhitespaceOrNewline(m_text[size_t(b - 2)]))
        moved = b - 1;
    else if (isWhitespaceOrNewline(m_text[size_t(b - 3)]))
        moved = b - 2;
    else
        return 0;
    return moved > position ? moved : b;
}

// Whether a justified line from `position` that ends inside the word at `wordStart` has white space between
// its characters to narrow: the justified line then makes the room for the hyphen itself.
bool QVLineBreaker::canNarrow(long position, long wordStart) const
{
    if (m_alignment != QVAlignment::Justified) return false;
    bool ink = false;
    for (long i = position; i < wordStart; ++i) {
        char16_t c = m_text[size_t(i)];
        if (u_charType(c) == U_SPACE_SEPARATOR) {
            if (ink) return true;
        } else if (!isWhitespaceOrNewline(c)) {
            ink = true;
        }
    }
    return false;
}

QVLineBreak QVLineBreaker::hyphenate(long position, long b, double availableWidth)
{
    // The word is searched for only between the line's start and a bound past the break: a long run without
    // white space (a URL) costs a line's worth of work per line, and words past the hyphenator's limit get
    // no point anyway. The word never starts before position + 1, so every break below lies past the line's
    // start.
    long wordStart = position + 1;
    for (long i = b - 4; i >= position; --i) {
        if (isWhitespaceOrNewline(m_text[size_t(i)])) {
            wordStart = i + 1;
            break;
        }
    }
    long limit
        = std::min({ m_endPosition, static_cast<long>(m_text.size()), wordStart + epubHyphenator::maxWordLength + 1 });
    long wordEnd = b;
    while (wordEnd < limit && !isWhitespaceOrNewline(m_text[size_t(wordEnd)])) ++wordEnd;

    // Where the line cannot narrow its spaces, a point counts only if the text before it and the hyphen fit
    // together. The hyphen takes the attributes of the character before the point, nearly always those before
    // the cluster break: the bound found with them leaves out most points that do not fit.
    const bool narrows = canNarrow(position, wordStart);
    txt::LineRef hyphen = hyphenLine(b - 1);
    const double hyphenWidth = hyphen->typographicBounds().width;
    long fits = b;
    if (!narrows)
        fits = std::min(
            b, position + m_typesetter.suggestClusterBreak(position, availableWidth - m_hyphenRoom * hyphenWidth));
    int maxPosition = static_cast<int>(fits - wordStart);
    m_points.clear();
    // A point lies at 2 or more; a smaller bound would read as "no bound" to the hyphenator.
    if (maxPosition >= 2) {
        std::u16string_view word(m_text.data() + wordStart, size_t(wordEnd - wordStart));
        m_hyphenator->hyphenateWord(word, maxPosition, m_points);
    }
    for (; !m_points.empty() && m_points.back() > 0; m_points.pop_back()) {
        long at = wordStart + m_points.back();
        if (m_text[size_t(at - 1)] == u'-') return { at, nullptr, 0, nullptr };
        hyphen = hyphenLine(at - 1);
        double width = hyphen->typographicBounds().width;
        if (narrows) return { at, hyphen, width, nullptr };
        // The line itself decides: cut inside a word, it may be shaped anew (a kerning pair split) and come out
        // a hair wider than the text measured in place.
        txt::LineRef line = m_typesetter.createLine({ position, at - position });
        if (line->typographicBounds().width + m_hyphenRoom * width <= availableWidth + kWidthSlack)
            return { at, hyphen, width, line };
    }
    // No point: the word moves whole to the next line, unless it begins this one.
    if (position != wordStart && position != wordStart - 1) return { wordStart, nullptr, 0 };
    return { b, nullptr, 0 };
}

txt::LineRef QVLineBreaker::hyphenLine(long index)
{
    txt::AttributesRef attributes = m_typesetter.attributedString().attributesAtIndex(index);
    if (!m_hyphen || !m_hyphenAttributes || !(*m_hyphenAttributes == *attributes)) {
        m_hyphen = m_hyphens.lineFor(attributes);
        m_hyphenAttributes = std::move(attributes);
    }
    return m_hyphen;
}

} // namespace lumentra
