/*
 * Answers geometry questions about a frame by first measuring its lines into plain numbers
 * relative to the bounding box of the frame's path. Queries by character range compare it with
 * each line's range, while queries by point find the line whose vertical band holds the point and
 * ask that line for a character index. Both then emit rectangles through the same helpers, which
 * add the box's origin back. Nothing is kept between calls, and the walks rely on the lines
 * running from top to bottom in text order.
 */
#include "renderer/textgeometry/FrameRects.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "foundation/Range.h"
#include "graphics/Path.h"
#include "text/Line.h"

namespace lumentra {

namespace {

// What the geometry needs of one text line, relative to the bounding box of the frame's path.
struct LineMeasure {
    // Borrowed from the frame's line list, so a measure must not be used after its frame is gone.
    const txt::Line* line = nullptr;
    double ox = 0;
    double oy = 0;
    double width = 0; // without trailing white space
    double height = 0; // ascent + descent + leading
    double descent = 0;
    // Where the text starts, trailing white space left out: past that white space in a right-to-left
    // paragraph, where it lies at the line's left end.
    double textStart = 0;
    bool rightToLeft = false;
    txt::Range range;

    double top() const { return oy + height; }
    // The caret before the line's first character and after its last one (trailing white space left out):
    // the paragraph's direction says which end is which.
    double startCaret() const { return rightToLeft ? textStart + width : 0; }
    double endCaret() const { return rightToLeft ? textStart : width; }
    double offset(long index) const { return line->offsetForStringIndex(index); }
    // A point left of the line is moved to its left end before the lookup.
    long indexAt(double x, double y) const { return line->stringIndexForPosition({ std::max(0.0, x - ox), y }); }
};

struct FrameMeasure {
    gfx::Rect box;
    std::vector<LineMeasure> lines;
};

// Caps a measure at the largest float, so an infinite value becomes finite and later sums stay
// finite too.
double limited(double value)
{
    return std::min(value, double(FLT_MAX));
}

// The frame's text lines. A hyphen line shares its baseline with the text line after it and holds only its own
// "-", so it is left out.
FrameMeasure measure(const QVFrameRef& frame)
{
    FrameMeasure m;
    const std::vector<txt::LineRef>* lines = QVFrameGetLines(frame);
    gfx::PathRef path = QVFrameGetPath(frame);
    // A frame without lines or path gives an empty measure, which the callers handle as a frame
    // with no lines.
    if (!lines || !path) return m;
    m.box = path->boundingBox();
    std::vector<gfx::Point> origins(lines->size());
    QVFrameGetLineOrigins(frame, { 0, long(lines->size()) }, origins.data());
    for (size_t i = 0; i < lines->size(); ++i) {
        // The comparison is exact, and of several neighbours on one baseline only the last stays.
        if (i + 1 < lines->size() && origins[i].y == origins[i + 1].y) continue;
        const txt::Line& line = *(*lines)[i];
        const txt::TypographicBounds bounds = line.typographicBounds();
        LineMeasure l;
        l.line = &line;
        l.ox = origins[i].x;
        l.oy = origins[i].y;
        l.descent = bounds.descent;
        // A line without width keeps zero width and height and counts as left to right, but it
        // still has a range and a band, so it can be found by a point.
        if (bounds.width > 0) {
            l.width = limited(bounds.width - line.trailingWhitespaceWidth());
            l.height = limited(bounds.ascent + bounds.descent + bounds.leading);
            l.rightToLeft = line.isRightToLeft();
            // With a full width of 100 and 4 of trailing white space, `width` is 96. Right-to-left
            // text then starts at 4, with its start caret at 100 and its end caret at 4;
            // left-to-right text has them at 0 and 96.
            if (l.rightToLeft) l.textStart = line.trailingWhitespaceWidth();
        }
        l.range = line.stringRange();
        m.lines.push_back(l);
    }
    return m;
}

// How far down the last line's band reaches: to the bottom of the box for the queries with one
// point, or 10 units below the baseline for the query with two.
enum class LastBand { ToZero, TenBelowBaseline };

// Whether y (relative to the box) lies in line i's band.
bool inBand(const FrameMeasure& m, size_t i, double y, LastBand last)
{
    const LineMeasure& l = m.lines[i];
    const double top = i == 0 ? m.box.height() + 1 : l.top();
    double bottom;
    if (i + 1 < m.lines.size())
        bottom = m.lines[i + 1].top();
    else
        bottom = last == LastBand::ToZero ? 0 : std::max(0.0, l.oy - 10);
    return y >= bottom && y < top;
}

void addLineRect(CGRectPath& path, const FrameMeasure& m, const LineMeasure& l, double from, double width)
{
    // The rectangle starts at the descent line, so its upper edge lies one descent below `top()`:
    // baseline 80, descent 3 and height 14 cover 77 to 91, while the band reaches up to 94.
    rectPathAddRect(path, m.box.x() + l.ox + from, m.box.y() + l.oy - l.descent, width, l.height);
}

// The whole line's text.
void addWholeLine(CGRectPath& path, const FrameMeasure& m, const LineMeasure& l)
{
    addLineRect(path, m, l, l.textStart, l.width);
}

// The pieces of the line that its characters [from, to) cover, left to right, within its text: one for text
// in one direction, more where the characters cross a change of direction. In right-to-left text the first
// character lies at the right, so no rectangle spans from one character's offset to another's.
void addCharacters(CGRectPath& path, const FrameMeasure& m, const LineMeasure& l, long from, long to)
{
    // Clipping to the line lets callers pass a range that starts before the line or runs past it.
    from = std::max(from, l.range.location);
    to = std::min(to, l.range.end());
    if (to <= from) return;
    const double textEnd = l.textStart + l.width;
    for (const txt::LineSpan& span : l.line->spansForRange({ from, to - from })) {
        // Spans may include trailing white space, which is cut off here: with text from 0 to 96, a
        // span from 90 to 100 gives 90 to 96, and one from 96 to 100 gives nothing.
        const double x0 = std::max(span.minX, l.textStart), x1 = std::min(span.maxX, textEnd);
        if (x1 > x0) addLineRect(path, m, l, x0, x1 - x0);
    }
}

} // namespace

gfx::Rect frameTextBounds(const QVFrameRef& frame, const QVFrameRef& below)
{
    const FrameMeasure m = measure(frame);
    if (m.lines.empty()) return gfx::Rect(0, 0, 0, 0);
    const gfx::Rect& b = m.box;
    if (below) {
        gfx::PathRef belowPath = QVFrameGetPath(below);
        const gfx::Rect belowBox = belowPath ? belowPath->boundingBox() : gfx::Rect();
        const double t2 = belowBox.y() + belowBox.height();
        return gfx::Rect(b.x(), t2, b.width(), b.y() + b.height() - t2);
    }
    // A last baseline at 60 in a box 100 high puts the lower edge at 50 and leaves a height of 50.
    // The limit at 0 keeps that edge inside the box.
    const double c = std::max(0.0, m.lines.back().oy - 10);
    return gfx::Rect(b.x(), b.y() + c, b.width(), b.height() - c);
}

CGRectPathRef frameRectsForRange(
    const QVFrameRef& frame, long start, long length, gfx::Point* firstPoint, gfx::Point* lastPoint)
{
    const FrameMeasure m = measure(frame);
    const long end = start + length;
    CGRectPathRef path = rectPathCreate();
    bool firstSet = false;
    auto setFirst = [&](double x, double y) {
        if (firstPoint) *firstPoint = { x, y };
        firstSet = true;
    };
    auto setLast = [&](double x, double y) {
        if (lastPoint) *lastPoint = { x, y };
    };
    // For lines [0, 10), [10, 20) and [20, 30), start 5 and length 20 give characters 5 to 10, the
    // whole second line, then 20 to 25, where the walk stops. The first point is set once, while
    // the last point is overwritten by each line met.
    for (const LineMeasure& l : m.lines) {
        const long lineStart = l.range.location, lineEnd = l.range.end();
        if (lineStart >= end || start >= lineEnd) continue;
        const double x = m.box.x() + l.ox;
        const double caretY = m.box.y() + l.oy - l.descent + l.height / 2;
        // A range that stops exactly at the line's end does not count as ending inside, so its
        // last point uses the end caret, before any trailing white space, and not the offset of
        // the next line's first character.
        const bool endsInside = end < lineEnd;
        if (lineStart < start) {
            const double from = l.offset(start);
            if (endsInside) {
                addCharacters(*path, m, l, start, end);
                setFirst(x + from, caretY);
                setLast(x + l.offset(end), caretY);
                break;
            }
            addCharacters(*path, m, l, start, lineEnd);
            setFirst(x + from, caretY);
            setLast(x + l.endCaret(), caretY);
        } else if (endsInside) {
            addCharacters(*path, m, l, lineStart, end);
            if (!firstSet) setFirst(x + l.startCaret(), caretY);
            setLast(x + l.offset(end), caretY);
            break;
        } else {
            addWholeLine(*path, m, l);
            if (!firstSet) setFirst(x + l.startCaret(), caretY);
            setLast(x + l.endCaret(), caretY);
        }
    }
    // Characters that lie wholly in trailing white space also give null, although the caret points
    // have been written by then.
    return path->empty() ? nullptr : path;
}

CGRectPathRef frameRectsBetweenPoints(
    const QVFrameRef& frame, gfx::Point p1, gfx::Point p2, int* order, txt::Range* range)
{
    const FrameMeasure m = measure(frame);
    p1 = p1 - m.box.origin;
    p2 = p2 - m.box.origin;
    long start = -1, end = -1;
    int foundOrder = -1;
    size_t startLine = 0;
    CGRectPathRef path = rectPathCreate();
    // `start` and `end` stay -1 until found. The first point met in the walk sets `start`,
    // whichever of the two it is, and the second one sets `end`, swapping them when its index is
    // lower.
    for (size_t i = 0; i < m.lines.size(); ++i) {
        const LineMeasure& l = m.lines[i];
        if (inBand(m, i, p1.y, LastBand::TenBelowBaseline)) {
            const long k = l.indexAt(p1.x, p1.y);
            if (start < 0) {
                start = k;
                startLine = i;
            } else if (start < k) {
                end = k;
                foundOrder = 1;
            } else {
                end = start;
                start = k;
            }
        }
        if (inBand(m, i, p2.y, LastBand::TenBelowBaseline)) {
            const long k = l.indexAt(p2.x, p2.y);
            if (start < 0) {
                start = k;
                // Reaching `p2` first leaves `p1` to be found later, and the branch above then
                // reports order 1.
                startLine = i;
            } else if (k <= start) {
                foundOrder = 1;
                end = start;
                start = k;
            } else {
                end = k;
            }
        }
        // While the second point is still to come, the line is taken to its end. On lines after
        // the first, `start` lies before the line and is clipped to its beginning.
        if (start >= 0 && end < 0) addCharacters(*path, m, l, start, l.range.end());
        if (end >= 0) {
            if (start == end) {
                // One character, the one after the point where there is one; a line of one character keeps the
                // empty range.
                const long lineStart = l.range.location, lineEnd = l.range.end();
                // In a line [10, 20), a start of 10 becomes 10 to 11, a start of 14 becomes 14 to
                // 15, and a start of 20, from a point past the text, becomes 19 to 20.
                if (start == lineStart) {
                    if (l.range.length != 1) end = start + 1;
                } else if (start < lineEnd) {
                    end = start + 1;
                } else {
                    start = end - 1;
                }
            }
            addCharacters(*path, m, l, startLine == i ? start : l.range.location, end);
            if (order) *order = foundOrder;
            if (range) *range = { start, end - start };
            return path;
        }
    }
    if (start < 0) return nullptr;
    auto outside = [&](gfx::Point p) { return p.x <= 0 || p.x >= m.box.width() || p.y <= 0 || p.y >= m.box.height(); };
    // One point was found and the other was not, as happens below the last band: y 30 when that
    // band stops at 50. Both points are relative to the box by now, and a point on its edge counts
    // as outside.
    if (outside(p1) || outside(p2)) return nullptr;
    const txt::Range visible = QVFrameGetStringRange(frame);
    // The rectangles gathered so far are dropped and built again from `start`.
    return frameRectsForRange(frame, start, visible.end() - start);
}

CGRectPathRef frameRectsToPoint(const QVFrameRef& frame, gfx::Point point, txt::Range* range)
{
    const FrameMeasure m = measure(frame);
    const double y = point.y - m.box.y();
    const double x = point.x - m.box.x();
    const long frameStart = QVFrameGetStringRange(frame).location;
    CGRectPathRef path = rectPathCreate();
    for (size_t i = 0; i < m.lines.size(); ++i) {
        const LineMeasure& l = m.lines[i];
        if (inBand(m, i, y, LastBand::ToZero)) {
            const long k = l.indexAt(x, y);
            // A point at the frame's first character adds nothing here, so the answer can be an
            // empty list as well as null.
            addCharacters(*path, m, l, l.range.location, k);
            if (range) *range = { frameStart, k - frameStart };
            return path;
        }
        addWholeLine(*path, m, l);
    }
    // The whole lines gathered on the way are dropped, and `range` is left untouched.
    return nullptr;
}

CGRectPathRef frameRectsFromPoint(const QVFrameRef& frame, gfx::Point point, txt::Range* range)
{
    const FrameMeasure m = measure(frame);
    const double y = point.y - m.box.y();
    const double x = point.x - m.box.x();
    CGRectPathRef path = rectPathCreate();
    long k = -1;
    for (size_t i = 0; i < m.lines.size(); ++i) {
        const LineMeasure& l = m.lines[i];
        // `k` is also the flag for having found the line; once it is set, the lines below are
        // taken whole without a band test.
        if (k < 0 && inBand(m, i, y, LastBand::ToZero)) {
            k = l.indexAt(x, y);
            addCharacters(*path, m, l, k, l.range.end());
        } else if (k >= 0) {
            addWholeLine(*path, m, l);
        }
    }
    if (k < 0) {
        if (range) *range = txt::Range(long(fnd::NSNotFound), 0);
        return nullptr;
    }
    const txt::Range visible = QVFrameGetStringRange(frame);
    // For one point this range starts where that of `frameRectsToPoint` ends, as both use the same
    // bands and index: in a frame [100, 400) with `k` 250 they are {250, 150} and {100, 150}.
    if (range) *range = { k, visible.end() - k };
    return path;
}

bool frameLineRunsRightToLeftAt(const QVFrameRef& frame, long index)
{
    // The loop binds to a data member of the temporary, which keeps the whole measure alive; an
    // accessor returning a reference would not do so before C++23.
    for (const LineMeasure& l : measure(frame).lines)
        if (l.range.contains(index)) return l.rightToLeft;
    return false;
}

CGRectPathRef frameLineRects(const QVFrameRef& frame, txt::Range* visibleRange)
{
    const FrameMeasure m = measure(frame);
    CGRectPathRef path = rectPathCreate();
    // A line without width adds a rectangle of zero size, so positions in the list match the
    // measured lines.
    for (const LineMeasure& l : m.lines) addWholeLine(*path, m, l);
    if (visibleRange) *visibleRange = QVFrameGetStringRange(frame);
    return path;
}

} // namespace lumentra
