#pragma once
// What a line holds. Platform-internal: include it only from .cpp files of the text module.
#include <algorithm>
#include <memory>
#include <vector>

#include "text/GlyphRun.h"
#include "text/Line.h"

namespace lumentra::txt {

struct Line::Impl {
    Range range;
    // Slices of the typesetter's glyphs, in visual order (left to right): a line copies glyphs only where it
    // changes them (truncation).
    std::vector<GlyphRun> runs;
    // One entry per caret stop of the range (length + 1): 1 where a grapheme cluster starts, and at the end.
    // Null when every index is a stop (most text): every line of a book is kept, so a line keeps only what it
    // needs.
    std::shared_ptr<const std::vector<uint8_t>> graphemeStart;
    // Where the trailing white space begins (range end when there is none).
    long trailingStart = 0;

    // Every glyph's advance, trailing white space included (the ascent, descent and leading come from the runs).
    double width = 0;
    double trailingWidth = 0;

    // Justification: spaces whose cluster lies strictly between the two bounds gain `spaceExtra`.
    double spaceExtra = 0;
    int32_t stretchAfter = 0;
    int32_t stretchBefore = 0;
    bool justified = false;
    // The level of the line's paragraph (1: right to left), and whether the line has runs out of logical order
    // or right to left. Without them, logical and visual order agree and a caret's x is the sum of the
    // advances before it.
    uint8_t paragraphLevel = 0;
    bool bidi = false;
    // The advances of tabs and of glyphs flagged GlyphOwnAdvance, in glyph order; null when there are none.
    std::shared_ptr<const std::vector<double>> advances;

    bool isStop(long k) const { return !graphemeStart || (*graphemeStart)[static_cast<size_t>(k)]; }
    // Computes the width and the trailing width from the glyphs.
    void measure();
    // The advances of the characters before each one of the range, in logical order, and of them all (length + 1
    // entries): the caret's x where the line is not bidi. Computed when asked for rather than kept: lines of
    // every page stay in memory.
    void carets(std::vector<double>& out) const;

    // Where each character of the range lies in the line, left to right, and which way it runs.
    struct CharacterBox {
        double left = 0;
        double right = 0;
        bool rightToLeft = false;
        double leading() const { return rightToLeft ? right : left; }
        double trailing() const { return rightToLeft ? left : right; }
    };
    void characterBoxes(std::vector<CharacterBox>& out) const;
};

// Each glyph's advance in a line, asked for in glyph order, once per glyph.
class LineAdvances {
public:
    explicit LineAdvances(const Line::Impl& line)
        : m_line(line)
    {
    }
    double operator()(const Glyph& g)
    {
        double a = (g.flags & (GlyphTab | GlyphOwnAdvance)) ? (*m_line.advances)[m_own++] : g.shapedAdvance();
        if (m_line.justified && (g.flags & GlyphSpace) && g.cluster > m_line.stretchAfter
            && g.cluster < m_line.stretchBefore)
            a += m_line.spaceExtra;
        return a;
    }

private:
    const Line::Impl& m_line;
    size_t m_own = 0;
};

// The advance of each index of a range from its glyphs, added into `advance` (range.length entries, zeroed by
// the caller); `stop(k)` tells whether index k of the range starts a grapheme cluster and `next(glyph)` answers
// each glyph's advance, in glyph order. Spreads each cluster's advance over the grapheme clusters it holds, so
// that a caret inside a ligature falls between its letters.
template <class Stop, class Advance>
void fillAdvances(const std::vector<GlyphRun>& runs, Range range, Stop stop, Advance next, double* advance)
{
    auto spread = [&](long cluster, long end, double total) {
        long from = std::max(cluster, range.location) - range.location;
        long to = std::min(std::max(end, cluster + 1), range.end()) - range.location;
        if (from >= to) return;
        if (to - from == 1) {
            // One character: the whole advance is its own, whether or not it starts a cluster.
            advance[from] += total;
            return;
        }
        long stops = 0;
        for (long k = from; k < to; ++k) stops += stop(k) ? 1 : 0;
        if (stops == 0) {
            advance[from] += total;
        } else {
            for (long k = from; k < to; ++k)
                if (stop(k)) advance[k] += total / static_cast<double>(stops);
        }
    };
    std::vector<double> rightToLeft;
    for (const GlyphRun& run : runs) {
        const Glyph* g = run.glyphs.begin();
        const size_t size = run.glyphs.size();
        if (run.isRightToLeft()) {
            // Clusters descend in glyph order: the advances are taken in glyph order, the clusters walked from
            // the last glyph.
            rightToLeft.resize(size);
            for (size_t i = 0; i < size; ++i) rightToLeft[i] = next(g[i]);
            size_t i = size;
            while (i > 0) {
                if (g[i - 1].flags & GlyphToken) {
                    --i;
                    continue;
                }
                long cluster = g[i - 1].cluster;
                double total = 0;
                size_t k = i;
                while (k > 0 && g[k - 1].cluster == cluster && !(g[k - 1].flags & GlyphToken))
                    total += rightToLeft[--k];
                long end = k > 0 && !(g[k - 1].flags & GlyphToken) ? g[k - 1].cluster : run.range.end();
                spread(cluster, end, total);
                i = k;
            }
            continue;
        }
        size_t i = 0;
        while (i < size) {
            if (g[i].flags & GlyphToken) {
                next(g[i]);
                ++i;
                continue;
            }
            long cluster = g[i].cluster;
            double total = 0;
            size_t j = i;
            while (j < size && g[j].cluster == cluster && !(g[j].flags & GlyphToken)) total += next(g[j++]);
            long end = j < size && !(g[j].flags & GlyphToken) ? g[j].cluster : run.range.end();
            spread(cluster, end, total);
            i = j;
        }
    }
}

// The caret stops of a range from its glyphs (range.length + 1 entries): fillAdvances summed up from 0.
template <class Stop, class Advance>
void fillCarets(const std::vector<GlyphRun>& runs, Range range, Stop stop, Advance next, std::vector<double>& caret)
{
    size_t n = static_cast<size_t>(range.length);
    caret.assign(n + 1, 0.0);
    // The advances go into caret[k + 1] first and are summed up after.
    fillAdvances(runs, range, stop, next, caret.data() + 1);
    for (size_t k = 0; k < n; ++k) caret[k + 1] = caret[k] + caret[k + 1];
}

// A line of a whole string, shaped on its own.
LineRef makeLine(const AttributedString& string);

// A line from shaped runs in visual order: tabs are set to their stops here, from the line's start.
LineRef makeLine(Range range, std::vector<GlyphRun> runs, std::vector<uint8_t> graphemeStart, long trailingStart,
    uint8_t paragraphLevel = 0);

} // namespace lumentra::txt
