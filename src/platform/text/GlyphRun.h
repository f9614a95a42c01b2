#pragma once
// Shaped glyphs and the helpers the typesetter and lines share. Platform-internal: include it only from .cpp
// files of the text module.
#include <cstdint>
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
};

struct Glyph {
    uint32_t id = 0;
    long cluster = 0; // the index in the source text of the cluster's first character
    double advance = 0;
    double xOffset = 0;
    double yOffset = 0;
    uint8_t flags = 0;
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
    std::vector<Glyph> glyphs;

    double advance() const;
};

// Shapes `range` of `text` (the rest of the text is context) with one run's attributes, appending runs in
// text order: a run of the font the attributes name, and runs of the fallback face where that font lacks
// glyphs. Left to right always: bidirectional processing is off.
void shapeRange(const std::u16string& text, Range range, const AttributesRef& attributes, std::vector<GlyphRun>& out);

// The font text without a font attribute is set in.
FontRef defaultFont();

bool isWhitespaceOrNewline(char16_t c);
// Characters after which a line must end.
bool isLineSeparator(char16_t c);
// Tab stops every 28 units from the start of the line.
double nextTabStop(double x);

} // namespace lumentra::txt
