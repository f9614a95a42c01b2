/*
 * Runs the grid around one cycle: the layout strategy is given the item size and count, turns the
 * scroll offset into a range of positions, and cells outside that range are queued while bare
 * positions are filled from the data source. A placed cell's tag ties it to its position, so
 * inserting, removing and swapping retag cells first, then animate, and finish in a completion
 * that may find the grid gone. The item count, the loaded range and the subview cache have to
 * change together with the subviews. The gesture code here decides which recognizer may begin and
 * handles taps.
 */
#include "library/grid/GVGridView.h"

#include <algorithm>
#include <cmath>

#include "foundation/NotificationCenter.h"
#include "foundation/Timer.h"
#include "library/grid/GVGridViewActionDelegate.h"
#include "library/grid/GVGridViewAdditions.h"
#include "library/grid/GVGridViewCell.h"
#include "library/grid/GVGridViewDataSource.h"
#include "library/grid/GVGridViewLayoutStrategy.h"
#include "library/grid/GVGridViewLayoutStrategyFactory.h"
#include "library/grid/GVGridViewTransformationDelegate.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/core/Device.h"
#include "ui/core/Layer.h"
#include "ui/core/LayerAnimation.h"
#include "ui/core/LayerTransaction.h"
#include "ui/gestures/LongPressGestureRecognizer.h"
#include "ui/gestures/PanGestureRecognizer.h"
#include "ui/gestures/PinchGestureRecognizer.h"
#include "ui/gestures/RotationGestureRecognizer.h"
#include "ui/gestures/TapGestureRecognizer.h"
#include "ui/core/ViewAnimation.h"

namespace lumentra::library {

namespace {

// The single-precision 0.3 widened.
const double kItemAnimationDuration = double(0.3f);
constexpr double kRotationFadeDuration = 0.25;
// Cells still take touches while they move, and an operation started during another picks up from
// where the cells are on screen instead of jumping to their final places first.
constexpr uint32_t kOptions
    = ui::ViewAnimationOptionAllowUserInteraction | ui::ViewAnimationOptionBeginFromCurrentState;

// Passed to the data source on each request for the item size, which may therefore differ between
// portrait and landscape.
ui::InterfaceOrientation statusBarOrientation()
{
    return ui::Device::currentDevice().orientation();
}

} // namespace

GVGridView::GVGridView(const gfx::Rect& frame)
    : ScrollView(frame)
    , m_tapGesture(std::make_shared<ui::TapGestureRecognizer>())
    , m_pinchGesture(std::make_shared<ui::PinchGestureRecognizer>())
    , m_rotationGesture(std::make_shared<ui::RotationGestureRecognizer>())
    , m_panGesture(std::make_shared<ui::PanGestureRecognizer>())
    , m_sortingPanGesture(std::make_shared<ui::PanGestureRecognizer>())
    , m_longPressGesture(std::make_shared<ui::LongPressGestureRecognizer>())
{
    // The recognizers hold the grid by its address: they live and die with it.
    m_tapGesture->setNumberOfTapsRequired(1);
    m_tapGesture->setNumberOfTouchesRequired(1);
    // A tap must not swallow the touch, since controls inside a cell, such as its delete button,
    // need to receive it too.
    m_tapGesture->setCancelsTouchesInView(false);
    m_tapGesture->addTarget([this](ui::GestureRecognizer&) { tapGestureUpdated(); });
    m_pinchGesture->addTarget([this](ui::GestureRecognizer&) { pinchGestureUpdated(); });
    m_rotationGesture->addTarget([this](ui::GestureRecognizer&) { rotationGestureUpdated(); });
    // Exactly two fingers, while the scroll view's own pan is limited to one further down, so a
    // transform drag and a scroll never compete for the same touches.
    m_panGesture->setMinimumNumberOfTouches(2);
    m_panGesture->setMaximumNumberOfTouches(2);
    m_panGesture->addTarget([this](ui::GestureRecognizer&) { panGestureUpdated(); });
    m_sortingPanGesture->addTarget([this](ui::GestureRecognizer&) { sortingPanGestureUpdated(); });
    m_longPressGesture->setNumberOfTouchesRequired(1);
    m_longPressGesture->setCancelsTouchesInView(false);
    m_longPressGesture->setMinimumPressDuration(0.2);
    m_longPressGesture->addTarget([this](ui::GestureRecognizer&) { longPressGestureUpdated(); });
    for (const std::shared_ptr<ui::GestureRecognizer>& recognizer :
        std::initializer_list<std::shared_ptr<ui::GestureRecognizer>> {
            m_tapGesture, m_pinchGesture, m_rotationGesture, m_panGesture, m_sortingPanGesture, m_longPressGesture }) {
        // Being the delegate routes all six through gestureRecognizerShouldBegin, which holds the
        // rules on when each may start.
        recognizer->setDelegate(this);
        addGestureRecognizer(recognizer);
    }
    panGestureRecognizer().setMaximumNumberOfTouches(1);
    // Scrolling waits for the sorting pan to give up. That pan refuses to begin unless a cell is
    // lifted, so a plain drag scrolls, while with a lifted cell the finger moves the cell and not
    // the content.
    panGestureRecognizerRef()->requireGestureRecognizerToFail(m_sortingPanGesture);

    // The geometry methods use the strategy without testing for null. Installing one here,
    // together with setLayoutStrategy ignoring null, keeps that valid for the grid's whole life.
    setLayoutStrategy(GVGridViewLayoutStrategyFactory::strategyFromType(2));
    setClipsToBounds(false);
    observeNotifications();
}

GVGridView::~GVGridView()
{
    // Both notification handlers capture the bare address of the grid, so they have to be
    // unregistered before it goes.
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.removeObserver(m_memoryWarningObserver);
    center.removeObserver(m_orientationObserver);
    if (m_autoScrollTimer) m_autoScrollTimer->invalidate();
}

void GVGridView::observeNotifications()
{
    auto& center = fnd::NotificationCenter::defaultCenter();
    m_memoryWarningObserver
        = center.addObserver(ui::UIApplicationDidReceiveMemoryWarningNotification, [this](const fnd::Notification&) {
              // The order matters: cells out of view are first moved into the reuse queue, then
              // the queue is emptied, which releases them along with those already waiting.
              // Clearing first would keep them.
              cleanupUnseenItems();
              m_reusableCells.clear();
          });
    // Only a mark is left here, because the notice comes before the turn and the bounds are still
    // the old ones. The next layoutSubviews sees the mark and does the resizing.
    m_orientationObserver = center.addObserver(ui::UIApplicationWillChangeStatusBarOrientationNotification,
        [this](const fnd::Notification&) { m_rotationActive = true; });
}

std::weak_ptr<GVGridView> GVGridView::weakSelf()
{
    // Throws when no shared_ptr owns the grid, which includes the time its constructor runs.
    // Whatever calls this, such as making a cell, must therefore wait until construction is over.
    return std::static_pointer_cast<GVGridView>(shared_from_this());
}

// ---- Settings ----

void GVGridView::setDataSource(GVGridViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    // With a null source this empties the grid: the cells present are queued, and both the count
    // and the item size become zero.
    reloadData();
}

void GVGridView::setLayoutStrategy(std::unique_ptr<GVGridViewLayoutStrategy> strategy)
{
    if (!strategy) return;
    m_layoutStrategy = std::move(strategy);
    setPagingEnabled(m_layoutStrategy->requiresEnablingPaging());
    // The new strategy knows neither item size nor count yet; it receives them in
    // recomputeSizeAnimated during the layout pass requested here.
    setNeedsLayout();
}

ui::View& GVGridView::mainSuperView()
{
    // Held weakly, so when the chosen view has been destroyed the grid itself takes over again.
    if (auto view = m_mainSuperView.lock()) return *view;
    return *this;
}

void GVGridView::setMainSuperView(ui::View* view)
{
    // A view not owned by a shared_ptr yields an empty weak pointer here, which has the same
    // effect as passing null.
    m_mainSuperView = view ? view->weak_from_this() : std::weak_ptr<ui::View>();
}

void GVGridView::setItemSpacing(int spacing)
{
    m_itemSpacing = spacing;
    // The value is only stored. It reaches the strategy with the next layout pass, as do the
    // centring and the edge insets set below.
    setNeedsLayout();
}

void GVGridView::setCenterGrid(bool centre)
{
    m_centerGrid = centre;
    setNeedsLayout();
}

void GVGridView::setMinEdgeInsets(const GridInsets& insets)
{
    m_minEdgeInsets = insets;
    setNeedsLayout();
}

double GVGridView::minimumPressDuration() const
{
    return m_longPressGesture->minimumPressDuration();
}

void GVGridView::setMinimumPressDuration(double seconds)
{
    m_longPressGesture->setMinimumPressDuration(seconds);
}

// ---- Geometry ----

gfx::Rect GVGridView::slotOf(int position) const
{
    // Valid only for the size and count last handed to the strategy, so recomputeSizeAnimated has
    // to run before slots are asked for after either has changed. The result is in content
    // coordinates.
    const GridPoint origin = m_layoutStrategy->originForItemAtPosition(position);
    return gfx::Rect(origin.x, origin.y, m_itemSize.width, m_itemSize.height);
}

int GVGridView::positionAt(gfx::Point point) const
{
    // Callers treat −1 as a point that hits no item.
    return m_layoutStrategy->itemPositionFromLocation({ float(point.x), float(point.y) });
}

gfx::Rect GVGridView::rectForPoint(gfx::Point point, bool) const
{
    // The unnamed second argument has no influence; the scroll view's paging state alone picks the
    // branch.
    if (!isPagingEnabled()) return gfx::Rect(point.x, point.y, m_itemSize.width, m_itemSize.height);
    const ui::EdgeInsets inset = contentInset();
    // The insets do not count as part of a page. With a page 320 wide, x = 330 gives ceil(1.03) =
    // 2 and so 640, while x = 320 is already a boundary and stays 320.
    const double pageWidth = bounds().width() - inset.left - inset.right;
    const double pageHeight = bounds().height() - inset.top - inset.bottom;
    // A page of no size has no boundary after the point.
    const double x = pageWidth > 0 ? std::ceil(point.x / pageWidth) * pageWidth : 0;
    const double y = pageHeight > 0 ? std::ceil(point.y / pageHeight) * pageHeight : 0;
    return gfx::Rect(x, y, pageWidth, pageHeight);
}

void GVGridView::recomputeSizeAnimated(bool animated)
{
    const gfx::Rect b = bounds();
    m_layoutStrategy->setupItemSize(m_itemSize, m_itemSpacing, m_minEdgeInsets, m_centerGrid);
    m_layoutStrategy->rebaseWithItemCount(m_numberTotalItems, { 0, 0, float(b.width()), float(b.height()) });
    const GridSize size = m_layoutStrategy->contentSize();
    const ui::EdgeInsets inset = contentInset();
    m_minPossibleContentOffset = { 0, 0 };
    // Negative when the content is smaller than the view: 300 high in bounds of 480 without insets
    // gives −180. Code that clamps to these limits must therefore apply the minimum after the
    // maximum.
    m_maxPossibleContentOffset = { size.width - b.width() + inset.right, size.height - b.height() + inset.bottom };
    const gfx::Size content(size.width, size.height);
    // The content size is no animated property here: it is set at once either way.
    (void)animated;
    // The strategy and the offset limits are up to date by now even when the size is unchanged;
    // only the scroll view's size and the observer's call are skipped, so the observer hears of
    // real changes alone.
    if (content == contentSize()) return;
    setContentSize(content);
    if (m_contentSizeObserver) m_contentSizeObserver();
}

void GVGridView::relayoutItemsAnimated(bool animated)
{
    auto relayout = [this] {
        for (const auto& cell : itemSubviews()) {
            // The frames of a dragged and of a transformed cell belong to their gestures; moving
            // them into their slots here would pull them from under the fingers.
            if (cell == m_sortMovingItem || cell == m_transformingItem) continue;
            const int position = positionForItemSubview(*cell);
            // A cell in flight keeps its place while it fades.
            if (position < 0) continue;
            const gfx::Rect slot = slotOf(position);
            // Cells already in place are left alone, so a layout pass that changes nothing gives
            // them no new frame.
            if (!(cell->frame() == slot)) cell->setFrame(slot);
        }
    };
    if (animated)
        ui::ViewAnimation::animate(kItemAnimationDuration, 0, kOptions, relayout);
    else
        relayout();
}

void GVGridView::layoutSubviewsWithAnimation(int flags)
{
    // Sizes come first, since slots depend on them. Existing cells are then moved, and new ones
    // are loaded last and appear directly in their slots. Of the flags only kFade has an effect
    // here.
    recomputeSizeAnimated(true);
    relayoutItemsAnimated(flags & kFade);
    loadRequiredItems();
}

void GVGridView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    if (!m_rotationActive) {
        layoutSubviewsWithAnimation(0);
        return;
    }
    // Cleared before the work, so one turn leads to one resizing pass and later passes take the
    // short route above.
    m_rotationActive = false;
    const gfx::Size asked
        = m_dataSource ? m_dataSource->sizeForItemsInInterfaceOrientation(*this, statusBarOrientation()) : gfx::Size();
    const GridSize size { float(asked.width), float(asked.height) };
    if (!(size == m_itemSize)) {
        m_itemSize = size;
        for (const auto& cell : itemSubviews()) {
            if (cell == m_transformingItem) continue;
            // The bounds change only the size. The cell's place is corrected afterwards, when
            // relayoutItemsAnimated compares its frame with its slot.
            cell->setBounds(gfx::Rect(0, 0, size.width, size.height));
            if (cell->contentView()) cell->contentView()->setFrame(cell->bounds());
        }
    }
    auto fade = ui::LayerAnimation::fadeTransition();
    fade.setDuration(kRotationFadeDuration);
    fade.setTiming(ui::AnimationCurve::EaseInOut);
    layer().addAnimation(fade, "rotationAnimation");
    // The cells jump to their new places without actions of their own, and the fade added to the
    // grid's layer covers the jump. Animating both would show cells sliding about beneath the
    // fade.
    applyWithoutAnimation([this] { layoutSubviewsWithAnimation(0); });
    // After a turn the old offset can lie between two pages of the new width, so it moves to the
    // boundary at or after it.
    if (isPagingEnabled()) setContentOffset(rectForPoint(contentOffset(), true).origin, true);
}

// ---- Cells ----

std::vector<std::shared_ptr<GVGridViewCell>> GVGridView::itemSubviews()
{
    // Callers get a copy that shares ownership. They can therefore add or remove subviews while
    // looping over it, and a cell taken out of the grid in the loop stays alive until the loop
    // ends.
    if (m_itemsSubviewsCacheIsValid) return m_itemSubviewsCache;
    std::lock_guard lock(m_cacheLock);
    std::vector<std::shared_ptr<GVGridViewCell>> cells;
    cells.reserve(size_t(std::max(0, m_numberTotalItems)));
    for (const auto& subview : subviews())
        if (auto cell = std::dynamic_pointer_cast<GVGridViewCell>(subview)) cells.push_back(std::move(cell));
    m_itemSubviewsCache = cells;
    m_itemsSubviewsCacheIsValid = true;
    return cells;
}

void GVGridView::setSubviewsCacheAsInvalid()
{
    // Needed after a cell is added or removed, or itemSubviews keeps returning the old list. The
    // list holds pointers, so a changed tag shows through it even without this call.
    m_itemsSubviewsCacheIsValid = false;
}

int GVGridView::positionForItemSubview(const GVGridViewCell& cell) const
{
    // Tag 50 gives position 0 and tag 57 gives 7; the in-flight tag 49 and the dragged cell's tag
    // 0 both give −1.
    return cell.tag() < kTagOffset ? -1 : cell.tag() - kTagOffset;
}

std::shared_ptr<GVGridViewCell> GVGridView::placedCell(int position, const GVGridViewCell* except)
{
    // Without this test position −1 would look for tag 49 and return a cell that is on its way
    // out.
    if (position < 0) return nullptr;
    for (const auto& cell : itemSubviews())
        if (cell.get() != except && cell->tag() == position + kTagOffset) return cell;
    return nullptr;
}

GVGridViewCell* GVGridView::cellForItemAtIndex(int index)
{
    // The pointer is borrowed, not owned. A valid index still gives null when its position is
    // outside the loaded range.
    return placedCell(index).get();
}

bool GVGridView::canDelete(int position)
{
    // Without a data source, every position counts as deletable.
    return !m_dataSource || m_dataSource->canDeleteItemAtIndex(*this, position);
}

std::shared_ptr<GVGridViewCell> GVGridView::newItemSubViewForPosition(int position)
{
    // Prepares a cell but does not add it: the caller puts it into the grid and invalidates the
    // cache. Null comes back without a data source or when the source supplies no cell.
    if (!m_dataSource) return nullptr;
    std::shared_ptr<GVGridViewCell> cell = m_dataSource->cellForItemAtIndex(*this, position);
    if (!cell) return nullptr;
    // A recycled cell still has the frame of its last position. Placing it without actions keeps
    // it from flying across the grid when this runs inside an animation.
    applyWithoutAnimation([&] {
        cell->setFrame(slotOf(position));
        if (cell->contentView()) cell->contentView()->setFrame(cell->bounds());
    });
    cell->setTag(position + kTagOffset);
    // Set either way, because a recycled cell may come back with the edit state of an earlier use.
    cell->setEditing(m_editing && canDelete(position), false);
    // The grid owns the cell and the cell owns this block, so a strong pointer would keep both
    // alive for good.
    std::weak_ptr<GVGridView> weak = weakSelf();
    cell->setDeleteBlock([weak](GVGridViewCell& pressed) {
        auto grid = weak.lock();
        if (!grid) return;
        // The position is read at the moment of the press, not captured, since insertions and
        // removals renumber cells that are already placed.
        const int at = grid->positionForItemSubview(pressed);
        if (at == -1) return;
        if (!grid->canDelete(at)) return;
        // The press is only reported. The item stays until the delegate has it removed, for
        // instance through removeObjectAtIndex.
        if (grid->m_actionDelegate && grid->m_actionDelegate->implementsProcessDeleteAction())
            grid->m_actionDelegate->processDeleteActionForItemAtIndex(*grid, at);
    });
    return cell;
}

void GVGridView::queueReusableCell(const std::shared_ptr<GVGridViewCell>& cell)
{
    if (!cell) return;
    cell->prepareForReuse();
    // Removal fades a cell to alpha 0, and without this reset it would be invisible in its next
    // use.
    cell->setAlpha(1);
    cell->setBackgroundColor(std::nullopt);
    // A cell queued twice could be handed out for two positions at once, so a second entry is
    // refused.
    if (std::find(m_reusableCells.begin(), m_reusableCells.end(), cell) == m_reusableCells.end())
        m_reusableCells.push_back(cell);
}

std::shared_ptr<GVGridViewCell> GVGridView::dequeueReusableCell()
{
    if (m_reusableCells.empty()) return nullptr;
    // Takes the cell queued last, whatever its identifier. The variant with an identifier searches
    // from the front and so returns the matching cell that has waited longest.
    std::shared_ptr<GVGridViewCell> cell = std::move(m_reusableCells.back());
    m_reusableCells.pop_back();
    return cell;
}

std::shared_ptr<GVGridViewCell> GVGridView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto it = std::find_if(m_reusableCells.begin(), m_reusableCells.end(),
        [&](const auto& cell) { return cell->reuseIdentifier() == identifier; });
    if (it == m_reusableCells.end()) return nullptr;
    std::shared_ptr<GVGridViewCell> cell = std::move(*it);
    m_reusableCells.erase(it);
    return cell;
}

void GVGridView::applyWithoutAnimation(const std::function<void()>& block)
{
    ui::LayerTransaction::performWithoutActions(block);
}

// ---- Loading ----

void GVGridView::cleanupOutside(GridRange range)
{
    // One past the last position kept: location 6 with length 6 keeps 6 to 11 and makes end 12.
    // The same value goes into m_lastPositionLoaded, which is therefore exclusive as well.
    const int end = range.location + range.length;
    for (const auto& cell : itemSubviews()) {
        // Both are held by a gesture, so they stay even when their positions scroll out of range.
        if (cell == m_sortMovingItem || cell == m_transformingItem) continue;
        const int p = positionForItemSubview(*cell);
        if (p < 0) continue;
        // Those of the loaded positions outside the range, and any placed beyond them (moved on by an insertion).
        if (p < range.location || p >= end) {
            queueReusableCell(cell);
            cell->removeFromSuperview();
        }
    }
    m_firstPositionLoaded = range.location;
    m_lastPositionLoaded = end;
    setSubviewsCacheAsInvalid();
}

void GVGridView::cleanupUnseenItems()
{
    const gfx::Point offset = contentOffset();
    cleanupOutside(m_layoutStrategy->rangeOfPositionsInBoundsFromOffset({ float(offset.x), float(offset.y) }));
}

void GVGridView::loadRequiredItems()
{
    const gfx::Point offset = contentOffset();
    const GridRange range = m_layoutStrategy->rangeOfPositionsInBoundsFromOffset({ float(offset.x), float(offset.y) });
    const int first = m_firstPositionLoaded.load(), last = m_lastPositionLoaded.load();
    m_firstPositionLoaded = first == -1 ? range.location : std::min(first, range.location);
    m_lastPositionLoaded = last == -1 ? range.location + range.length : std::max(last, range.location + range.length);
    setSubviewsCacheAsInvalid();
    cleanupOutside(range);
    // Every position of the range without a cell gets one: also one inside the earlier range whose cell an
    // insertion or a removal took away.
    const int end = std::min(range.location + range.length, m_numberTotalItems);
    // Also guards the vector below: a negative difference cast to size_t would ask for an enormous
    // size.
    if (range.location >= end) return;
    // One mark per position, counted from the start of the range. For a range of 6 to 11 and 10
    // items, end is 10; if cells stand at 6 and 8, the loop below requests 7 and 9.
    std::vector<bool> placed(size_t(end - range.location), false);
    for (const auto& cell : itemSubviews()) {
        const int p = positionForItemSubview(*cell);
        if (p >= range.location && p < end) placed[size_t(p - range.location)] = true;
    }
    // The dragged cell stands for its position wherever it floats.
    if (m_sortMovingItem && m_sortFuturePosition >= range.location && m_sortFuturePosition < end)
        placed[size_t(m_sortFuturePosition - range.location)] = true;
    bool added = false;
    for (int p = range.location; p < end; ++p) {
        if (placed[size_t(p - range.location)]) continue;
        if (auto cell = newItemSubViewForPosition(p)) {
            addSubview(cell);
            added = true;
        }
    }
    if (added) setSubviewsCacheAsInvalid();
}

void GVGridView::reloadData()
{
    // Kept so that the reader's place survives the reload, as far as the new content reaches.
    gfx::Point offset = contentOffset();
    for (const auto& cell : itemSubviews()) {
        // A cell under the finger outlives the reload, as its drag is still going on.
        if (cell == m_sortMovingItem) continue;
        queueReusableCell(cell);
        cell->removeFromSuperview();
    }
    m_firstPositionLoaded = -1;
    m_lastPositionLoaded = -1;
    setSubviewsCacheAsInvalid();
    // A negative answer from the source counts as no items.
    m_numberTotalItems = m_dataSource ? std::max(0, m_dataSource->numberOfItemsInGVGridView(*this)) : 0;
    const gfx::Size size
        = m_dataSource ? m_dataSource->sizeForItemsInInterfaceOrientation(*this, statusBarOrientation()) : gfx::Size();
    m_itemSize = { float(size.width), float(size.height) };
    recomputeSizeAnimated(false);
    // The minimum last: with no content the offset is (0, 0).
    offset.x = std::max(std::min(offset.x, m_maxPossibleContentOffset.x), m_minPossibleContentOffset.x);
    offset.y = std::max(std::min(offset.y, m_maxPossibleContentOffset.y), m_minPossibleContentOffset.y);
    // Has to come before the loading, which derives its range from the offset.
    setContentOffset(offset);
    loadRequiredItems();
    setSubviewsCacheAsInvalid();
    setNeedsLayout();
}

// ---- Item operations ----

void GVGridView::reloadObjectAtIndex(int index, int flags)
{
    if (index < 0 || index >= m_numberTotalItems) return;
    // Looked up before the replacement is added, because for a moment both carry the same tag and
    // the search could return either.
    std::shared_ptr<GVGridViewCell> old = placedCell(index);
    std::shared_ptr<GVGridViewCell> cell = newItemSubViewForPosition(index);
    if (cell) {
        cell->setFrame(slotOf(index));
        cell->setAlpha(0);
        addSubview(cell);
    }
    // From here on, taps, deletions and layout find only the new cell at this position, while the
    // old one fades out where it stands.
    if (old) old->setTag(kTagInFlight);
    setSubviewsCacheAsInvalid();
    std::weak_ptr<GVGridView> weak = weakSelf();
    std::weak_ptr<GVGridViewCell> weakOld = old;
    // Without kFade the duration is 0 and the swap shows at once. The first block borrows local
    // variables and so relies on running before animate returns; the completion comes later and
    // holds weak copies.
    ui::ViewAnimation::animate(
        flags & kFade ? kItemAnimationDuration : 0, 0, kOptions,
        [&] {
            if (flags & kScrollToItem) scrollToObjectAtIndex(index, GVGridViewScrollPosition::None, false);
            if (old) old->setAlpha(0);
            if (cell) cell->setAlpha(1);
        },
        [weak, weakOld](bool) {
            // Replaced: dropped, not queued. A reload meanwhile may have queued it and placed it again for
            // another item: that cell stays.
            auto grid = weak.lock();
            auto gone = weakOld.lock();
            if (gone && gone->tag() == kTagInFlight && (!grid || gone->superview() == grid.get()))
                gone->removeFromSuperview();
            if (grid) grid->setSubviewsCacheAsInvalid();
        });
}

void GVGridView::insertObjectAtIndex(int index, int flags)
{
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > m_numberTotalItems) return;
    // The last position is exclusive, so an index equal to it is the place directly after the
    // loaded cells and still counts as near enough to get a cell.
    const int first = m_firstPositionLoaded.load(), last = m_lastPositionLoaded.load();
    // Every placed cell at the index or after it moves one on, also when the index lies before the loaded
    // range; a new cell is made only inside it.
    if (last != -1 && index <= last) {
        for (const auto& cell : itemSubviews()) {
            if (cell == m_sortMovingItem || cell == m_transformingItem) continue;
            const int p = positionForItemSubview(*cell);
            // Inserting at 3 turns tag 53 into 54 and leaves 52 as it is, which frees tag 53 for
            // the new cell.
            if (p >= index) cell->setTag(cell->tag() + 1);
        }
        if (first <= index) {
            // The source is asked for the new item right here, so it must already contain it when
            // this method is called.
            if (auto cell = newItemSubViewForPosition(index)) {
                if (flags & kFade) {
                    cell->setAlpha(0);
                    ui::ViewAnimation::beginAnimations();
                    // The new cell waits as long as its neighbours take to move aside, then fades
                    // in over the same length of time.
                    ui::ViewAnimation::setAnimationDelay(kItemAnimationDuration);
                    ui::ViewAnimation::setAnimationDuration(kItemAnimationDuration);
                    cell->setAlpha(1);
                    ui::ViewAnimation::commitAnimations();
                }
                addSubview(cell);
            }
        }
        setSubviewsCacheAsInvalid();
    }
    // Counted before the sizes are computed, so that the strategy makes room for the added item.
    ++m_numberTotalItems;
    recomputeSizeAnimated(true);
    if (flags & kScrollToItem) {
        std::weak_ptr<GVGridView> weak = weakSelf();
        // The scroll goes first and the layout follows in its completion, so cells are loaded for
        // the offset reached and not for the one left behind.
        ui::ViewAnimation::animate(
            kItemAnimationDuration, 0, kOptions,
            [&] { scrollToObjectAtIndex(index, GVGridViewScrollPosition::None, false); },
            [weak, flags](bool) {
                if (auto grid = weak.lock()) grid->layoutSubviewsWithAnimation(flags);
            });
    } else {
        layoutSubviewsWithAnimation(flags);
    }
    setSubviewsCacheAsInvalid();
}

void GVGridView::removeObjectAtIndex(int index, int flags)
{
    if (index < 0 || index >= m_numberTotalItems) return;
    // Found before any tag moves down; afterwards the next item's cell would carry this index too.
    std::shared_ptr<GVGridViewCell> cell = placedCell(index);
    for (const auto& other : itemSubviews()) {
        if (other == cell || other == m_sortMovingItem || other == m_transformingItem) continue;
        const int p = positionForItemSubview(*other);
        // Removing 4 turns tag 55 into 54. The removed cell then gets the in-flight tag, so no two
        // cells claim position 4.
        if (p > index && p < m_numberTotalItems) other->setTag(other->tag() - 1);
    }
    if (cell) cell->setTag(kTagInFlight);
    --m_numberTotalItems;
    setSubviewsCacheAsInvalid();
    std::weak_ptr<GVGridView> weak = weakSelf();
    ui::ViewAnimation::animate(
        flags & kFade ? kItemAnimationDuration : 0, 0, kOptions,
        [&] {
            if (cell) {
                if (cell->contentView()) cell->contentView()->setAlpha(0.3);
                cell->setAlpha(0);
            }
            if (flags & kScrollToItem) scrollToObjectAtIndex(index, GVGridViewScrollPosition::None, false);
            recomputeSizeAnimated(true);
        },
        [weak, cell, flags](bool) {
            // The fade dims the content view as well, and queueReusableCell resets only the cell's
            // own alpha, so this has to be undone here.
            if (cell && cell->contentView()) cell->contentView()->setAlpha(1);
            auto grid = weak.lock();
            if (!grid) return;
            // A reload during the fade may already have queued the cell and taken it out of the
            // grid; then there is nothing left to do for it.
            if (cell && cell->superview() == grid.get()) {
                grid->queueReusableCell(cell);
                cell->removeFromSuperview();
            }
            grid->m_firstPositionLoaded = -1;
            grid->m_lastPositionLoaded = -1;
            grid->setSubviewsCacheAsInvalid();
            grid->loadRequiredItems();
            // The neighbours close the gap only now, after the removed cell has faded out.
            grid->relayoutItemsAnimated(flags & kFade);
            grid->setSubviewsCacheAsInvalid();
        });
}

void GVGridView::swapObjectAtIndex(int index1, int index2, int flags)
{
    if (index1 < 0 || index1 >= m_numberTotalItems || index2 < 0 || index2 >= m_numberTotalItems) return;
    // Both are fetched before either is retagged; otherwise the search for index2 could return the
    // first cell under its new tag. A position that is not loaded gives null, and the other cell
    // still moves.
    std::shared_ptr<GVGridViewCell> a = placedCell(index1), b = placedCell(index2);
    if (a) {
        a->setTag(index2 + kTagOffset);
        a->setFrame(slotOf(index2));
    }
    // Equal indexes give the same cell twice, and one move is enough.
    if (b && b != a) {
        b->setTag(index1 + kTagOffset);
        b->setFrame(slotOf(index1));
    }
    setSubviewsCacheAsInvalid();
    std::weak_ptr<GVGridView> weak = weakSelf();
    ui::ViewAnimation::animate(
        kItemAnimationDuration, 0, kOptions,
        [&] {
            if (!(flags & kScrollToItem)) return;
            const gfx::Rect shown(contentOffset(), contentSize());
            if (b && !b->frame().intersects(shown))
                scrollToObjectAtIndex(index1, GVGridViewScrollPosition::None, false);
            else if (a && !a->frame().intersects(shown))
                scrollToObjectAtIndex(index2, GVGridViewScrollPosition::None, false);
        },
        [weak](bool) {
            // The swap may have carried a cell out of the loaded range or left a visible position
            // bare. The layout pass queues the one and fills the other.
            if (auto grid = weak.lock()) grid->setNeedsLayout();
        });
}

void GVGridView::scrollToObjectAtIndex(int index, GVGridViewScrollPosition position, bool animated)
{
    index = std::clamp(index, 0, std::max(0, m_numberTotalItems));
    const GridPoint origin = m_layoutStrategy->originForItemAtPosition(index);
    gfx::Rect target;
    if (isPagingEnabled()) {
        // The page that holds the item: the boundary at or after its origin would be the next page.
        const gfx::Rect page = rectForPoint({ 0, 0 }, true);
        // With pages 320 wide, an origin at 650 gives floor(2.03) = 2 and so the page starting at
        // 640.
        const double x = page.width() > 0 ? std::floor(origin.x / page.width()) * page.width() : 0;
        const double y = page.height() > 0 ? std::floor(origin.y / page.height()) * page.height() : 0;
        target = gfx::Rect(x, y, page.width(), page.height());
    } else {
        target = rectForPoint({ origin.x, origin.y }, false);
        const double spare = target.height() - m_itemSize.height;
        double top = origin.y;
        switch (position) {
        case GVGridViewScrollPosition::Middle:
            top = origin.y - std::ceil(spare / 2);
            if (!(top > 0)) top = 0;
            break;
        case GVGridViewScrollPosition::Bottom:
            top = std::floor(origin.y - spare);
            if (!(top > 0)) top = 0;
            break;
        default:
            break;
        }
        target = gfx::Rect(target.x(), top, target.width(), target.height());
    }
    // The scroll call itself is unanimated, because the surrounding block supplies the timing; a
    // duration of 0 makes the jump immediate.
    ui::ViewAnimation::animate(
        animated ? kItemAnimationDuration : 0, 0, kOptions, [&] { scrollRectToVisible(target, false); });
}

// ---- Edit mode and taps ----

void GVGridView::setEditing(bool editing, bool animated)
{
    if (!m_actionDelegate || !m_actionDelegate->implementsProcessDeleteAction()) return;
    if (m_transformingItem || editing == m_editing) return;
    for (const auto& cell : itemSubviews()) {
        const int p = positionForItemSubview(*cell);
        // Cells in flight and a dragged one have no position to ask the source about, so their
        // edit state is left alone.
        if (p < 0) continue;
        cell->setEditing(editing && canDelete(p), animated);
    }
    // Cells loaded later take their edit state from this field in newItemSubViewForPosition, which
    // is why only those present need the loop.
    m_editing = editing;
}

void GVGridView::setEditing(bool editing)
{
    setEditing(editing, false);
    if (m_actionDelegate) m_actionDelegate->changedEdit(*this, editing);
}

void GVGridView::tapGestureUpdated()
{
    if (m_tapGesture->state() != ui::GestureRecognizerState::Recognized) return;
    const int position = positionAt(m_tapGesture->locationInView(this));
    if (position == -1) {
        // The delegate hears of the tap before edit mode ends, so isEditing() still gives the old
        // state inside that call.
        if (m_actionDelegate) m_actionDelegate->didTapOnEmptySpace(*this);
        if (m_disableEditOnEmptySpaceTap) setEditing(false);
        return;
    }
    if (m_editing) return;
    // The item may have no cell at the moment; the delegate is told of the tap regardless.
    if (GVGridViewCell* cell = cellForItemAtIndex(position)) cell->setHighlighted(false);
    if (m_actionDelegate) m_actionDelegate->didTapOnItemAtIndex(*this, position);
}

bool GVGridView::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer)
{
    const bool scrolling = isDragging() || isDecelerating();
    if (&recognizer == m_tapGesture.get()) {
        // In edit mode with this setting, a tap starts only on empty space, where it serves to end
        // editing; items do not react to it.
        if (m_editing && m_disableEditOnEmptySpaceTap) return positionAt(recognizer.locationInView(this)) == -1;
        // Otherwise a tap needs a grid at rest, outside edit mode, and no long press already
        // recognized, so that one touch does not count as both.
        return !scrolling && !m_editing && !GVGridViewAdditions::hasRecognizedValidGesture(*m_longPressGesture);
    }
    // A long press is of use only if it can lift a cell for sorting or switch on edit mode, so
    // without either it never starts.
    if (&recognizer == m_longPressGesture.get())
        return (m_sortingDelegate || m_enableEditOnLongPress) && !scrolling && !m_editing;
    // Sorting needs a lifted cell and a long press still in effect. Refusing here is also what
    // releases the scroll pan, which waits for this recognizer to fail.
    if (&recognizer == m_sortingPanGesture.get())
        return m_sortMovingItem && GVGridViewAdditions::hasRecognizedValidGesture(*m_longPressGesture);
    if (&recognizer == m_pinchGesture.get() || &recognizer == m_rotationGesture.get()
        || &recognizer == m_panGesture.get()) {
        if (!m_transformDelegate || recognizer.numberOfTouches() != 2 || m_editing) return false;
        // Once one of the three has lifted the cell, the others join without a hit test, since the
        // cell may no longer lie over its slot.
        if (m_transformingItem) return true;
        // Both fingers must be on the same item. The test against −1 is needed because two fingers
        // on empty space would compare as equal too.
        const int first = positionAt(recognizer.locationOfTouch(0, this));
        return first != -1 && first == positionAt(recognizer.locationOfTouch(1, this));
    }
    return true;
}

} // namespace lumentra::library
