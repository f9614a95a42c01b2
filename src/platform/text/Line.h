#pragma once
// A line of glyphs for a range of text, in visual order (the Unicode bidirectional algorithm orders the runs of
// a line that holds right-to-left text). Immutable; safe to share between threads. Positions are in drawing
// units relative to the line's origin, the left end of its baseline; y points up.
#include <memory>
#include <vector>

#include "graphics/Forward.h"
#include "graphics/Rect.h"
#include "text/Forward.h"
#include "text/Range.h"

namespace lumentra::txt {

struct TypographicBounds {
    double width = 0; // every glyph's advance, trailing white space included
    double ascent = 0; // the largest of the line's runs
    double descent = 0;
    double leading = 0;
};

// A piece of a line between two x positions, left to right.
struct LineSpan {
    double minX = 0;
    double maxX = 0;
};

class Line {
public:
    // A line of the whole string (a hyphen, a page number). Never returns null.
    static LineRef create(const AttributedString& string);

    Range stringRange() const;
    TypographicBounds typographicBounds() const;
    // The width of the white space and line separators at the end of the line. In a right-to-left paragraph
    // they lie at the line's left end.
    double trailingWhitespaceWidth() const;
    // Whether the line belongs to a right-to-left paragraph (its first strong character is right to left).
    bool isRightToLeft() const;
    // Where to put the line's origin so that its text, trailing white space left out, sits flush in
    // `flushWidth`: `flushFactor` 0 on the left, 1 on the right, 0.5 in the middle.
    double penOffsetForFlush(double flushFactor, double flushWidth) const;

    // A copy whose inner white space (spaces between the first and the last character that is not white
    // space) takes up the difference between `width` and the line's width less its trailing white space,
    // so that the text ends at `width`; a negative difference narrows the spaces. `factor` (0 to 1) is the
    // share of the difference that is spread. Null when the line has no inner white space or factor <= 0.
    LineRef justifiedLine(double factor, double width) const;
    // A copy cut at its end to fit `width`, with the token line (when null, "…" in the attributes of the
    // last character kept) after the characters that fit. A copy of the line when it fits already; null when
    // not even the token fits. The string range stays the line's.
    LineRef truncatedLine(double width, const LineRef& token = nullptr) const;

    // The x of the caret before the character at `index`: at its leading edge, the left one for left-to-right
    // text and the right one for right-to-left text (a ligature's width is shared among its clusters). An
    // index before the line counts as its first, one past the line's last character is at that character's
    // trailing edge. Where the direction changes at `index`, `secondaryOffset` (when given) gets the trailing
    // edge of the character before it; elsewhere the same x.
    double offsetForStringIndex(long index, double* secondaryOffset = nullptr) const;
    // The index of the caret nearest to x (y is ignored): the character under x, or the one after it in text
    // order when x lies in its trailing half.
    long stringIndexForPosition(gfx::Point position) const;
    // The pieces of the line that the characters of `range` cover, left to right: one for text in one
    // direction, more where the range crosses a change of direction. Empty when the range holds no
    // character of the line.
    std::vector<LineSpan> spansForRange(Range range) const;

    // The box of the glyphs' ink, placed at the context's text position (at the origin without a context).
    gfx::Rect imageBounds(const gfx::BitmapContext* context = nullptr) const;
    // Draws at the context's text position, the glyphs shaped by the context's text matrix (its linear part).
    // Text without a foreground colour draws black.
    void draw(gfx::BitmapContext& context) const;

    size_t glyphCount() const;

    // Platform-internal (text/LineImpl.h).
    struct Impl;
    explicit Line(std::unique_ptr<Impl> impl);
    ~Line();
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace lumentra::txt
