#pragma once
// What a line holds. Platform-internal: include it only from .cpp files of the text module.
#include <vector>

#include "text/GlyphRun.h"
#include "text/Line.h"

namespace lumentra::txt {

struct Line::Impl {
    Range range;
    std::vector<GlyphRun> runs;
    // One entry per caret stop of the range (length + 1): 1 where a grapheme cluster starts, and at the end.
    std::vector<uint8_t> graphemeStart;
    // Where the trailing white space begins (range end when there is none).
    long trailingStart = 0;

    TypographicBounds bounds;
    double trailingWidth = 0;
    // The caret's x before each character of the range, and after the last (length + 1 entries).
    std::vector<double> caret;

    // Computes the bounds, the carets and the trailing width from the glyphs.
    void measure();
};

// The caret stops of a range from its glyphs (range.length + 1 entries).
void fillCarets(const std::vector<GlyphRun>& runs, Range range, const std::vector<uint8_t>& graphemeStart,
    std::vector<double>& caret);

// A line of a whole string, shaped on its own.
LineRef makeLine(const AttributedString& string);

// A line from shaped runs: tabs are set to their stops here, from the line's start.
LineRef makeLine(Range range, std::vector<GlyphRun> runs, std::vector<uint8_t> graphemeStart, long trailingStart);

} // namespace lumentra::txt
