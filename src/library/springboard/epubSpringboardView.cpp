/*
 * Fills a paged grid from a data source and recycles the tiles of pages scrolled away from.
 * Changes of frame, tile size or spacing go through recalculateLayout, which moves the loaded
 * tiles or asks for a reload; reloadData gathers requests into one performReload, which recycles
 * what is loaded and loads the pages around the offset. Scroll reports then load and unload single
 * pages. No tile stores its index: it follows from the page key and the position in that page's
 * list in m_currentVisibleElements, so lists must stay in slot order without gaps.
 */
#include "library/springboard/epubSpringboardView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Bundle.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "library/springboard/epubSpringboardElement.h"
#include "library/springboard/epubSpringboardViewDataSource.h"
#include "library/springboard/epubSpringboardViewDelegate.h"
#include "ui/presentation/AlertView.h"
#include "ui/controls/PageControl.h"
#include "ui/controls/ScrollView.h"
#include "ui/core/ViewAnimation.h"

namespace lumentra {

namespace {

// Shared by all grids of the process, so the first load of one grid keeps the others from posting
// the notification again.
bool s_firstLoadPosted = false;

// The largest n ≥ 0 with spacing + n × (tile + spacing) < length.
int fitting(double length, double tile, double spacing)
{
    const double step = tile + spacing;
    // A step of zero or less must not get past here: the division would be meaningless and the
    // second loop below would not end.
    if (step <= 0 || spacing >= length) return 0;
    // The division is a first guess, which the loops correct for rounding and for the strict
    // bound. With tile 90 and spacing 10, a length of 320 gives 3, since 10 + 3 × 100 = 310 is
    // below it; a length of 310 also guesses 3 but is brought down to 2, because 310 is not below
    // 310.
    int n = std::max(0, int(std::floor((length - spacing) / step)));
    while (n > 0 && spacing + n * step >= length) --n;
    while (spacing + (n + 1) * step < length) ++n;
    return n;
}

// Needs index ≥ 0 and perPage > 0. Integer division rounds towards zero, so an index of -1 would
// land on page 0; callers sort out negative indexes first.
int pageOf(int index, int perPage)
{
    return index / perPage;
}

} // namespace

epubSpringboardView::epubSpringboardView(const gfx::Rect& frame)
    : View(frame)
{
    setBackgroundColor(gfx::Color::blackColor());
    const double width = std::round(frame.width());
    m_containerView
        = std::make_shared<ui::ScrollView>(gfx::Rect(0, 0, width, std::round(frame.height() - kPageControlHeight)));
    m_containerView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight
        | ui::ViewAutoresizingFlexibleBottomMargin);
    // The tiles get their rectangles from elementRectForIndex when the layout changes; resizing
    // them along with the container as well would spoil those rectangles.
    m_containerView->setAutoresizesSubviews(false);
    m_containerView->setPagingEnabled(true);
    m_containerView->setAlwaysBounceHorizontal(true);
    m_containerView->setAlwaysBounceVertical(false);
    m_containerView->setCanCancelContentTouches(true);
    m_containerView->setBackgroundColor(gfx::Color::blackColor());
    m_containerView->setDelegate(this);
    m_containerView->setContentSize(frame.size);
    addSubview(m_containerView);

    m_pageControl = std::make_shared<ui::PageControl>(
        gfx::Rect(0, frame.height() - kPageControlHeight, frame.width(), kPageControlHeight));
    m_pageControl->setBackgroundColor(gfx::Color::blackColor());
    m_pageControl->setHidesForSinglePage(false);
    m_pageControl->setNumberOfPages(1);
    m_pageControl->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    m_pageControl->addTarget(ui::ControlEventValueChanged, [this](ui::Control&) { activePageChanged(); });
    addSubview(m_pageControl);
    setUserInteractionEnabled(true);
}

epubSpringboardView::~epubSpringboardView()
{
    // The container was given a plain pointer to this view and may be held by someone else for
    // longer, so the link is cut before the members go.
    m_containerView->setDelegate(nullptr);
    for (auto& [page, tiles] : m_currentVisibleElements)
        for (auto& tile : tiles) tile->setSpringboardView({});
    for (auto& [identifier, tiles] : m_reusableElements)
        for (auto& tile : tiles) tile->setSpringboardView({});
}

// Needs the view to be owned by a shared_ptr already, so nothing that leads here, such as
// reloadData or loadIndex, may run from the constructor.
std::shared_ptr<epubSpringboardView> epubSpringboardView::self()
{
    return std::static_pointer_cast<epubSpringboardView>(shared_from_this());
}

bool epubSpringboardView::firstLoadPosted()
{
    return s_firstLoadPosted;
}

void epubSpringboardView::resetFirstLoadForTesting()
{
    s_firstLoadPosted = false;
}

double epubSpringboardView::containerWidth() const
{
    return m_containerView->bounds().width();
}

double epubSpringboardView::containerHeight() const
{
    return m_containerView->bounds().height();
}

// ---- Geometry

void epubSpringboardView::frameDidChange()
{
    if (!m_containerView) return;
    const gfx::Rect f = frame();
    // Resizing the container can shift its offset and report a scroll. The flag keeps such a
    // report from being taken for a page turn while the spacing and page width are still the old
    // ones.
    m_blockScrollInput = true;
    m_containerView->setFrame({ 0, 0, std::round(f.width()), std::round(f.height() - kPageControlHeight) });
    m_blockScrollInput = false;
    recalculateLayout();
}

void epubSpringboardView::setElementSize(gfx::Size size)
{
    if (size == m_elementSize) return;
    m_elementSize = size;
    recalculateLayout();
}

void epubSpringboardView::setMinHorizontalSpacing(double spacing)
{
    m_minHorizontalSpacing = spacing;
    recalculateLayout();
}

void epubSpringboardView::setMinVerticalSpacing(double spacing)
{
    m_minVerticalSpacing = spacing;
    recalculateLayout();
}

void epubSpringboardView::recalculateLayout()
{
    // Only the product of rows and columns is compared. Going from 3 × 4 to 4 × 3 leaves every
    // index on its page and in its slot, so new rectangles are enough; a different product moves
    // items between pages and calls for a reload.
    const int oldPerPage = tilesPerPage();
    m_rowsCount = m_columnsCount = 0;
    m_horizontalSpacing = m_verticalSpacing = 0;
    const bool sized = !(m_elementSize == gfx::Size()) && !(frame() == gfx::Rect());
    if (sized) {
        const double width = containerWidth(), height = containerHeight();
        m_columnsCount = fitting(width, m_elementSize.width, m_minHorizontalSpacing);
        // The room left over is shared equally between the gaps, including the outer two, so the
        // real spacing is at least the minimum when a tile fits. A width of 320 with 3 columns of
        // 90 gives (320 - 270) / 4 = 12.5. With no column the divisor is still 1.
        m_horizontalSpacing = (width - m_columnsCount * m_elementSize.width) / (m_columnsCount + 1);
        m_rowsCount = fitting(height, m_elementSize.height, m_minVerticalSpacing);
        m_verticalSpacing = (height - m_rowsCount * m_elementSize.height) / (m_rowsCount + 1);
    }
    if (tilesPerPage() != oldPerPage) {
        // The loaded tiles no longer stand where their indexes put them: load them again.
        if (oldPerPage > 0 || m_elementsCount > 0) reloadData();
        return;
    }
    if (!sized || !paged()) return;
    const double width = containerWidth();
    m_containerView->setContentSize({ width * m_pagesCount, containerHeight() });
    // Keeps the current page in view at the new width. Page 2 at width 320 lies at offset 640; at
    // width 480 that same offset would read as page 1, so it has to become 960, and without a
    // report that would turn the page.
    setOffsetQuietly({ width * m_currentPage, 0 });
    const int perPage = tilesPerPage();
    for (auto& [page, tiles] : m_currentVisibleElements)
        for (size_t slot = 0; slot < tiles.size(); ++slot)
            tiles[slot]->setFrame(elementRectForIndex(page * perPage + int(slot)));
}

gfx::Rect epubSpringboardView::elementRectForIndex(int index) const
{
    const int perPage = tilesPerPage();
    if (perPage <= 0 || index < 0) return {};
    const int page = pageOf(index, perPage);
    const int slot = index - page * perPage;
    const int row = slot / m_columnsCount;
    const int column = slot - row * m_columnsCount;
    // Rounding the finished sum, not each gap, keeps the error from adding up along a row. With
    // width 320, tiles of 90 and gaps of 12.5, column 2 of page 1 starts at 320 + 12.5 + 2 × 102.5
    // = 537.5, rounded to 538.
    const double x = std::round(
        page * containerWidth() + m_horizontalSpacing + column * (m_horizontalSpacing + m_elementSize.width));
    const double y = std::round(m_verticalSpacing + row * (m_verticalSpacing + m_elementSize.height));
    return { x, y, m_elementSize.width, m_elementSize.height };
}

void epubSpringboardView::setOffsetQuietly(gfx::Point offset)
{
    m_blockScrollInput = true;
    m_containerView->setContentOffset(offset, false);
    // The report is synchronous: a change that made none must not swallow the user's next one.
    m_blockScrollInput = false;
}

// ---- Loading

void epubSpringboardView::reloadData()
{
    if (!fnd::RunLoop::isMainThread()) {
        std::weak_ptr<epubSpringboardView> weak = self();
        // The wait covers only the call on the main thread, which schedules the reload or puts it
        // off. When this returns to the calling thread, the new tiles need not be there yet.
        fnd::RunLoop::main().performAndWait([weak] {
            if (auto view = weak.lock()) view->reloadData();
        });
        return;
    }
    if (m_dragging) {
        m_reloadAfterDrag = true;
        return;
    }
    if (m_reloadScheduled) return;
    m_reloadScheduled = true;
    std::weak_ptr<epubSpringboardView> weak = self();
    fnd::RunLoop::main().perform([weak] {
        if (auto view = weak.lock()) view->performReload();
    });
}

void epubSpringboardView::performReload()
{
    // Cleared before the data source is called, so that a reload asked for from inside its
    // callbacks is scheduled anew and not dropped.
    m_reloadScheduled = false;
    // A drag may have begun between the request and this pass, so the check made in reloadData is
    // repeated here.
    if (m_dragging) {
        m_reloadAfterDrag = true;
        return;
    }
    ++m_reloadGeneration;
    // The tiles go to the reuse lists before the data source is asked for new ones, so that it can
    // dequeue these at once.
    for (auto& [page, tiles] : m_currentVisibleElements)
        for (auto& tile : tiles) enqueue(tile);
    m_currentVisibleElements.clear();
    if (!m_dataSource) return;

    m_elementsCount = int(m_dataSource->numberOfElementsInSpringboardView(*this));
    const int perPage = tilesPerPage();
    const double width = containerWidth();
    if (paged()) {
        const double offset = m_containerView->contentOffset().x;
        const int first = std::abs(offset) < 0.5 ? 0 : int(std::floor(offset / width));
        setPagesCount(int(std::ceil(double(m_elementsCount) / perPage)));
        // The page loaded around is the current one, so that scrolling on from it unloads what it leaves.
        m_currentPage = std::clamp(first, 0, std::max(0, m_pagesCount - 1));
        m_pageControl->setCurrentPage(m_currentPage);
        // Loads the page at the offset and one neighbour on each side, cut off at the ends. With
        // 40 items, 9 to a page and the offset on page 1, there are 5 pages and the range is 0 up
        // to but not including min(40, 27) = 27, which is pages 0 to 2.
        const int from = std::max(first - 1, 0) * perPage;
        const int to = std::min(m_elementsCount, perPage * (std::min(first + 1, m_pagesCount - 1) + 1));
        for (int index = from; index < to; ++index) loadIndex(index);
    } else {
        setPagesCount(0);
    }
    // Posted even when the grid has no items or no room for a tile, but not by a reload that found
    // no data source, which has returned earlier.
    if (!s_firstLoadPosted) {
        s_firstLoadPosted = true;
        fnd::NotificationCenter::defaultCenter().post(kFirstLoadComplete);
    }
}

void epubSpringboardView::setPagesCount(int pages)
{
    m_pagesCount = std::max(0, pages);
    m_pageControl->setNumberOfPages(m_pagesCount);
    m_containerView->setContentSize({ containerWidth() * m_pagesCount, containerHeight() });
}

void epubSpringboardView::loadIndex(int index)
{
    const int perPage = tilesPerPage();
    if (!m_dataSource || perPage <= 0) return;
    std::shared_ptr<epubSpringboardElement> tile = m_dataSource->springboardViewElementForIndexPath(*this, index);
    if (!tile) return;
    // The style comes before setEditing because the tile's delete mark depends on both: a recycled
    // tile could otherwise be set up with the style of its former item.
    if (m_delegate && m_delegate->implementsEditingStyle())
        tile->setEditingStyle(m_delegate->springboardViewEditingStyleForElementAtIndexPath(*this, index));
    tile->setEditing(m_editing, false);
    tile->setFrame(elementRectForIndex(index));
    tile->setSpringboardView(self());
    m_containerView->addSubview(tile);
    // The place in the list becomes the slot that indexPathForElement reads back, so the indexes
    // of a page have to be loaded in ascending order, starting with its first.
    m_currentVisibleElements[pageOf(index, perPage)].push_back(std::move(tile));
}

void epubSpringboardView::loadNElements(int count, int page)
{
    // A page with an entry in the map counts as loaded even if only some of its tiles are there;
    // the rest are not added by a second call.
    if (page < 0 || page >= m_pagesCount || !paged() || m_currentVisibleElements.contains(page)) return;
    const int perPage = tilesPerPage();
    const int to = std::min(m_elementsCount, page * perPage + count);
    for (int index = page * perPage; index < to; ++index) loadIndex(index);
}

void epubSpringboardView::enqueue(const std::shared_ptr<epubSpringboardElement>& element)
{
    // Stored before it leaves its superview, so that the reuse list already owns the tile when the
    // container lets go of it.
    m_reusableElements[element->reuseIdentifier()].push_back(element);
    element->removeFromSuperview();
}

void epubSpringboardView::unloadPage(int page)
{
    auto it = m_currentVisibleElements.find(page);
    if (it == m_currentVisibleElements.end()) return;
    // The list is taken out and the entry erased first, so the page already counts as not loaded
    // while its tiles leave the view.
    const Page tiles = std::move(it->second);
    m_currentVisibleElements.erase(it);
    for (const auto& tile : tiles) enqueue(tile);
}

std::shared_ptr<epubSpringboardElement> epubSpringboardView::dequeueReusableElementWithIdentifier(
    const std::string& identifier)
{
    auto it = m_reusableElements.find(identifier);
    if (it == m_reusableElements.end() || it->second.empty()) return nullptr;
    std::shared_ptr<epubSpringboardElement> tile = std::move(it->second.back());
    it->second.pop_back();
    // A tile that faded out in deleteElementsAtIndexPaths comes back with alpha 0 and would stay
    // invisible. Its frame needs no reset here, since loadIndex sets it. The editing state is
    // renewed because setEditing reaches loaded tiles only, not those waiting for reuse.
    tile->setAlpha(1.0);
    tile->setEditing(m_editing, false);
    return tile;
}

size_t epubSpringboardView::reusableCount(const std::string& identifier) const
{
    auto it = m_reusableElements.find(identifier);
    return it == m_reusableElements.end() ? 0 : it->second.size();
}

std::shared_ptr<epubSpringboardElement> epubSpringboardView::elementForIndexPath(int index) const
{
    const int perPage = tilesPerPage();
    if (perPage <= 0 || index < 0) return nullptr;
    const int page = pageOf(index, perPage);
    auto it = m_currentVisibleElements.find(page);
    if (it == m_currentVisibleElements.end()) return nullptr;
    const size_t slot = size_t(index - page * perPage);
    // The last page is often shorter than the others, so an index past its final tile yields null
    // even though the page is loaded.
    return slot < it->second.size() ? it->second[slot] : nullptr;
}

std::optional<int> epubSpringboardView::indexPathForElement(const epubSpringboardElement& element) const
{
    const int perPage = tilesPerPage();
    for (const auto& [page, tiles] : m_currentVisibleElements)
        for (size_t slot = 0; slot < tiles.size(); ++slot)
            if (tiles[slot].get() == &element) return page * perPage + int(slot);
    return std::nullopt;
}

// ---- Pages

void epubSpringboardView::scrollViewDidScroll(ui::ScrollView&)
{
    if (m_blockScrollInput) {
        m_blockScrollInput = false;
        return;
    }
    if (!paged()) return;
    const double width = containerWidth();
    // Adding half a width makes the page change at the midpoint: at width 320, offset 159 is still
    // page 0 and offset 160 is page 1.
    const int page = int(std::floor((m_containerView->contentOffset().x + width * 0.5) / width));
    if (page == m_currentPage || page < 0 || page >= m_pagesCount) return;
    // d points back to where the scroll came from. Going from page 1 to 2, d is -1: page 0 is
    // unloaded and page 3 loaded. The new page itself is normally there as a neighbour; loading it
    // too covers a jump. Pages outside the grid are ignored by both calls.
    const int d = page > m_currentPage ? -1 : 1;
    unloadPage(m_currentPage + d);
    loadNElements(tilesPerPage(), page - d);
    loadNElements(tilesPerPage(), page);
    m_currentPage = page;
    m_pageControl->setCurrentPage(page);
}

void epubSpringboardView::activePageChanged()
{
    m_currentPage = m_pageControl->currentPage();
    const double width = containerWidth();
    m_containerView->scrollRectToVisible({ m_currentPage * width, 0, width, containerHeight() }, true);
}

int epubSpringboardView::displayedPage() const
{
    const double width = containerWidth();
    if (width <= 0) return 0;
    return int(std::floor((m_containerView->contentOffset().x + width * 0.5) / width));
}

void epubSpringboardView::setDisplayedPage(int page)
{
    // Deliberately not quiet: the scroll report of this change is what makes scrollViewDidScroll
    // load the tiles and update the page control.
    m_containerView->setContentOffset({ page * containerWidth(), 0 }, false);
}

// ---- Editing, selection, deletion

void epubSpringboardView::setEditing(bool editing, bool animated)
{
    // Comparing with the stored flag means that after the one-argument setEditing, a call here
    // with the same value leaves the loaded tiles as they are.
    if (editing == m_editing) return;
    m_editing = editing;
    for (auto& [page, tiles] : m_currentVisibleElements)
        for (auto& tile : tiles) tile->setEditing(editing, animated);
}

void epubSpringboardView::elementTaped(epubSpringboardElement& element)
{
    if (!m_allowsSelection || (m_editing && !m_allowsSelectionDuringEditing)) return;
    // A tile being animated out has already left the page lists, so a tap on it finds no index and
    // is not reported.
    const std::optional<int> index = indexPathForElement(element);
    if (index && m_delegate) m_delegate->springboardViewDidSelectElementAtIndexPath(*this, *index);
}

void epubSpringboardView::deleteMarkTapped(epubSpringboardElement& element)
{
    const std::optional<int> index = indexPathForElement(element);
    if (!index || !m_dataSource) return;
    if (m_delegate && m_delegate->implementsDeleteConfirmation()) {
        // The tile is remembered, not its index, because other deletions may move it while the
        // question is open. The reference is weak, so an open question does not keep the tile
        // alive.
        m_elementBeingDeleted = std::static_pointer_cast<epubSpringboardElement>(element.shared_from_this());
        m_deletionGeneration = m_reloadGeneration;
        const std::string title
            = m_delegate->springboardViewTitleForDeleteConfirmationMessageForElementAtIndexPath(*this, *index);
        const std::string message
            = m_delegate->springboardViewMessageForDeleteonfirmationMessageForElementAtIndexPath(*this, *index);
        ui::AlertView::create(title, message, std::weak_ptr<ui::AlertViewDelegate>(self()),
            fnd::localizedString("STRING_CANCELL"), { fnd::localizedString("STRING_DELETE") })
            ->show();
        return;
    }
    m_dataSource->springboardViewCommitEditingStyle(*this, element.editingStyle(), *index);
}

void epubSpringboardView::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    std::shared_ptr<epubSpringboardElement> tile = m_elementBeingDeleted.lock();
    m_elementBeingDeleted.reset();
    if (buttonIndex == 0 || !tile || !m_dataSource) return;
    // The grid loaded again, or the tile left, since the question: it may stand for another item now.
    if (m_deletionGeneration != m_reloadGeneration) return;
    // Looked up afresh: if the mark was tapped at index 5 and item 2 was deleted meanwhile, the
    // tile now stands at 4, and 4 is what the data source must be told. A tile no longer loaded
    // has no index and nothing is deleted.
    const std::optional<int> index = indexPathForElement(*tile);
    if (!index) return;
    m_dataSource->springboardViewCommitEditingStyle(*this, tile->editingStyle(), *index);
}

void epubSpringboardView::moveElement(const std::shared_ptr<epubSpringboardElement>& element, int n)
{
    if (!element) return;
    const std::optional<int> index = indexPathForElement(*element);
    const int perPage = tilesPerPage();
    if (!index || perPage <= 0) return;
    const int target = *index + n;
    element->setFrame(elementRectForIndex(target));
    const int page = pageOf(*index, perPage);
    const int newPage = target < 0 ? -1 : pageOf(target, perPage);
    // Within one page only the rectangle changes. The list keeps its order, so indexPathForElement
    // goes on answering with the old index.
    if (newPage == page) return;
    Page& from = m_currentVisibleElements[page];
    // The caller must pass a shared_ptr of its own, not a reference to an entry of this list,
    // because erasing shifts the entries while the argument is still needed below.
    std::erase(from, element);
    auto to = m_currentVisibleElements.find(newPage);
    if (to == m_currentVisibleElements.end()) {
        // Its page is not loaded: the tile would stand there for nothing.
        enqueue(element);
        return;
    }
    // With 9 tiles to a page, moving the tile at 8 by 1 gives target 9, which is slot 0 of page 1.
    // The slot is capped at the list's size, so a short page takes the tile at its end.
    const size_t slot = size_t(std::max(0, target - newPage * perPage));
    to->second.insert(to->second.begin() + std::min(slot, to->second.size()), element);
}

void epubSpringboardView::deleteElementsAtIndexPaths(std::vector<int> indexes, DeleteAnimation animation)
{
    const int perPage = tilesPerPage();
    if (indexes.empty() || perPage <= 0) return;
    // The searches below need ascending order, and a duplicate would be counted twice, both in the
    // shift of later tiles and in the new item count.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::vector<std::shared_ptr<epubSpringboardElement>> deleted;
    for (int index : indexes)
        if (auto tile = elementForIndexPath(index)) deleted.push_back(tile);
    loadNElements(int(indexes.size()), m_currentPage + 2);

    ui::ViewAnimation::beginAnimations("deleteElements");
    std::weak_ptr<epubSpringboardView> weak = self();
    // The handler holds the deleted tiles strongly, since the page lists drop them before the
    // animation ends, but the view only weakly, so that a running animation does not prolong its
    // life.
    ui::ViewAnimation::setAnimationDidStop([weak, deleted](const std::string&, bool) {
        auto view = weak.lock();
        for (const auto& tile : deleted) {
            // A tile that was loaded again meanwhile stays where it is.
            if (view && view->indexPathForElement(*tile)) continue;
            if (view && tile->superview() == &view->containerView()) view->enqueue(tile);
        }
    });
    // Every surviving loaded tile moves up by the number of deleted indexes below it, into the list of its new
    // page when that page is loaded (else to its reuse list: it would stand there for nothing).
    std::map<int, std::map<int, std::shared_ptr<epubSpringboardElement>>> moved;
    std::vector<std::shared_ptr<epubSpringboardElement>> strays;
    for (const auto& [page, tiles] : m_currentVisibleElements) {
        for (size_t slot = 0; slot < tiles.size(); ++slot) {
            const int index = page * perPage + int(slot);
            if (std::binary_search(indexes.begin(), indexes.end(), index)) continue;
            // The position found by lower_bound is the number of deleted indexes before this one.
            // With 3 and 7 deleted, the tile at 5 moves to 4 and the tile at 8 to 6.
            const int below = int(std::lower_bound(indexes.begin(), indexes.end(), index) - indexes.begin());
            const int target = index - below;
            if (below > 0) tiles[slot]->setFrame(elementRectForIndex(target));
            if (m_currentVisibleElements.contains(pageOf(target, perPage)))
                moved[pageOf(target, perPage)][target % perPage] = tiles[slot];
            else
                strays.push_back(tiles[slot]);
        }
    }
    for (const auto& tile : deleted) {
        if (animation == DeleteAnimationShrink) {
            const gfx::Point centre = tile->center();
            tile->setFrame({ std::round(centre.x), std::round(centre.y), 0, 0 });
        } else {
            tile->setAlpha(0);
        }
    }
    for (auto& [page, tiles] : m_currentVisibleElements) {
        tiles.clear();
        // Counts up with each tile, so after the first gap the slots stay ahead of it and all
        // later tiles become strays: slots 0, 2, 3 keep only 0.
        int expected = 0;
        for (auto& [slot, tile] : moved[page]) {
            // A page's list holds its slots from 0 on without a gap.
            if (slot != expected++) {
                strays.push_back(tile);
                continue;
            }
            tiles.push_back(tile);
        }
    }
    std::erase_if(m_currentVisibleElements, [](const auto& entry) { return entry.first != 0 && entry.second.empty(); });
    ui::ViewAnimation::commitAnimations();
    for (const auto& tile : strays) enqueue(tile);

    m_elementsCount = std::max(0, m_elementsCount - int(indexes.size()));
    const int pages = int(std::ceil(double(m_elementsCount) / perPage));
    if (pages != m_pagesCount) {
        // With 19 items, 9 to a page, deleting the last leaves 18 and two pages, so a grid showing
        // page 2 steps back to page 1. When nothing is left, the current page is 0.
        if (m_currentPage >= pages) {
            m_currentPage = std::max(0, pages - 1);
            m_pageControl->setCurrentPage(m_currentPage);
        }
        setPagesCount(pages);
        m_containerView->setContentOffset({ containerWidth() * m_currentPage, 0 }, true);
    }
}

} // namespace lumentra
