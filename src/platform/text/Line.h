#pragma once
// A line of glyphs for a range of text. Immutable; safe to share between threads. Positions are in drawing
// units relative to the line's origin, the start of its baseline; y points up.
#include <memory>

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

class Line {
public:
    // A line of the whole string (a hyphen, a page number). Never returns null.
    static LineRef create(const AttributedString& string);

    Range stringRange() const;
    TypographicBounds typographicBounds() const;
    // The width of the white space and line separators at the end of the line.
    double trailingWhitespaceWidth() const;

    // A copy whose inner white space (spaces between the first and the last character that is not white
    // space) takes up the difference between `width` and the line's width less its trailing white space,
    // so that the text ends at `width`; a negative difference narrows the spaces. `factor` (0 to 1) is the
    // share of the difference that is spread. Null when the line has no inner white space or factor <= 0.
    LineRef justifiedLine(double factor, double width) const;
    // A copy cut at its end to fit `width`, with the token line (when null, "…" in the attributes of the
    // last character kept) after the characters that fit. A copy of the line when it fits already; null when
    // not even the token fits. The string range stays the line's.
    LineRef truncatedLine(double width, const LineRef& token = nullptr) const;

    // The x of the caret before the character at `index` (a ligature's width is shared among its
    // clusters); 0 before the line, the line's width after it.
    double offsetForStringIndex(long index) const;
    // The index of the caret nearest to x (y is ignored).
    long stringIndexForPosition(gfx::Point position) const;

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
