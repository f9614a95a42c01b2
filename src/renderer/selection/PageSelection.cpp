/*
 * Holds one sheet's selection and turns touches into it. A press or two-finger tap picks a picture
 * or whole words; touchesBegan then grabs a handle, touchesMoved reselects between the fixed and
 * the moving end, and touchesEnded puts the ends in order and shows the menu. Touches arrive in
 * page coordinates with y downwards and are worked on in text coordinates with y upwards.
 * m_selectedRange decides whether there is a selection at all; the character range, marker points
 * and handle rectangles mean something only beside it, so the handles are recomputed after each
 * change of path.
 */
#include "renderer/selection/PageSelection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/chapter/epubImage.h"
#include "engine/pages/DIZIdaChapter.h"
#include "foundation/Range.h"
#include "foundation/Text.h"
#include "renderer/textgeometry/FrameRects.h"
#include "text/AttributedString.h"

namespace lumentra {

namespace {

constexpr long kNotFound = long(fnd::NSNotFound);

txt::Range unionRange(txt::Range a, txt::Range b)
{
    const long start = std::min(a.location, b.location);
    return { start, std::max(a.end(), b.end()) - start };
}

double distance(gfx::Point a, gfx::Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

gfx::Point centre(const gfx::Rect& r)
{
    return { r.midX(), r.midY() };
}

gfx::Rect grown(const gfx::Rect& r, double dx, double dy)
{
    return { r.x() - dx, r.y() - dy, r.width() + 2 * dx, r.height() + 2 * dy };
}

} // namespace

PageSelection::PageSelection(PageSelectionHost& host)
    : m_host(host)
{
}

// Flips y as well as taking off the margins: with a page height of 1000 and a top margin of 50,
// page y 100 becomes text y 850.
gfx::Point PageSelection::convertPagePointToTextPoint(gfx::Point point) const
{
    const auto g = m_host.selectionGeometry();
    return { point.x - g.leftMargin, g.pageHeight - point.y - g.topMargin };
}

// The height is subtracted too, because the flip turns the rectangle's lower edge into its origin:
// y 100 with height 20, page height 1000 and top margin 50 gives 830.
gfx::Rect PageSelection::convertPageRectToTextRect(const gfx::Rect& rect) const
{
    const auto g = m_host.selectionGeometry();
    return { rect.x() - g.leftMargin, g.pageHeight - rect.y() - rect.height() - g.topMargin, rect.width(),
        rect.height() };
}

// The inverse of convertPageRectToTextRect: text y 830 with the same numbers goes back to 100.
gfx::Rect PageSelection::convertTextRectToPageRect(const gfx::Rect& rect) const
{
    const auto g = m_host.selectionGeometry();
    return { rect.x() + g.leftMargin, g.pageHeight - rect.y() - rect.height() - g.topMargin, rect.width(),
        rect.height() };
}

// m_textSelectionRange keeps its old value after a selection is dropped, so it is reported only
// while a path exists.
txt::Range PageSelection::textSelectionRange() const
{
    return m_selectedRange ? m_textSelectionRange : txt::Range(kNotFound, 0);
}

gfx::Rect PageSelection::menuOrigin() const
{
    if (!m_selectedRange || m_selectedRange->empty()) return {};
    return convertTextRectToPageRect(m_selectedRange->rects().front());
}

gfx::Rect PageSelection::bottomMenuOrigin() const
{
    if (!m_selectedRange || m_selectedRange->empty()) return {};
    return convertTextRectToPageRect(m_selectedRange->rects().back());
}

// Each rectangle is widened by 50 on the left and right and 25 above and below, so a near miss
// counts as a hit.
bool PageSelection::pointIsInSelection(gfx::Point pagePoint) const
{
    if (!m_selectedRange) return false;
    const gfx::Point t = convertPagePointToTextPoint(pagePoint);
    for (const gfx::Rect& r : m_selectedRange->rects())
        if (grown(r, 50, 25).contains(t)) return true;
    return false;
}

// Walks the page's frames and adds from each the part between the two points, which may come in
// either order. The order is -1 when p1 is the start of the text and 1 when p2 is. On failure the
// selection is cleared, orderOut is not written and no redraw is asked for. The marker points and
// handle rectangles are left to the caller.
bool PageSelection::selectTextBetweenTextPoints(gfx::Point p1, gfx::Point p2, int* orderOut)
{
    int order = -1;
    CGRectPathRef path;
    txt::Range range(kNotFound, 0);
    const DIZIdaPageRef page = m_host.selectionPage();
    const DIZIdaPage::FramesRef frames = page ? page->frames() : nullptr;
    for (size_t i = 0; frames && i < frames->size(); ++i) {
        const QVFrameRef& frame = (*frames)[i];
        const gfx::Rect band = frameTextBounds(frame, i + 1 < frames->size() ? (*frames)[i + 1] : nullptr);
        const double lo = band.minY();
        const double hi = band.maxY();
        const bool above1 = p1.y > hi, below1 = p1.y < lo, in1 = !above1 && !below1;
        const bool above2 = p2.y > hi, below2 = p2.y < lo, in2 = !above2 && !below2;
        // Both points on the same side of the frame: the stretch between them does not touch it.
        if ((above1 && above2) || (below1 && below2)) continue;

        CGRectPathRef part;
        txt::Range partRange(kNotFound, 0);
        if ((above1 && below2) || (below1 && above2)) {
            // One point above and one below: the whole frame lies between them.
            part = frameLineRects(frame, &partRange);
        } else if (in1 && in2) {
            part = frameRectsBetweenPoints(frame, p1, p2, &order, &partRange);
            if (part && partRange.location == kNotFound) {
                // Between the lines of the frame, where one point's line was found but the other's not: that
                // stretch runs from the point found to the frame's end.
                part = frameRectsFromPoint(frame, p1, &partRange);
                order = -1;
                if (!part) {
                    part = frameRectsFromPoint(frame, p2, &partRange);
                    order = 1;
                }
            }
        } else if (in1 && above2) {
            // Larger y is higher on the page and so earlier in the text. The point above is the
            // start, and this frame gives its lines up to the other point.
            part = frameRectsToPoint(frame, p1, &partRange);
            order = 1;
        } else if (in2 && above1) {
            part = frameRectsToPoint(frame, p2, &partRange);
            order = -1;
        } else if (in1 && below2) {
            // The point below is the end, so this frame gives its text from the point inside it
            // onwards.
            part = frameRectsFromPoint(frame, p1, &partRange);
            order = -1;
        } else {
            part = frameRectsFromPoint(frame, p2, &partRange);
            order = 1;
        }
        // An empty contribution adds nothing; the first one that holds rectangles starts the path.
        if (!part || part->empty() || partRange.location == kNotFound) continue;
        path = path ? rectPathMerge(*path, *part) : part;
        range = range.location == kNotFound ? partRange : unionRange(range, partRange);
    }

    if (!path || range.location == kNotFound || range.length == 0) {
        m_selectedRange.reset();
        return false;
    }
    m_selectedRange = std::move(path);
    m_textSelectionRange = range;
    if (orderOut) *orderOut = order;
    m_host.selectionNeedsDisplay();
    return true;
}

// Builds the rectangles of a range and, on the way, sets m_leftMarker and m_rightMarker, which a
// later drag uses as its fixed end. The first frame is offered the left marker, and a later frame
// that contains the start is offered it again.
CGRectPathRef PageSelection::pathForRange(const DIZIdaPage::Frames& frames, txt::Range range)
{
    CGRectPathRef path;
    bool endWritten = false;
    for (size_t i = 0; i < frames.size(); ++i) {
        const txt::Range fr = QVFrameGetStringRange(frames[i]);
        const bool writeStart = i == 0 || fr.contains(range.location);
        // The end belongs to the frame holding the last character: with frames {0, 100} and {100,
        // 50}, a range ending at 100 ends in the first and one ending at 120 in the second. The
        // last frame takes the marker when no frame qualified.
        const bool writeEnd
            = (fr.location < range.end() && range.end() <= fr.end()) || (!endWritten && i + 1 == frames.size());
        endWritten = endWritten || writeEnd;
        CGRectPathRef part = frameRectsForRange(frames[i], range.location, range.length,
            writeStart ? &m_leftMarker : nullptr, writeEnd ? &m_rightMarker : nullptr);
        if (!part || part->empty()) continue;
        path = path ? rectPathMerge(*path, *part) : part;
    }
    return path;
}

// Selects a chapter range as far as this page's frames hold it. The early returns leave an
// existing selection as it was.
void PageSelection::selectTextWithRange(txt::Range range)
{
    const DIZIdaPageRef page = m_host.selectionPage();
    // An empty range selects nothing (its last character would lie before its start).
    if (!page || range.length <= 0 || range.location < 0) return;
    const DIZIdaPage::Frames frames = page->framesForRange(range);
    if (frames.empty()) return;
    const txt::Range first = QVFrameGetStringRange(frames.front());
    const txt::Range last = QVFrameGetStringRange(frames.back());
    const long start = std::max(range.location, first.location);
    // The end here is the last character itself, not the one after it: {95, 30} on frames covering
    // {100, 50} gives 100 to 124, stored as {100, 25}.
    const long end = std::min(range.end() - 1, last.end() - 1);
    if (end <= start) return;

    m_textSelectionRange = txt::Range(start, end - start + 1);
    m_selectedRange = pathForRange(frames, m_textSelectionRange);
    if (m_selectedRange) recalculateMarkersPositions();
    m_host.selectionNeedsDisplay();
}

// Without a selection nothing is touched, the partial flag included. Resetting m_marker makes
// further moves of a running drag do nothing.
bool PageSelection::dropSelection()
{
    if (!m_selectedRange) return false;
    m_isPartialSelection = false;
    m_selectedRange.reset();
    m_marker = 0;
    m_host.selectionNeedsDisplay();
    return true;
}

// Unlike dropSelection, this asks for no redraw and keeps the partial flag.
void PageSelection::clear()
{
    m_selectedRange.reset();
    m_marker = 0;
}

// Needs m_textSelectionRange to be up to date as well as the path, since the reading direction is
// looked up by character.
void PageSelection::recalculateMarkersPositions()
{
    if (!m_selectedRange || m_selectedRange->empty()) {
        m_leftMarkerRect = m_rightMarkerRect = gfx::Rect();
        return;
    }
    const double s = m_host.selectionGeometry().scale;
    const std::vector<gfx::Rect>& rects = m_selectedRange->rects();
    const gfx::Rect& a = rects.front();
    const gfx::Rect& b = rects.back();
    // Each handle stands at its end of the selection in its line's reading order: the start at the left of the
    // first line and the end at the right of the last, the other way round in a right-to-left line. The
    // pieces of one line share their y.
    double startX = a.x(), endX = b.maxX();
    if (lineRunsRightToLeftAt(m_textSelectionRange.location)) {
        startX = a.maxX();
        for (const gfx::Rect& r : rects)
            if (r.y() == a.y()) startX = std::max(startX, r.maxX());
    }
    if (lineRunsRightToLeftAt(m_textSelectionRange.end() - 1)) {
        endX = b.x();
        for (const gfx::Rect& r : rects)
            if (r.y() == b.y()) endX = std::min(endX, r.x());
    }
    // The handles are 6 * s wide, centred on their edge, and reach 15 * s beyond the line: upwards
    // at the start, downwards at the end. At s = 2 a first line at y 400, 30 high, gives a start
    // handle from 400 to 460; a last line at 300 gives an end handle from 270 to 330.
    m_leftMarkerRect = gfx::Rect(startX - 3 * s, a.y(), 6 * s, a.height() + 15 * s);
    m_rightMarkerRect = gfx::Rect(endX - 3 * s, b.y() - 15 * s, 6 * s, b.height() + 15 * s);
}

bool PageSelection::lineRunsRightToLeftAt(long index) const
{
    // A picture selection holds no characters.
    if (m_textSelectionRange.location == kNotFound || index < 0) return false;
    const DIZIdaPageRef page = m_host.selectionPage();
    const DIZIdaPage::FramesRef frames = page ? page->frames() : nullptr;
    if (!frames) return false;
    for (const QVFrameRef& frame : *frames)
        if (QVFrameGetStringRange(frame).contains(index)) return frameLineRunsRightToLeftAt(frame, index);
    return false;
}

void PageSelection::showMenuAtFirstRect()
{
    if (m_selectedRange && !m_selectedRange->empty()) m_host.showTextMenu(menuOrigin());
}

// Selects the text between two page points and widens it to whole words. It does nothing while a
// selection exists.
void PageSelection::twoFingerTapAtPoint(TapPoint q1, TapPoint q2)
{
    const DIZIdaPageRef page = m_host.selectionPage();
    if (m_selectedRange || !page) return;
    const auto g = m_host.selectionGeometry();
    const auto toText = [&](const TapPoint& q) {
        // A point marked as the page's end stands for the lower right corner of the text area,
        // where text y is 0.
        return q.pageEnd ? gfx::Point(g.textSize.width, 0) : convertPagePointToTextPoint(q.point);
    };
    if (!selectTextBetweenTextPoints(toText(q1), toText(q2))) return;

    // Widen to whole words of the chapter text, within the page.
    const auto chapter = page->chapter();
    const auto source = chapter ? chapter->sourceText() : nullptr;
    const DIZIdaPage::FramesRef frames = page->frames();
    if (!source || !frames || source->length() == 0) {
        // The selection just made between the points must go too, or it would remain without its
        // handles being placed.
        m_selectedRange.reset();
        return;
    }
    const std::u16string& text = source->string();
    const long length = long(text.size());
    const txt::Range pageRange = page->rangeInChapter();
    const long l = std::clamp(m_textSelectionRange.location, 0L, length - 1);
    // Back to the white space before the word, then forward to the one after it. In "one two
    // three" a selection of character 5 stops at 3 and 7, giving start 4 and end 7, the word
    // "two".
    long k = l;
    while (k > 0 && !fnd::isWhitespaceOrNewline(text[size_t(k)])) --k;
    long start = k + 1;
    // The walk also stops at 0 without meeting white space, in which case the first character
    // belongs to the word.
    if (k == 0) start = fnd::isWhitespaceOrNewline(text[0]) ? 1 : 0;
    long m = std::clamp(m_textSelectionRange.end() - 1, 0L, length - 1);
    while (m < length - 1 && !fnd::isWhitespaceOrNewline(text[size_t(m)])) ++m;
    // With no white space up to the last character, that character is part of the word and the end
    // lies one past it.
    long end = fnd::isWhitespaceOrNewline(text[size_t(m)]) ? m : m + 1;
    // A word running over a page boundary is cut there, because this page can show only its own
    // part.
    start = std::max(start, pageRange.location);
    end = std::min(end, pageRange.end());
    if (end <= start) {
        m_selectedRange.reset();
        return;
    }
    m_textSelectionRange = txt::Range(start, end - start);
    // Rebuilt from the widened range; this also sets the two marker points, which
    // selectTextBetweenTextPoints does not.
    m_selectedRange = pathForRange(*frames, m_textSelectionRange);
    if (!m_selectedRange) return;
    recalculateMarkersPositions();
    m_host.selectionNeedsDisplay();
    showMenuAtFirstRect();
}

// Gives the picture's rectangle in page coordinates, centred unless it floats. With a text width
// of 600, left margin 40, picture width 200 and s = 2, the centred x is 240; floating 2 with a
// right margin of 10 gives 420.
gfx::Rect PageSelection::imageRectOnPage(const epubImage& image) const
{
    const auto g = m_host.selectionGeometry();
    const double s = g.scale;
    const gfx::Size size = image.size();
    const double y = image.drawPosition() + g.topMargin + (g.tablet ? 25 : 15) * s;
    // The picture's margins are in points, as the pager keeps them; drawing scales them too.
    double x = (g.textSize.width - size.width) / 2 + g.leftMargin;
    if (image.floating() == 1)
        x = image.marginLeft() * s + g.leftMargin;
    else if (image.floating() == 2)
        x = g.textSize.width - size.width - image.marginRight() * s + g.leftMargin;
    return { x, y, size.width, size.height };
}

// Pictures are tried before text, and the first one containing the point is selected, replacing
// any selection. Otherwise the press becomes a two-finger tap around the point.
void PageSelection::longTapAtPoint(gfx::Point q)
{
    const DIZIdaPageRef page = m_host.selectionPage();
    if (!page) return;
    for (const auto& image : page->images()) {
        const gfx::Rect rect = imageRectOnPage(*image);
        if (!rect.contains(q)) continue;
        m_selectedRange = rectPathCreate();
        const gfx::Rect t = convertPageRectToTextRect(rect);
        rectPathAddRect(*m_selectedRange, t.x(), t.y(), t.width(), t.height());
        // A picture covers no characters; NSNotFound makes the text queries and the reading
        // direction look-up treat it so.
        m_textSelectionRange = txt::Range(kNotFound, 0);
        recalculateMarkersPositions();
        m_host.selectionNeedsDisplay();
        m_host.showImageMenu(image, rect);
        return;
    }
    const double textWidth = m_host.selectionGeometry().textSize.width;
    // The points lie 15 to each side, held within the text width: with a width of 600, x = 10
    // gives 0 and 25, and x = 590 gives 575 and 600.
    const gfx::Point q1(q.x - std::min(q.x, 15.0), q.y);
    const gfx::Point q2(q.x < textWidth - 15 ? q.x + 15 : textWidth, q.y);
    twoFingerTapAtPoint(q1, q2);
}

// Returns true when the touch took hold of a handle, which starts a drag; m_marker is then 1 for
// the start handle and 2 for the end handle.
bool PageSelection::touchesBegan(gfx::Point pagePoint)
{
    if (!m_selectedRange) return false;
    const int side = m_host.selectionGeometry().activeSide;
    const gfx::Point t = convertPagePointToTextPoint(pagePoint);
    const auto grab
        = [](const gfx::Rect& r) { return gfx::Rect(r.x() - 50, r.y() - 25, r.width() + 100, r.height() + 50); };
    // Of a selection split over a spread, side 1 holds the start and side 0 the end, so only that
    // handle can be grabbed on each.
    const bool start = grab(m_leftMarkerRect).contains(t) && (!m_isPartialSelection || side == 1);
    const bool end = grab(m_rightMarkerRect).contains(t) && (!m_isPartialSelection || side == 0);
    if (!start && !end) return false;
    // On a short selection the enlarged grab areas overlap; the nearer handle wins, and the end
    // handle when both are equally near.
    if (start && end)
        m_marker = distance(t, centre(m_leftMarkerRect)) < distance(t, centre(m_rightMarkerRect)) ? 1 : 2;
    else
        m_marker = start ? 1 : 2;
    // The loupe shows over the grabbed handle from the first frame, before the finger moves (a press held on
    // a word grabs a handle of the word it selected).
    setMagnifyingRectForMarker(m_marker);
    // Paused for the length of the drag; touchesEnded and touchesCancelled resume them.
    m_host.pauseGestureRecognizers();
    m_host.hideMenu();
    m_host.selectionNeedsDisplay();
    return true;
}

// Takes the 15 * s extension off the handle again, so that the loupe is centred on the line: at s
// = 2 a handle 60 high leaves a rectangle 30 high.
void PageSelection::setMagnifyingRectForMarker(int marker)
{
    const double s = m_host.selectionGeometry().scale;
    if (marker == 2)
        m_magnifyingRect = gfx::Rect(m_rightMarkerRect.x(), m_rightMarkerRect.y() + 15 * s, m_rightMarkerRect.width(),
            m_rightMarkerRect.height() - 15 * s);
    else
        m_magnifyingRect = gfx::Rect(
            m_leftMarkerRect.x(), m_leftMarkerRect.y(), m_leftMarkerRect.width(), m_leftMarkerRect.height() - 15 * s);
}

// Reselects from the opposite marker point, which stays put, to the finger. m_marker does not
// change when the finger passes the fixed end, so the two marker points may be in reverse order
// until touchesEnded.
void PageSelection::touchesMoved(gfx::Point pagePoint)
{
    if (m_marker == 0) return;
    const gfx::Point fixed = m_marker == 1 ? m_rightMarker : m_leftMarker;
    const gfx::Point moving = convertPagePointToTextPoint(pagePoint);
    int order = -1;
    m_selectedRange.reset();
    selectTextBetweenTextPoints(fixed, moving, &order);
    recalculateMarkersPositions();
    (m_marker == 1 ? m_leftMarker : m_rightMarker) = moving;
    // The fixed point was passed first, so -1 means that the finger is at the end of the text; the
    // loupe follows the finger's side even after the ends have crossed.
    setMagnifyingRectForMarker(order == -1 ? 2 : 1);
    m_host.selectionNeedsDisplay();
}

void PageSelection::touchesEnded()
{
    if (m_marker == 0) return;
    int order = -1;
    selectTextBetweenTextPoints(m_leftMarker, m_rightMarker, &order);
    // The right marker turned out to come first in the text; swapped, the left one is the start
    // again for the next drag.
    if (order == 1) std::swap(m_leftMarker, m_rightMarker);
    recalculateMarkersPositions();
    m_marker = 0;
    m_host.selectionNeedsDisplay();
    showMenuAtFirstRect();
    m_host.unpauseGestureRecognizers();
}

// Keeps the selection as the last move left it and only closes the drag.
void PageSelection::touchesCancelled()
{
    if (m_marker == 0) return;
    m_marker = 0;
    m_host.selectionNeedsDisplay();
    showMenuAtFirstRect();
    m_host.unpauseGestureRecognizers();
}

// When the finger leaves the page during a split selection, this page's part is stretched to the
// corner where the text continues: lower right on side 1, upper left on side 0. Otherwise this
// page's selection is dropped.
void PageSelection::touchDidExitPageRect()
{
    const auto g = m_host.selectionGeometry();
    if (m_isPartialSelection) {
        const gfx::Point corner
            = g.activeSide == 1 ? gfx::Point(g.textSize.width, 0) : gfx::Point(0, g.textSize.height);
        const gfx::Point other = m_marker == 1 ? m_rightMarker : m_leftMarker;
        int order = -1;
        selectTextBetweenTextPoints(corner, other, &order);
        // The corner was passed first, so -1 makes it the start and the other point the end.
        if (order == -1) {
            m_leftMarker = corner;
            m_rightMarker = other;
        } else {
            m_leftMarker = other;
            m_rightMarker = corner;
        }
        recalculateMarkersPositions();
    } else {
        m_selectedRange.reset();
        m_isPartialSelection = false;
        m_marker = 0;
    }
    m_host.selectionNeedsDisplay();
}

// Takes up a drag that enters this page. Without a selection here the fixed end is the corner
// adjoining the other page; with one it is the outer handle, the start on side 1 and the end on
// side 0. The finger moves the opposite end.
void PageSelection::touchDidEnterPageRectAtPoint(gfx::Point pagePoint)
{
    const auto g = m_host.selectionGeometry();
    const double s = g.scale;
    gfx::Point fixed;
    if (g.activeSide == 1) {
        if (!m_selectedRange) {
            m_rightMarker = gfx::Point(g.textSize.width, 0);
            fixed = m_rightMarker;
            m_marker = 1;
        } else {
            // The middle of the handle's line without the 15 * s extension: at s = 2 a handle from
            // y 400, 60 high, gives 415. It must be read before the handles are recomputed below.
            fixed = gfx::Point(m_leftMarkerRect.x() + m_leftMarkerRect.width() / 2,
                m_leftMarkerRect.y() + (m_leftMarkerRect.height() - 15 * s) / 2);
            m_marker = 2;
        }
    } else {
        if (!m_selectedRange) {
            m_leftMarker = gfx::Point(0, g.textSize.height);
            fixed = m_leftMarker;
            m_marker = 2;
        } else {
            fixed = gfx::Point(m_rightMarkerRect.x() + m_rightMarkerRect.width() / 2,
                m_rightMarkerRect.y() + 15 * s + (m_rightMarkerRect.height() - 15 * s) / 2);
            m_marker = 1;
        }
    }
    const gfx::Point touch = convertPagePointToTextPoint(pagePoint);
    m_selectedRange.reset();
    selectTextBetweenTextPoints(fixed, touch);
    recalculateMarkersPositions();
    (m_marker == 1 ? m_leftMarker : m_rightMarker) = touch;
    (m_marker == 1 ? m_rightMarker : m_leftMarker) = fixed;
    setMagnifyingRectForMarker(m_marker);
    m_host.selectionNeedsDisplay();
}

} // namespace lumentra
