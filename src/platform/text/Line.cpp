/*
 * Builds lines from shaped glyph runs, measures them, and answers caret, hit-testing and selection
 * questions about them. makeLine, justifiedLine and truncatedLine each fill a fresh Impl, call
 * measure last and wrap it in a const Line, so an existing line is not altered. Glyph stores are
 * shared between lines until advances have to be written out by bakeRuns. Advances that differ
 * from the shaped ones sit in one list in glyph order, so a LineAdvances reader has to be given
 * the glyphs in order from the first run on. Lines with reordered text work from character boxes,
 * the others from plain caret offsets.
 */
#include "text/Line.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/AttributedString.h"
#include "text/FontImpl.h"
#include "text/LineImpl.h"
#include "text/Typesetter.h"

namespace lumentra::txt {

namespace {

// Copies the Impl, but the glyph stores behind its runs stay shared, so the copy is cheap.
LineRef lineFrom(const Line::Impl& impl)
{
    return std::make_shared<const Line>(std::make_unique<Line::Impl>(impl));
}

// Copies of `from`'s runs into `to` with their glyphs of clusters before `cut`, each glyph keeping the advance
// it has in `from` (stored with the line where it is not the shaped one). Runs that start at or after `cut`
// are left out.
void bakeRuns(const Line::Impl& from, long cut, Line::Impl& to, std::vector<double>& advances)
{
    LineAdvances advanceOf(from);
    for (const GlyphRun& run : from.runs) {
        if (run.range.location >= cut) {
            // These glyphs are dropped, yet the reader must step past them or later runs would get
            // the wrong advances.
            for (const Glyph& g : run.glyphs) advanceOf(g);
            continue;
        }
        GlyphRun kept = run;
        std::vector<Glyph> glyphs;
        std::vector<GlyphOffset> offsets;
        glyphs.reserve(run.glyphs.size());
        offsets.reserve(run.glyphs.size());
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            const Glyph& g = run.glyphs[i];
            double a = advanceOf(g);
            // Tested only after the advance was read, for the same reason. The loop goes on
            // instead of stopping because clusters descend in a right-to-left run: there the
            // dropped glyphs come first.
            if (g.cluster >= cut) continue;
            Glyph k = g;
            // A tab's own advance is 0 and a justified space is wider than shaped, so both need an
            // entry in the list. A space of 256 units is 0.25 pixels; if the reader gives 2.25,
            // that number is stored and the flag says to look for it.
            if ((g.flags & (GlyphTab | GlyphOwnAdvance)) || a != g.shapedAdvance()) {
                k.flags |= GlyphOwnAdvance;
                advances.push_back(a);
            }
            glyphs.push_back(k);
            offsets.push_back(run.glyphs.offset(i));
        }
        kept.glyphs = GlyphSlice(std::move(glyphs), std::move(offsets));
        // A run at 10 of length 8 with a cut at 14 keeps length 4; a run that ends before the cut
        // keeps its length.
        kept.range.length = std::min(run.range.end(), cut) - run.range.location;
        to.runs.push_back(std::move(kept));
    }
}

} // namespace

// Gives an offset for each index of the range and one for its end, summed in text order. A missing
// graphemeStart means that a caret may stop at every index.
void Line::Impl::carets(std::vector<double>& out) const
{
    if (!graphemeStart)
        fillCarets(
            runs, range, [](long) { return true; }, LineAdvances(*this), out);
    else
        fillCarets(
            runs, range, [stops = graphemeStart->data()](long k) { return stops[k] != 0; }, LineAdvances(*this), out);
}

// Places each character where it is seen. Carets run in text order while runs stand in visual
// order, so only differences of carets within one run are used, added to the pen at the run's left
// edge.
void Line::Impl::characterBoxes(std::vector<CharacterBox>& out) const
{
    std::vector<double> caret;
    carets(caret);
    out.assign(static_cast<size_t>(range.length), CharacterBox());
    LineAdvances advanceOf(*this);
    double pen = 0;
    for (const GlyphRun& run : runs) {
        double width = 0;
        for (const Glyph& g : run.glyphs) width += advanceOf(g);
        // A truncation token's run has length 0, so it gives no box, though its width still moves
        // the pen. Characters cut away by truncation lie in no run and keep the default box.
        const long lo = std::max(run.range.location, range.location) - range.location;
        const long hi = std::min(run.range.end(), range.end()) - range.location;
        for (long k = lo; k < hi; ++k) {
            const size_t i = static_cast<size_t>(k);
            const double before = caret[i] - caret[static_cast<size_t>(lo)], advance = caret[i + 1] - caret[i];
            CharacterBox& box = out[i];
            box.rightToLeft = run.isRightToLeft();
            if (box.rightToLeft) {
                // Mirrored within the run: with the pen at 10, a run width of 30 and a first
                // character 12 wide, the box is 28 to 40; left to right it would be 10 to 22.
                box.right = pen + width - before;
                box.left = box.right - advance;
            } else {
                box.left = pen + before;
                box.right = box.left + advance;
            }
        }
        pen += width;
    }
}

// Derives width and trailingWidth from the runs, advances, stretch and trailingStart, so all of
// these must be set before the call.
void Line::Impl::measure()
{
    width = 0;
    LineAdvances advanceOf(*this);
    for (const GlyphRun& run : runs) {
        double a = 0;
        for (const Glyph& g : run.glyphs) a += advanceOf(g);
        width += a;
    }
    // The number of characters before the trailing white space; equal to the length when there is
    // none.
    long t = std::clamp(trailingStart - range.location, 0L, range.length);
    // Only the trailing width is kept of the carets. In most lines each character has a glyph of its own, in
    // text order: each caret is then the sum of the advances before it, taken in turn, which is what the
    // carets would sum, to the bit.
    if (!bidi && !graphemeStart) {
        size_t count = 0;
        bool oneEach = true;
        for (const GlyphRun& run : runs) {
            for (const Glyph& g : run.glyphs) {
                // Fails as soon as a glyph is out of step with its position. In a range starting
                // at 10, clusters 10, 11, 13 fail at the third glyph, where 12 was due, and the
                // carets are used instead.
                oneEach = oneEach && g.cluster == range.location + long(count) && !(g.flags & GlyphToken);
                ++count;
            }
        }
        if (oneEach && long(count) == range.length) {
            LineAdvances advanceOf(*this);
            double sum = 0, before = 0;
            long k = 0;
            for (const GlyphRun& run : runs) {
                for (const Glyph& g : run.glyphs) {
                    // Holds the sum in front of character t: with advances 5, 4, 3 and t = 2,
                    // before is 9, sum ends at 12 and the trailing width is 3.
                    if (k++ == t) before = sum;
                    sum += advanceOf(g);
                }
            }
            // With t at the end the loop never reaches it and before stays 0, so the difference
            // would be the whole width; hence the separate case.
            trailingWidth = t == range.length ? 0 : sum - before;
            return;
        }
    }
    // The buffer serves every line the thread makes.
    thread_local std::vector<double> caret;
    carets(caret);
    trailingWidth = caret.back() - caret[static_cast<size_t>(t)];
    // One very long line should not pin a large buffer for the rest of the thread's life.
    if (caret.capacity() > 4096) std::vector<double>().swap(caret);
}

// The runs must arrive in visual order, since tab stops are worked out from the pen as it moves
// from the left.
LineRef makeLine(Range range, std::vector<GlyphRun> runs, std::vector<uint8_t> graphemeStart, long trailingStart,
    uint8_t paragraphLevel)
{
    auto impl = std::make_unique<Line::Impl>();
    impl->range = range;
    impl->paragraphLevel = paragraphLevel;
    // Without right-to-left runs, the runs of a left-to-right paragraph are in text order.
    impl->bidi = (paragraphLevel & 1)
        || std::any_of(runs.begin(), runs.end(), [](const GlyphRun& r) { return r.isRightToLeft(); });
    // The table is kept only if some index is not a grapheme start. Leaving it null saves memory
    // and opens the short way through measure.
    if (std::find(graphemeStart.begin(), graphemeStart.end(), 0) != graphemeStart.end())
        impl->graphemeStart = std::make_shared<const std::vector<uint8_t>>(std::move(graphemeStart));
    impl->trailingStart = trailingStart;
    std::vector<double> tabs;
    double pen = 0;
    for (GlyphRun& run : runs) {
        for (const Glyph& g : run.glyphs) {
            double a = g.shapedAdvance();
            if (g.flags & GlyphTab) {
                // A tab at pen position 30 reaches to the stop at 56, so its advance is 26. It is
                // stored with the line because the same glyph can need another width elsewhere.
                a = nextTabStop(pen) - pen;
                tabs.push_back(a);
            }
            pen += a;
        }
    }
    if (!tabs.empty()) impl->advances = std::make_shared<const std::vector<double>>(std::move(tabs));
    impl->runs = std::move(runs);
    impl->measure();
    return std::make_shared<const Line>(std::move(impl));
}

Line::Line(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

Line::~Line() = default;

LineRef Line::create(const AttributedString& string)
{
    return makeLine(string);
}

Range Line::stringRange() const
{
    return m_impl->range;
}

// The width includes trailing white space. Ascent, descent and leading are each the largest of any
// run and may come from different ones: runs of 10/3 and 8/4 give 10 and 4.
TypographicBounds Line::typographicBounds() const
{
    const Impl& d = *m_impl;
    TypographicBounds bounds;
    bounds.width = d.width;
    for (const GlyphRun& run : d.runs) {
        bounds.ascent = std::max(bounds.ascent, run.ascent);
        bounds.descent = std::max(bounds.descent, run.descent);
        bounds.leading = std::max(bounds.leading, run.leading);
    }
    return bounds;
}

double Line::trailingWhitespaceWidth() const
{
    return m_impl->trailingWidth;
}

// Tells the paragraph's direction, not that of the runs: a left-to-right paragraph with a
// right-to-left word in it gives false.
bool Line::isRightToLeft() const
{
    return m_impl->paragraphLevel & 1;
}

// Trailing white space does not count towards the width being aligned. A factor that is not finite
// counts as 0, others are held between 0 and 1.
double Line::penOffsetForFlush(double flushFactor, double flushWidth) const
{
    const Impl& d = *m_impl;
    const double factor = std::clamp(std::isfinite(flushFactor) ? flushFactor : 0.0, 0.0, 1.0);
    // With width 100, trailing width 10, flush width 200 and factor 0.5 this is 0.5 * (200 - 90) =
    // 55, and 45 in a right-to-left paragraph. It turns negative when the text is wider than
    // flushWidth.
    double offset = factor * (flushWidth - (d.width - d.trailingWidth));
    // Right to left, the trailing white space is at the left end.
    if (d.paragraphLevel & 1) offset -= d.trailingWidth;
    return offset;
}

size_t Line::glyphCount() const
{
    size_t n = 0;
    for (const GlyphRun& run : m_impl->runs) n += run.glyphs.size();
    return n;
}

// Spreads the missing width evenly over the spaces between the first ink and the trailing white
// space. Callers must expect null: it is returned for a factor that is not positive and for a line
// without such a space.
LineRef Line::justifiedLine(double factor, double width) const
{
    // Written as a negation so that NaN is refused too.
    if (!(factor > 0)) return nullptr;
    const Impl& d = *m_impl;
    // The first character with ink in text order: in glyph order, unless the runs are reordered.
    long firstInk = d.range.end();
    // Finding the first ink keeps leading spaces from being stretched. Reordered text needs a look
    // at all glyphs, as the smallest cluster can be anywhere.
    for (const GlyphRun& run : d.runs) {
        for (const Glyph& g : run.glyphs) {
            if (!(g.flags & (GlyphSpace | GlyphInvisible))) {
                firstInk = std::min(firstInk, long(g.cluster));
                if (!d.bidi) break;
            }
        }
        if (firstInk < d.range.end() && !d.bidi) break;
    }
    auto isInner
        = [&](const Glyph& g) { return (g.flags & GlyphSpace) && g.cluster > firstInk && g.cluster < d.trailingStart; };
    long inner = 0;
    for (const GlyphRun& run : d.runs)
        for (const Glyph& g : run.glyphs) inner += isInner(g);
    if (inner == 0) return nullptr;

    // Ink 90 wide, a target of 120 and factor 0.5 give a gap of 15; over 3 inner spaces that is 5
    // each. A target narrower than the ink makes the share negative and the spaces shrink.
    double gap = (width - (d.width - d.trailingWidth)) * std::min(factor, 1.0);
    double share = gap / static_cast<double>(inner);
    auto impl = std::make_unique<Impl>();
    impl->range = d.range;
    impl->graphemeStart = d.graphemeStart;
    impl->trailingStart = d.trailingStart;
    impl->paragraphLevel = d.paragraphLevel;
    impl->bidi = d.bidi;
    if (d.justified) {
        // Stretched once already: those advances become the line's own, to be stretched again.
        std::vector<double> advances;
        // No cluster reaches this cut, so all glyphs are kept.
        bakeRuns(d, std::numeric_limits<long>::max(), *impl, advances);
        if (!advances.empty()) impl->advances = std::make_shared<const std::vector<double>>(std::move(advances));
    } else {
        // The glyphs stay shared: the stretch is one number for the line.
        impl->runs = d.runs;
        impl->advances = d.advances;
    }
    impl->justified = true;
    impl->spaceExtra = share;
    // These two bounds are the ones isInner counted with. They must stay in agreement, or the
    // share would go to a different number of spaces than it was divided by.
    impl->stretchAfter = static_cast<int32_t>(firstInk);
    impl->stretchBefore = static_cast<int32_t>(d.trailingStart);
    impl->measure();
    return std::make_shared<const Line>(std::move(impl));
}

// Cuts the end of the text and puts the token there. A line that already fits, trailing white
// space aside, comes back as a copy; null means that the token alone is too wide.
LineRef Line::truncatedLine(double width, const LineRef& token) const
{
    const Impl& d = *m_impl;
    if (d.width - d.trailingWidth <= width + kWidthSlack) return lineFrom(d);
    LineRef tokenLine = token;
    if (!tokenLine) {
        Attributes attributes;
        if (!d.runs.empty()) attributes = *d.runs.back().attributes;
        tokenLine = Line::create(AttributedString(u"\u2026", attributes));
    }
    double available = width - tokenLine->typographicBounds().width;
    if (available < -kWidthSlack) return nullptr;

    std::vector<double> caret;
    d.carets(caret);
    // Only caret stops are tried, so no grapheme cluster is split. With stops at 0, 8, 16, 24 and
    // 20 available, keep ends at 2. It may stay 0, which leaves the token alone.
    long keep = 0;
    for (long k = 1; k <= d.range.length; ++k) {
        if (!d.isStop(k)) continue;
        if (caret[static_cast<size_t>(k)] > available + kWidthSlack) break;
        keep = k;
    }
    long cut = d.range.location + keep;

    auto impl = std::make_unique<Impl>();
    // The range stays that of the full line, so indices past the cut still belong to it.
    impl->range = d.range;
    impl->graphemeStart = d.graphemeStart;
    // The token now ends the line, so no white space counts as trailing.
    impl->trailingStart = d.range.end();
    impl->paragraphLevel = d.paragraphLevel;
    impl->bidi = d.bidi;
    std::vector<double> advances;
    bakeRuns(d, cut, *impl, advances);
    // The token stands at the end of the text: on the left in a right-to-left paragraph, where the advances
    // of its glyphs then come first.
    const bool tokenFirst = d.paragraphLevel & 1;
    std::vector<GlyphRun> tokenRuns;
    std::vector<double> tokenAdvances;
    const Impl& t = tokenLine->impl();
    // The token has its own list of advances, so it needs its own reader.
    LineAdvances tokenAdvance(t);
    for (const GlyphRun& tokenRun : t.runs) {
        GlyphRun run = tokenRun;
        // An empty range at the cut, because the token stands for no character of the text.
        run.range = { cut, 0 };
        std::vector<Glyph> glyphs(tokenRun.glyphs.begin(), tokenRun.glyphs.end());
        std::vector<GlyphOffset> offsets;
        for (size_t i = 0; i < glyphs.size(); ++i) offsets.push_back(tokenRun.glyphs.offset(i));
        for (Glyph& g : glyphs) {
            double a = tokenAdvance(g);
            // Same rule as in bakeRuns: widths the token's line had set itself are written out, as
            // that line's list does not come along.
            if ((g.flags & (GlyphTab | GlyphOwnAdvance)) || a != g.shapedAdvance()) {
                g.flags |= GlyphOwnAdvance;
                tokenAdvances.push_back(a);
            }
            g.flags |= GlyphToken;
            g.cluster = static_cast<int32_t>(cut);
        }
        run.glyphs = GlyphSlice(std::move(glyphs), std::move(offsets));
        tokenRuns.push_back(std::move(run));
    }
    // Runs and advances must go in at the same end, since the list is matched to the glyphs by
    // order alone.
    if (tokenFirst) {
        impl->runs.insert(impl->runs.begin(), tokenRuns.begin(), tokenRuns.end());
        advances.insert(advances.begin(), tokenAdvances.begin(), tokenAdvances.end());
    } else {
        impl->runs.insert(impl->runs.end(), tokenRuns.begin(), tokenRuns.end());
        advances.insert(advances.end(), tokenAdvances.begin(), tokenAdvances.end());
    }
    if (!advances.empty()) impl->advances = std::make_shared<const std::vector<double>>(std::move(advances));
    impl->measure();
    return std::make_shared<const Line>(std::move(impl));
}

// An index outside the line is clamped to its nearest end. Without reordering both offsets are the
// same; where the direction changes, one index can have two places, one beside the character after
// it and one beside the character before.
double Line::offsetForStringIndex(long index, double* secondaryOffset) const
{
    const Impl& d = *m_impl;
    long k = std::clamp(index - d.range.location, 0L, d.range.length);
    if (!d.bidi) {
        std::vector<double> caret;
        d.carets(caret);
        if (secondaryOffset) *secondaryOffset = caret[static_cast<size_t>(k)];
        return caret[static_cast<size_t>(k)];
    }
    std::vector<Impl::CharacterBox> boxes;
    d.characterBoxes(boxes);
    double primary = 0, secondary = 0;
    if (boxes.empty()) {
        primary = secondary = 0;
    } else if (k == d.range.length) {
        // No character starts at the end index, so the last one's trailing edge serves.
        primary = secondary = boxes.back().trailing();
    } else {
        primary = boxes[static_cast<size_t>(k)].leading();
        secondary = k > 0 ? boxes[static_cast<size_t>(k - 1)].trailing() : primary;
    }
    if (secondaryOffset) *secondaryOffset = secondary;
    return primary;
}

// Picks the caret nearest to x; y plays no part. Positions beyond either end of the line give the
// caret at that end.
long Line::stringIndexForPosition(gfx::Point position) const
{
    const Impl& d = *m_impl;
    if (!d.bidi) {
        std::vector<double> caret;
        d.carets(caret);
        long k = 0;
        while (k < d.range.length) {
            long next = k + 1;
            while (next < d.range.length && !d.isStop(next)) ++next;
            // The middle of a cluster divides its two carets: with carets 0, 10, 20 and x = 14,
            // the first middle, 5, is passed, the second, 15, is not, and the result is index 1.
            double middle = (caret[static_cast<size_t>(k)] + caret[static_cast<size_t>(next)]) / 2;
            if (position.x < middle) break;
            k = next;
        }
        return d.range.location + k;
    }
    // The grapheme cluster under x, or the nearest one; then the caret on the side of x.
    std::vector<Impl::CharacterBox> boxes;
    d.characterBoxes(boxes);
    long best = -1, bestNext = 0;
    double bestDistance = 0, bestLeft = 0, bestRight = 0;
    for (long k = 0; k < d.range.length;) {
        long next = k + 1;
        while (next < d.range.length && !d.isStop(next)) ++next;
        double left = boxes[static_cast<size_t>(k)].left, right = boxes[static_cast<size_t>(k)].right;
        // A cluster of several characters is hit as one, over the extent of all their boxes.
        for (long i = k + 1; i < next; ++i) {
            left = std::min(left, boxes[static_cast<size_t>(i)].left);
            right = std::max(right, boxes[static_cast<size_t>(i)].right);
        }
        double distance = position.x < left ? left - position.x : position.x > right ? position.x - right : 0;
        // The strict comparison keeps the earlier cluster in text order when two are equally near.
        if (best < 0 || distance < bestDistance) {
            best = k;
            bestNext = next;
            bestDistance = distance;
            bestLeft = left;
            bestRight = right;
        }
        k = next;
    }
    // Reached only by a line without characters.
    if (best < 0) return d.range.location;
    const double middle = (bestLeft + bestRight) / 2;
    // Right to left, the left half is the far side in text order: in a box from 20 to 30, x = 22
    // gives the index after the cluster.
    const bool after = boxes[static_cast<size_t>(best)].rightToLeft ? position.x < middle : position.x >= middle;
    return d.range.location + (after ? bestNext : best);
}

// The part of the range outside the line is ignored, and no overlap gives no spans. A line without
// reordering gives one span; a reordered one can give several, from left to right.
std::vector<LineSpan> Line::spansForRange(Range range) const
{
    const Impl& d = *m_impl;
    const long lo = std::max(range.location, d.range.location) - d.range.location;
    const long hi = std::min(range.end(), d.range.end()) - d.range.location;
    std::vector<LineSpan> spans;
    if (lo >= hi) return spans;
    if (!d.bidi) {
        std::vector<double> caret;
        d.carets(caret);
        spans.push_back({ caret[static_cast<size_t>(lo)], caret[static_cast<size_t>(hi)] });
        return spans;
    }
    std::vector<Impl::CharacterBox> boxes;
    d.characterBoxes(boxes);
    for (long k = lo; k < hi; ++k) spans.push_back({ boxes[size_t(k)].left, boxes[size_t(k)].right });
    // Sorting comes first because the joining below compares each box only with the last span
    // kept.
    std::sort(spans.begin(), spans.end(), [](const LineSpan& a, const LineSpan& b) { return a.minX < b.minX; });
    // Neighbours in the line join; a hair between them is rounding.
    size_t kept = 0;
    // Joins in place: 0 to 5, 5 to 9 and 20 to 26 become 0 to 9 and 20 to 26.
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].minX <= spans[kept].maxX + kWidthSlack)
            spans[kept].maxX = std::max(spans[kept].maxX, spans[i].maxX);
        else
            spans[++kept] = spans[i];
    }
    // There is at least one box here, as lo < hi, so the first span exists.
    spans.resize(kept + 1);
    return spans;
}

} // namespace lumentra::txt
