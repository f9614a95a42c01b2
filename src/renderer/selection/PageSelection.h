#pragma once
// The text or picture selection of one page sheet: the rectangles it covers on the active side's page (text
// coordinates: the page's text frames, y up), the chapter characters they hold, the two markers that a finger
// drags to change it, and the rectangle the magnifier shows while one is dragged. A selection is made by two
// points (a two-finger tap), by a long press (the picture under the finger, else the word), by a chapter range,
// or by crossing the spine of a spread while a marker is dragged.
//
// Page coordinates (touches on the sheet) have their origin at the page's top-left corner and y down; text
// coordinates have theirs at the text area's lower-left corner and y up. Everything is in pixels. A page whose
// frames are purged offers nothing to select. Main thread only.
#include <memory>
#include <optional>

#include "engine/pages/DIZIdaPage.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "renderer/textgeometry/CGRectPath.h"
#include "text/Range.h"

namespace lumentra {

class epubImage;

// What the selection reads of its sheet, and asks of it.
class PageSelectionHost {
public:
    struct Geometry {
        // The page's height, and the text area's origin (its margins) and size.
        double pageHeight = 0;
        double leftMargin = 0;
        double topMargin = 0;
        gfx::Size textSize;
        double scale = 1;
        bool tablet = false;
        int activeSide = 0;
    };

    virtual ~PageSelectionHost() = default;
    // The page of the active side; may be null.
    virtual DIZIdaPageRef selectionPage() const = 0;
    virtual Geometry selectionGeometry() const = 0;
    virtual void selectionNeedsDisplay() = 0;
    // The text menu at `rect`, or the picture menu for `image` at `rect` (page coordinates).
    virtual void showTextMenu(const gfx::Rect& rect) = 0;
    virtual void showImageMenu(const std::shared_ptr<epubImage>& image, const gfx::Rect& rect) = 0;
    virtual void hideMenu() = 0;
    // While a marker is dragged the surface's gesture recognizers rest.
    virtual void pauseGestureRecognizers() = 0;
    virtual void unpauseGestureRecognizers() = 0;
};

class PageSelection {
public:
    // A point given to a two-finger selection: a page point, or the end of the page (the bottom right of the
    // text area), which a spread passes for the finger on the other page.
    struct TapPoint {
        TapPoint() = default;
        TapPoint(gfx::Point p)
            : point(p)
        {
        }
        static TapPoint pageEndPoint()
        {
            TapPoint end;
            end.pageEnd = true;
            return end;
        }
        gfx::Point point;
        bool pageEnd = false;
    };

    explicit PageSelection(PageSelectionHost& host);

    // --- Coordinates
    gfx::Point convertPagePointToTextPoint(gfx::Point point) const;
    gfx::Rect convertPageRectToTextRect(const gfx::Rect& rect) const;
    gfx::Rect convertTextRectToPageRect(const gfx::Rect& rect) const;

    // --- State
    bool isSelectionActive() const { return m_selectedRange != nullptr; }
    // Null without a selection.
    const CGRectPathRef& selectedRange() const { return m_selectedRange; }
    // {NSNotFound, 0} without a text selection (a picture selection has no characters).
    txt::Range textSelectionRange() const;
    bool isPartialSelection() const { return m_isPartialSelection; }
    void setIsPartialSelection(bool partial) { m_isPartialSelection = partial; }
    // 0 none, 1 the start marker, 2 the end marker.
    int marker() const { return m_marker; }
    bool isDraggingMarker() const { return m_marker != 0; }
    gfx::Point leftMarker() const { return m_leftMarker; }
    gfx::Point rightMarker() const { return m_rightMarker; }
    // The handles of the start and the end marker (text coordinates): where the selection begins and ends in its
    // lines' reading order, the start's knob above its line and the end's below.
    const gfx::Rect& leftMarkerRect() const { return m_leftMarkerRect; }
    const gfx::Rect& rightMarkerRect() const { return m_rightMarkerRect; }
    const gfx::Rect& magnifyingRect() const { return m_magnifyingRect; }
    // The first and the last selection rectangle in page coordinates; the zero rectangle without a selection.
    gfx::Rect menuOrigin() const;
    gfx::Rect bottomMenuOrigin() const;
    // Whether the page point lies near a selection rectangle (50 across, 25 up and down).
    bool pointIsInSelection(gfx::Point pagePoint) const;

    // --- Making and dropping
    // Selects the characters between two text points on the active page; `order` receives -1 when `p1` comes
    // first, 1 when it comes after `p2`. Any selection before is replaced; answers whether there is one now.
    bool selectTextBetweenTextPoints(gfx::Point p1, gfx::Point p2, int* order = nullptr);
    // Selects the part of a chapter range on the active page. An empty range, a range off the page or one that
    // the page cuts to a single character changes nothing.
    void selectTextWithRange(txt::Range range);
    // Answers whether there was a selection.
    bool dropSelection();
    // Frees the selection without asking for a frame (the sheet got a new page).
    void clear();
    void recalculateMarkersPositions();

    // The whole words between two page points, then the text menu. Nothing with a selection already there.
    void twoFingerTapAtPoint(TapPoint q1, TapPoint q2);
    // The picture under the page point (then the picture menu), else the word under it.
    void longTapAtPoint(gfx::Point q);
    // The picture's rectangle on the page (page coordinates).
    gfx::Rect imageRectOnPage(const epubImage& image) const;

    // --- Dragging a marker (page points)
    // Grabs a marker near the point; answers whether one was grabbed.
    bool touchesBegan(gfx::Point pagePoint);
    void touchesMoved(gfx::Point pagePoint);
    void touchesEnded();
    void touchesCancelled();
    // The drag left this sheet over the spine, or came onto it (at a page point).
    void touchDidExitPageRect();
    void touchDidEnterPageRectAtPoint(gfx::Point pagePoint);

private:
    void setMagnifyingRectForMarker(int marker);
    // Whether the line of the active page that holds the chapter character `index` runs from right to left.
    bool lineRunsRightToLeftAt(long index) const;
    // Builds the path of [start, start + length) frame by frame, with the caret points; null when no frame
    // gives a rectangle.
    CGRectPathRef pathForRange(const DIZIdaPage::Frames& frames, txt::Range range);
    void showMenuAtFirstRect();

    PageSelectionHost& m_host;
    CGRectPathRef m_selectedRange;
    txt::Range m_textSelectionRange;
    bool m_isPartialSelection = false;
    gfx::Point m_leftMarker;
    gfx::Point m_rightMarker;
    int m_marker = 0;
    gfx::Rect m_leftMarkerRect;
    gfx::Rect m_rightMarkerRect;
    gfx::Rect m_magnifyingRect;
};

} // namespace lumentra
