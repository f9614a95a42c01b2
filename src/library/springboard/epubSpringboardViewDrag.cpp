// Dragging a tile to a new place: a press lifts it, moves carry it and make room step by step (turning the
// page at the page edges), the release settles it and tells the data source the move.
#include <cmath>
#include <limits>

#include "library/springboard/epubSpringboardElement.h"
#include "library/springboard/epubSpringboardView.h"
#include "library/springboard/epubSpringboardViewDataSource.h"
#include "ui/controls/ScrollView.h"
#include "ui/core/ViewAnimation.h"

namespace lumentra {

// A press lifts the tile only when it is in the grid, no other drag is running and the data source
// allows the move for its index. From here until elementReleased, m_currentDraggingPosition says
// which place the tile holds in the list, while its frame simply follows the finger.
void epubSpringboardView::elementPressed(epubSpringboardElement& element)
{
    const std::optional<int> index = indexPathForElement(element);
    if (!index || !m_dataSource || m_dragging || !m_dataSource->implementsCanMoveElement()) return;
    if (!m_dataSource->springboardViewCanMoveElementAtIndexPath(*this, *index)) return;
    m_dragging = true;
    // Cleared so that a tile lifted inside an edge zone can turn the page on its first move.
    m_recentPageSwitch = false;
    m_startDraggingPosition = m_currentDraggingPosition = *index;
    // Without this the same finger movement would also scroll the pages. The page turns still
    // work, since they set the content offset themselves.
    m_containerView->setScrollEnabled(false);
    const gfx::Rect f = element.frame();
    // The tile grows by kLiftGrowth on every side, so its centre stays put: with a growth of 5, a
    // 100 by 140 tile at (20, 30) becomes 110 by 150 at (15, 25), before any rounding matters.
    element.setFrame({ std::round(f.x() - kLiftGrowth), std::round(f.y() - kLiftGrowth),
        std::round(f.width() + 2 * kLiftGrowth), std::round(f.height() + 2 * kLiftGrowth) });
    m_containerView->bringSubviewToFront(&element);
}

// Each move first puts the tile under the finger, then does at most one thing: turn one page at an
// edge, or step one place within the page. Nothing happens unless a press began a drag and the
// grid is paged.
void epubSpringboardView::elementMoved(epubSpringboardElement& element, gfx::Point position)
{
    if (!m_dragging || !m_currentDraggingPosition || !paged()) return;
    const gfx::Point point = convertPointToView(position, m_containerView.get());
    element.setCenter(point);
    const int perPage = tilesPerPage();
    const double width = containerWidth();
    const int cur = *m_currentDraggingPosition;
    const int page = cur / perPage;
    const int slot = cur - page * perPage;
    const int row = slot / m_columnsCount;
    // The point is in container coordinates, which run across all pages, so the page's left edge
    // is taken off: on page 2 with a width of 320, a point at 650 gives x = 10, close to the left
    // edge.
    const double x = point.x - page * width;
    if (x < kEdgeZone) {
        // One visit to an edge turns one page. The finger is still in the zone after a turn, and
        // without the flag each further move would turn another; leaving the zone clears it below.
        if (page == 0 || m_recentPageSwitch) return;
        turnPageBack(element, page, slot, row);
        return;
    }
    if (x > width - kEdgeZone) {
        if (page == m_pagesCount - 1 || m_recentPageSwitch) return;
        turnPageForward(element, page, slot, row);
        return;
    }
    m_recentPageSwitch = false;
    stepTowards(point);
}

// The dragged tile goes to the last column of its row on the page before, and that page's last
// tile crosses over to fill the gap, so both pages keep their tile counts. With 3 columns and 9
// places, a tile at page 1, slot 4 (row 1) lands in slot 5 of page 0.
void epubSpringboardView::turnPageBack(epubSpringboardElement& element, int page, int slot, int row)
{
    const int perPage = tilesPerPage();
    auto current = m_currentVisibleElements.find(page);
    auto previous = m_currentVisibleElements.find(page - 1);
    // Both pages must be loaded, as tiles are exchanged between their lists.
    if (current == m_currentVisibleElements.end() || previous == m_currentVisibleElements.end()) return;
    Page& here = current->second;
    Page& before = previous->second;
    const int target = (row + 1) * m_columnsCount - 1;
    if (before.empty() || size_t(slot) >= here.size() || here[size_t(slot)].get() != &element) return;
    m_containerView->setContentOffset({ (page - 1) * containerWidth(), 0 }, true);
    ui::ViewAnimation::beginAnimations();
    // Frames are set before the lists change, because the loops count by the old slots. In the
    // example, slots 0 to 3 of page 1 move to 1 to 4, and slots 5 to 8 of page 0 move on by one,
    // the last reaching index 9, the first place of page 1.
    for (int i = 0; i < slot; ++i) here[size_t(i)]->setFrame(elementRectForIndex(page * perPage + i + 1));
    for (size_t i = size_t(target); i < before.size(); ++i)
        before[i]->setFrame(elementRectForIndex((page - 1) * perPage + int(i) + 1));
    // This copy holds the tile while it is in neither page's list.
    std::shared_ptr<epubSpringboardElement> dragged = here[size_t(slot)];
    here.erase(here.begin() + slot);
    here.insert(here.begin(), before.back());
    before.pop_back();
    before.insert(before.begin() + std::min(size_t(target), before.size()), dragged);
    m_currentDraggingPosition = (page - 1) * perPage + target;
    ui::ViewAnimation::commitAnimations();
    m_recentPageSwitch = true;
}

// The mirror of turnPageBack: the tile takes the first column of its row on the next page, and
// that page's first tile comes back to this page's last place.
void epubSpringboardView::turnPageForward(epubSpringboardElement& element, int page, int slot, int row)
{
    const int perPage = tilesPerPage();
    auto current = m_currentVisibleElements.find(page);
    auto next = m_currentVisibleElements.find(page + 1);
    if (current == m_currentVisibleElements.end() || next == m_currentVisibleElements.end()) return;
    Page& here = current->second;
    Page& after = next->second;
    if (after.empty() || size_t(slot) >= here.size() || here[size_t(slot)].get() != &element) return;
    m_containerView->setContentOffset({ (page + 1) * containerWidth(), 0 }, true);
    int targetRow = row;
    // The last page may have fewer rows, so the row is limited to one that holds a tile. With 3
    // columns, 9 places a page and 22 items, page 2 holds 4 tiles, and row 2 becomes (22 - 18 - 1)
    // / 3 = 1.
    if (page + 1 == m_pagesCount - 1)
        targetRow = std::min(row, (m_elementsCount - (m_pagesCount - 1) * perPage - 1) / m_columnsCount);
    const size_t target = size_t(targetRow * m_columnsCount);
    ui::ViewAnimation::beginAnimations();
    for (size_t i = size_t(slot) + 1; i < here.size(); ++i)
        here[i]->setFrame(elementRectForIndex(page * perPage + int(i) - 1));
    after.front()->setFrame(elementRectForIndex(page * perPage + perPage - 1));
    for (size_t i = 1; i <= target && i < after.size(); ++i)
        after[i]->setFrame(elementRectForIndex((page + 1) * perPage + int(i) - 1));
    std::shared_ptr<epubSpringboardElement> dragged = here[size_t(slot)];
    here.erase(here.begin() + slot);
    here.push_back(after.front());
    after.erase(after.begin());
    // The list is one shorter after the erase, so the place is limited to its end, and the
    // position recorded is the place really taken.
    const size_t place = std::min(target, after.size());
    after.insert(after.begin() + place, dragged);
    m_currentDraggingPosition = (page + 1) * perPage + int(place);
    ui::ViewAnimation::commitAnimations();
    m_recentPageSwitch = true;
}

// Moves the dragged tile at most one place left, up, right or down per call, to the nearest
// centre. A finger that jumps further is caught up with over the following moves.
void epubSpringboardView::stepTowards(gfx::Point point)
{
    const int perPage = tilesPerPage();
    const int cur = *m_currentDraggingPosition;
    const int page = cur / perPage;
    const int slot = cur - page * perPage;
    auto current = m_currentVisibleElements.find(page);
    if (current == m_currentVisibleElements.end()) return;
    Page& tiles = current->second;
    const int columns = m_columnsCount;

    // Only places on this page that hold a tile: the page list is all a step can reach.
    const int candidates[] = { cur, cur - 1, cur - columns, cur + 1, cur + columns };
    int best = cur;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int candidate : candidates) {
        const int candidateSlot = candidate - page * perPage;
        // The test for a negative slot must come before the cast to size_t, which would turn it
        // into a huge number. Places on other pages are refused here; they are reached through the
        // edge zones.
        if (candidateSlot < 0 || candidateSlot >= perPage || candidate >= m_elementsCount
            || size_t(candidateSlot) >= tiles.size())
            continue;
        const gfx::Rect r = elementRectForIndex(candidate);
        double distance = std::hypot(std::round(r.midX()) - point.x, std::round(r.midY()) - point.y);
        // The bonus favours staying, so a finger resting midway between two places doesn't make
        // tiles flicker to and fro. With a bonus of 10, a neighbour 50 away wins only when the
        // current place is more than 60 away.
        if (candidate == cur) distance -= kStayBonus;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }

    ui::ViewAnimation::beginAnimations();
    const int bestSlot = best - page * perPage;
    if (best != cur) {
        const int from = std::min(slot, bestSlot), to = std::max(slot, bestSlot);
        // Going from slot 5 to slot 2, the shift is 1 and tiles 2, 3 and 4 move to 3, 4 and 5.
        // Going from 2 to 5, it is -1 and tiles 3, 4 and 5 move to 2, 3 and 4.
        const int shift = bestSlot < slot ? 1 : -1;
        // The tiles between the two places move one place towards the dragged tile's old place.
        for (int s = from; s <= to; ++s)
            if (s != slot) tiles[size_t(s)]->setFrame(elementRectForIndex(page * perPage + s + shift));
        std::shared_ptr<epubSpringboardElement> dragged = tiles[size_t(slot)];
        tiles.erase(tiles.begin() + slot);
        tiles.insert(tiles.begin() + bestSlot, dragged);
        m_currentDraggingPosition = best;
    }
    ui::ViewAnimation::commitAnimations();
}

// Settling sets the plain grid frame, which also undoes the growth from the lift.
void epubSpringboardView::elementReleased(epubSpringboardElement& element)
{
    if (!m_dragging) return;
    const int from = m_startDraggingPosition.value_or(0);
    const int to = m_currentDraggingPosition.value_or(from);
    ui::ViewAnimation::beginAnimations();
    element.setFrame(elementRectForIndex(to));
    ui::ViewAnimation::commitAnimations();
    m_containerView->setScrollEnabled(true);
    // The drag is over before the data source is told, so whatever it calls on the grid finds no
    // drag running.
    m_dragging = false;
    if (m_dataSource) m_dataSource->springboardViewMoveElementAtIndexPath(*this, from, to);
    // The reload comes after the move was reported, so that the tiles are fetched from a list
    // already told of the new order.
    if (m_reloadAfterDrag) {
        m_reloadAfterDrag = false;
        reloadData();
    }
}

} // namespace lumentra
