// The sheet's taps, its selection as the render pass draws it, the magnifier, and the search hit's highlight.
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/book/ScreenScale.h"
#include "engine/marks/epubLocalNote.h"
#include "renderer/hud/EMEAGLButtonsCache.h"
#include "renderer/magnifier/EMEAGLMagnifyingGlassTexture.h"
#include "renderer/selection/SearchHighlight.h"
#include "renderer/sheet/EMEAGLPageView.h"
#include "renderer/textgeometry/FrameRects.h"

namespace lumentra {

namespace {

// How far around a link, a note or a button a tap still hits it.
constexpr double kTapSlop = 25;

// Adds d on each side, so a 30 × 24 rectangle with d = 25 becomes 80 × 74 about the same centre.
gfx::Rect grown(const gfx::Rect& r, double d)
{
    return { r.x() - d, r.y() - d, r.width() + 2 * d, r.height() + 2 * d };
}

double distanceToCentre(const gfx::Rect& r, gfx::Point p)
{
    return std::hypot(r.midX() - p.x, r.midY() - p.y);
}

} // namespace

// A copy of the values at the time of the call: a later page turn or layout change does not reach
// a Geometry already handed out.
PageSelectionHost::Geometry EMEAGLPageView::selectionGeometry() const
{
    Geometry g;
    g.pageHeight = m_pageRect.height();
    g.leftMargin = m_layout.leftMargin;
    g.topMargin = m_layout.topMargin;
    g.textSize = m_textRect.size;
    g.scale = screenScale();
    g.tablet = m_tablet;
    g.activeSide = m_turn.activeSide();
    return g;
}

// Offers the tap to footnote links, then notes, then buttons, and stops at the first group with a
// hit, so a link wins over a note that lies closer. Returns false when nothing took the tap.
bool EMEAGLPageView::tapAtPoint(gfx::Point q)
{
    // Three forms of one tap are in use: q as given, t for the text rectangles, and the height
    // counted from the page's lower edge for the buttons.
    const double yb = m_pageRect.height() - q.y;
    const gfx::Point t = m_selection.convertPagePointToTextPoint(q);
    const DIZIdaPageRef page = activeIPadPage();
    // Frames are non-null only when there is a page, so the tests of `frames` below also guard
    // each use of `page`.
    const DIZIdaPage::FramesRef frames = page ? page->frames() : nullptr;

    // Footnote links: the nearest link whose rectangle, grown, holds the tap.
    if (frames && !page->footnotes().empty() && gfx::Rect({}, m_textRect.size).contains(t)) {
        double best = FLT_MAX;
        gfx::Rect hit;
        const std::string* target = nullptr;
        // A link may have several rectangles, and each competes by itself. Growing them by the
        // slop can make neighbours overlap, so the distance to the centre decides; on a tie the
        // first one found stays.
        for (const auto& [range, link] : page->footnotes())
            for (const QVFrameRef& frame : *frames)
                if (CGRectPathRef rects = frameRectsForRange(frame, range.location, range.length))
                    for (const gfx::Rect& r : rects->rects())
                        if (grown(r, kTapSlop).contains(t) && distanceToCentre(r, t) < best) {
                            best = distanceToCentre(r, t);
                            hit = r;
                            target = &link;
                        }
        // The target pointer doubles as the sign that a link was hit. The rectangle found is in
        // text coordinates and is turned back into page coordinates for the book view.
        if (target) {
            m_bookView->footnoteTappedInPage(*this, m_selection.convertTextRectToPageRect(hit), *target);
            return true;
        }
    }

    // Notes: the nearest note, selected under its menu.
    if (frames) {
        double best = FLT_MAX;
        std::shared_ptr<epubLocalNote> hit;
        for (const auto& mark : page->notes()) {
            auto note = std::dynamic_pointer_cast<epubLocalNote>(mark);
            // Marks of other types are passed over.
            if (!note) continue;
            const txt::Range range = note->textRange();
            for (const QVFrameRef& frame : page->framesForRange(range))
                if (CGRectPathRef rects = frameRectsForRange(frame, range.location, range.length))
                    for (const gfx::Rect& r : rects->rects())
                        if (grown(r, kTapSlop).contains(t) && distanceToCentre(r, t) < best) {
                            best = distanceToCentre(r, t);
                            hit = note;
                        }
        }
        if (hit) {
            // The selection is moved to the note before its menu origin is read; in the other
            // order the origin would be asked of the previous selection.
            m_selection.selectTextWithRange(hit->textRange());
            m_bookView->showNoteMenuForNote(hit, m_selection.menuOrigin(), *this);
            return true;
        }
    }

    // While the HUD is fully transparent its buttons take no taps, though links and notes above
    // still do.
    if (m_hudOpacity == 0) return false;
    // Buttons: the nearest visible one whose rectangle, grown, holds the tap (in button space, y up).
    const gfx::Point b(q.x, yb);
    double best = FLT_MAX;
    EMEAGLButton* hit = nullptr;
    const auto test = [&](EMEAGLButton* button) {
        if (!button || button->opacity() == 0) return;
        const gfx::Rect& r = button->drawRect();
        if (!grown(r, kTapSlop).contains(b)) return;
        const double d = distanceToCentre(r, b);
        if (d < best) {
            best = d;
            hit = button;
        }
    };
    // The lock is tested apart from the side's buttons and ahead of them, so it keeps the hit when
    // another button is equally near.
    if (!m_tablet) test(m_lock);
    for (EMEAGLButton* button : buttonsForSide(m_turn.activeSide())) test(button);
    if (!hit) return false;
    hit->perform(*this);
    return true;
}

void EMEAGLPageView::showSelectionMenu()
{
    if (m_selection.isSelectionActive()) m_bookView->showMenuFromRect(m_selection.menuOrigin(), *this);
}

void EMEAGLPageView::setSearchResult(std::shared_ptr<const SearchHit> hit)
{
    // Compares pointers, not contents: the same object costs no repaint, while an equal hit in a
    // new object is worked out again.
    if (hit == m_searchResult) return;
    m_searchResult = std::move(hit);
    recalculateSearchSelectionForSide(0);
    recalculateSearchSelectionForSide(1);
    setNeedsRepaint(m_turn.activeSide());
}

void EMEAGLPageView::recalculateSearchSelectionForSide(int side)
{
    m_searchResultSelection[size_t(side)] = makeSearchHighlight(m_pages[size_t(side)], m_searchResult.get());
}

void EMEAGLPageView::drawSelection()
{
    const CGRectPathRef& path = m_selection.selectedRange();
    // Leaves before any GL state is changed, and guarantees the one rectangle that front() and
    // back() need further down.
    if (!path || path->empty()) return;
    const int side = m_turn.activeSide();
    // On side 1 the page lies left of the spine, at negative x. With a page 600 wide and a margin
    // of 40, the offset is 40 on side 0 and -560 on side 1.
    const float dx = float(m_layout.leftMargin - (side != 0 ? m_pageRect.width() : 0));
    const float dy = float(m_layout.topMargin);

    // The two triangles built for each rectangle below wind in opposite directions, so with
    // culling on one half of it would vanish.
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    // The fill has no texture coordinates; left enabled, the array would still be read through the
    // pointer of an earlier draw.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4f(0.3f, 0.3f, 1.0f, 0.2f);
    std::vector<GLfloat> vertices;
    for (const gfx::Rect& r : path->rects()) {
        const float x0 = float(r.x()) + dx, x1 = float(r.maxX()) + dx;
        const float y0 = float(r.y()) + dy, y1 = float(r.maxY()) + dy;
        vertices.insert(vertices.end(), { x0, y0, 10, x1, y0, 10, x0, y1, 10, x1, y0, 10, x0, y1, 10, x1, y1, 10 });
    }
    // GL reads the vector's own memory during the draw call, so the vector has to stay unchanged
    // until then. Each rectangle gives 18 floats, which is six vertices.
    glVertexPointer(3, GL_FLOAT, 0, vertices.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 3));
    glColor4f(0, 0, 0, 0);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Bound here once for both markers, since drawMarkerAtPoint binds no texture itself.
    EMEAGLButtonsCache::sharedCache().setTexture();

    const bool partial = m_selection.isPartialSelection();
    // The markers stand on the handles, which know where the selection begins and ends in its lines' direction.
    const gfx::Rect& first = path->rects().front();
    const gfx::Rect& last = path->rects().back();
    const double startX = m_selection.leftMarkerRect().midX(), endX = m_selection.rightMarkerRect().midX();
    // A partial selection gets one marker: the end on side 0, right of the spine, and the start on
    // side 1, left of it.
    if (!(partial && side == 0))
        drawMarkerAtPoint({ startX + dx, first.y() + first.height() / 2 + dy }, first.height(), true);
    if (!(partial && side == 1))
        drawMarkerAtPoint({ endX + dx, last.y() + last.height() / 2 + dy }, last.height(), false);
    glEnable(GL_CULL_FACE);
}

// Draws a marker 6 wide and h high, centred on p, as three stacked slices so that its ends keep
// their shape at any line height. Needs the buttons' texture bound and h of at least 8, or the two
// ends overlap.
void EMEAGLPageView::drawMarkerAtPoint(gfx::Point p, double h, bool invertX)
{
    gfx::Point uvStart, uvEnd;
    EMEAGLButtonsCache::sharedCache().uvCoordsForButtonNamed("marker", false, false, uvStart, uvEnd);
    float uA = float(uvStart.x), vA = float(uvStart.y), uB = float(uvEnd.x), vB = float(uvEnd.y);
    if (invertX) std::swap(uA, uB);
    const float x0 = float(p.x - 3), x1 = float(p.x + 3);
    const float yT = float(p.y - h / 2), yB = float(p.y + h / 2);
    // The image counts as 15 units high: 4 for each end and 7 for the middle. With h = 30 the ends
    // stay 4 high and the middle stretches to 22.
    const float e = (vB - vA) / 15;
    const GLfloat vertices[] = { x0, yT, 10, x1, yT, 10, x0, yT + 4, 10, x1, yT + 4, 10, x0, yB - 4, 10, x1, yB - 4, 10,
        x0, yB, 10, x1, yB, 10 };
    const GLfloat tex[]
        = { uA, vA, uB, vA, uA, vA + 4 * e, uB, vA + 4 * e, uA, vA + 11 * e, uB, vA + 11 * e, uA, vB, uB, vB };
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, tex);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 8);
}

void EMEAGLPageView::drawMagnifyingGlass(int framebufferWidth, int framebufferHeight)
{
    // Tested before the shared texture is fetched, so a finalized sheet makes no use of GL here.
    if (m_openGLFinalized) return;
    const auto& loupe = EMEAGLMagnifyingGlassTexture::sharedTexture();
    MagnifierPlacement placement;
    placement.leftMargin = m_layout.leftMargin;
    placement.topMargin = m_layout.topMargin;
    placement.pageOrigin = m_pageRect.origin;
    placement.pageWidth = m_pageRect.width();
    placement.activeSide = m_turn.activeSide();
    placement.contentSize = EMEAGLMagnifyingGlassTexture::contentSize();
    placement.contentOffset = EMEAGLMagnifyingGlassTexture::contentOffset();
    placement.preferedSize = loupe.preferedSize();
    m_magnifier.draw(m_selection.magnifyingRect(), placement, framebufferWidth, framebufferHeight);
}

} // namespace lumentra
