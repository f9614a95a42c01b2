#pragma once
// Shaped glyphs and the helpers the typesetter and lines share. Platform-internal: include it only from .cpp
// files of the text module.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/Attributes.h"
#include "text/Range.h"

namespace lumentra::txt {

enum GlyphFlag : uint8_t {
    // Cutting the text before this glyph's cluster changes the shaping on both sides.
    GlyphUnsafeToBreak = 1,
    // Drawn as nothing and zero wide (line separators, control characters).
    GlyphInvisible = 2,
    // A tab: its advance is set where the line is made, to the next tab stop.
    GlyphTab = 4,
    // A space that justification stretches.
    GlyphSpace = 8,
    // Part of a truncation token: stands for no character of the line.
    GlyphToken = 16,
    // The advance is not the shaped one: the line keeps it (Line::Impl::advances), in glyph order.
    GlyphOwnAdvance = 32,
    // Shaped right to left, as every glyph of its run: the run's glyphs are in visual order, their clusters
    // descending.
    GlyphRightToLeft = 64,
};

// Every line of a book keeps its glyphs, so a glyph is kept small: positions stay in HarfBuzz units (exact
// integers; toPixels gives the very doubles layout works with), OpenType glyph ids fit 16 bits, and offsets,
// which most text has none of, are kept beside the glyphs only where there are some.
struct Glyph {
    int32_t cluster = 0; // the index in the source text of the cluster's first character
    int32_t advance = 0; // HarfBuzz units; 0 for a tab, whose advance its line sets
    uint16_t id = 0;
    uint8_t flags = 0;

    // Font::Impl::toPixels of the advance, inline for the loops over every glyph of a line.
    double shapedAdvance() const { return advance / 1024.0; }
};

struct GlyphOffset {
    int32_t x = 0; // HarfBuzz units
    int32_t y = 0;
};

// Glyphs shared by the typesetter that shaped them and every line cut from them: a line copies glyphs only
// where it changes them (truncation).
class GlyphSlice {
public:
    GlyphSlice() = default;
    // `offsets` is empty or holds one entry per glyph.
    explicit GlyphSlice(std::vector<Glyph> glyphs, std::vector<GlyphOffset> offsets = {});
    // The glyphs `from` to `to` (exclusive) of `whole`, sharing its store.
    GlyphSlice(const GlyphSlice& whole, size_t from, size_t to)
        : m_store(whole.m_store)
        , m_first(whole.m_first + static_cast<uint32_t>(from))
        , m_count(static_cast<uint32_t>(to - from))
    {
    }
    const Glyph* begin() const { return m_store ? m_store->glyphs.data() + m_first : nullptr; }
    const Glyph* end() const { return begin() + m_count; }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const Glyph& operator[](size_t i) const { return begin()[i]; }
    // The offset of glyph i from its pen position.
    GlyphOffset offset(size_t i) const
    {
        return m_store->offsets.empty() ? GlyphOffset() : m_store->offsets[m_first + i];
    }
    double x(size_t i) const;
    double y(size_t i) const;

private:
    struct Store {
        std::vector<Glyph> glyphs;
        std::vector<GlyphOffset> offsets; // empty when every offset is 0
    };
    std::shared_ptr<const Store> m_store;
    uint32_t m_first = 0;
    uint32_t m_count = 0;
};

struct GlyphRun {
    FontRef font; // the font the glyphs are drawn with: the fallback face, or the size of a superscript
    AttributesRef attributes;
    Range range;
    double baselineShift = 0;
    // What the run gives its line: the metrics of the font the attributes name (a superscript does not make
    // the line taller).
    double ascent = 0;
    double descent = 0;
    double leading = 0;
    GlyphSlice glyphs;

    // Whether the run was shaped right to left (an odd bidirectional level). A line holds many runs: the
    // direction lives in the glyphs' flags rather than in a field of each run.
    bool isRightToLeft() const { return !glyphs.empty() && (glyphs[0].flags & GlyphRightToLeft); }
};

// Shapes `range` of `text` (the rest of the text is context) with one run's attributes, appending runs in
// text order: runs of the font the attributes name, and runs of substitute faces for the clusters that font
// lacks (FontFallback.h). `levels` holds the text's bidirectional levels (BidiLevels), or is null for text
// that is all left to right; right-to-left pieces are shaped right to left.
void shapeRange(const std::u16string& text, Range range, const AttributesRef& attributes, std::vector<GlyphRun>& out,
    const uint8_t* levels = nullptr);
// The same, every piece at one level.
void shapeRangeAtLevel(const std::u16string& text, Range range, const AttributesRef& attributes, uint8_t level,
    std::vector<GlyphRun>& out);

// The pieces shapeRange shapes one by one, each on its own: runs of one script (an hb_script_t) and one
// bidirectional level, in text order, a long one also cut after a line end (fnd::isNewline). Shaping the pieces
// in turn with shapeUnit is shapeRange.
struct ShapingUnit {
    Range range;
    uint32_t script = 0;
    uint8_t level = 0;
};
std::vector<ShapingUnit> shapingUnits(const std::u16string& text, Range range, const uint8_t* levels = nullptr);
void shapeUnit(
    const std::u16string& text, const ShapingUnit& unit, const AttributesRef& attributes, std::vector<GlyphRun>& out);

// The font text without a font attribute is set in.
FontRef defaultFont();

// Tab stops every 28 units from the start of the line.
double nextTabStop(double x);

// Widths are sums of many advances: a hair over the width still fits.
constexpr double kWidthSlack = 1e-6;

} // namespace lumentra::txt
