#pragma once
// Text geometry of a laid-out frame: the rectangles (one per line) that a range of its characters, or the
// stretch between one or two points, takes, and the characters at points. Points and rectangles are in the
// coordinates of the frame's path (the page's text coordinates, y up); ranges count UTF-16 units of the
// frame's text.
//
// A line's rectangle covers its text without trailing white space (which a right-to-left paragraph has at the
// line's left end), from its descent below the baseline up by its ascent, descent and leading. Characters of a
// line take the pieces of that rectangle their glyphs cover, left to right: one piece for text in one
// direction, more where they cross a change of direction. A point belongs to the line whose band holds its
// y: a band reaches from the top of the next line (inclusive) to the top of its own (exclusive), the first
// line's reaching one unit above the frame. A hyphen line holds none of the frame's characters and takes no
// part here.
#include <optional>

#include "engine/layout/QVFrame.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "renderer/textgeometry/CGRectPath.h"
#include "text/Range.h"

namespace lumentra {

// The area the frame's text fills: the zero rectangle for a frame without lines. With `below`, the frame's
// path from the top of `below`'s path up to its own top; otherwise its path above a line 10 units under the
// last baseline.
gfx::Rect frameTextBounds(const QVFrameRef& frame, const QVFrameRef& below = nullptr);

// The rectangles of the characters from `start` for `length`; null when no line of the frame meets them.
// `firstPoint` and `lastPoint`, when given, receive the caret points (at mid-height of their line) before the
// first and after the last character.
CGRectPathRef frameRectsForRange(const QVFrameRef& frame, long start, long length, gfx::Point* firstPoint = nullptr,
    gfx::Point* lastPoint = nullptr);

// The characters between two points; the last line's band here reaches 10 units below its baseline. `order`
// receives 1 when `p2` comes before `p1` in the text, else -1; `range` the characters. Two points at the same
// character select that one character (or the next, at a line's first character), except in a line of one
// character. A point outside every band but inside the frame selects from the other to the frame's end, and
// then `order` and `range` are left alone. Null when neither point lies in a band, or when the end is not
// found and a point lies outside the frame.
CGRectPathRef frameRectsBetweenPoints(
    const QVFrameRef& frame, gfx::Point p1, gfx::Point p2, int* order = nullptr, txt::Range* range = nullptr);

// From the frame's first character to the point; `range` receives those characters. Null when the point lies
// in no band (the last line's band reaching down to 0).
CGRectPathRef frameRectsToPoint(const QVFrameRef& frame, gfx::Point point, txt::Range* range = nullptr);

// From the point to the frame's last character; `range` receives those characters, or {NSNotFound, 0} (and the
// answer is null) when the point lies in no band.
CGRectPathRef frameRectsFromPoint(const QVFrameRef& frame, gfx::Point point, txt::Range* range = nullptr);

// Whether the line that holds the character at `index` runs from right to left (its paragraph's direction); false
// when no line of the frame holds it.
bool frameLineRunsRightToLeftAt(const QVFrameRef& frame, long index);

// One rectangle per line, in order (an empty list for a frame without lines); `visibleRange` receives the
// frame's characters. Never returns null.
CGRectPathRef frameLineRects(const QVFrameRef& frame, txt::Range* visibleRange = nullptr);

} // namespace lumentra
