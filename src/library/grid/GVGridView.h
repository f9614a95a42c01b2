#pragma once
// The scrolling grid: a scroll view that shows same-sized cells for the items of a data source, placed by a
// layout strategy (paged left to right unless set), keeping only the cells of the positions the strategy
// names for the present offset and recycling the others through a reuse queue. It inserts, removes, reloads and
// swaps single items with animation, shows delete buttons and shakes in edit mode, reports taps, and lets a
// long-pressed cell be dragged to a new place (sorting) while it scrolls by itself near its edges.
//
// Every placed cell carries its position in its tag as position + 50; a cell in flight (being replaced or
// removed) has tag 49, a dragged one tag 0. Item animation flags: kFade (1) fades, kScrollToItem (128) brings
// the item into view. The grid is its recognizers' delegate: all of them may recognize together. Main thread
// only; the grid must be owned by a shared_ptr (its delayed work holds it weakly and stops when it goes).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "library/grid/GridGeometry.h"
#include "ui/gestures/GestureRecognizerDelegate.h"
#include "ui/controls/ScrollView.h"

namespace lumentra::fnd {
class Timer;
}

namespace lumentra::ui {
class LongPressGestureRecognizer;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class RotationGestureRecognizer;
class TapGestureRecognizer;
} // namespace lumentra::ui

namespace lumentra::library {

class GVGridViewActionDelegate;
class GVGridViewCell;
class GVGridViewDataSource;
class GVGridViewLayoutStrategy;
class GVGridViewSortingDelegate;
class GVGridViewTransformationDelegate;

enum class GVGridViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };

class GVGridView : public ui::ScrollView, public ui::GestureRecognizerDelegate {
public:
    static constexpr int kFade = 1;
    static constexpr int kScrollToItem = 128;
    static constexpr int kTagOffset = 50;
    static constexpr int kTagInFlight = 49;

    explicit GVGridView(const gfx::Rect& frame = gfx::Rect());
    ~GVGridView() override;

    // Not owned. Setting the data source reloads at once.
    GVGridViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(GVGridViewDataSource* dataSource);
    GVGridViewActionDelegate* actionDelegate() const { return m_actionDelegate; }
    void setActionDelegate(GVGridViewActionDelegate* delegate) { m_actionDelegate = delegate; }
    GVGridViewSortingDelegate* sortingDelegate() const { return m_sortingDelegate; }
    void setSortingDelegate(GVGridViewSortingDelegate* delegate) { m_sortingDelegate = delegate; }
    GVGridViewTransformationDelegate* transformDelegate() const { return m_transformDelegate; }
    void setTransformDelegate(GVGridViewTransformationDelegate* delegate) { m_transformDelegate = delegate; }

    // Held by the grid. Setting one sets paging to what the strategy asks and asks for layout; null is ignored.
    GVGridViewLayoutStrategy& layoutStrategy() const { return *m_layoutStrategy; }
    void setLayoutStrategy(std::unique_ptr<GVGridViewLayoutStrategy> strategy);

    bool isEditing() const { return m_editing; }
    // As setEditing(editing, false), then changedEdit to the action delegate with the value asked for.
    void setEditing(bool editing);
    // Nothing without a delegate that takes deletions, while a cell is transformed, or when unchanged; else
    // every placed cell shows its delete button (when deletable) and shakes, or stops.
    void setEditing(bool editing, bool animated);

    // The view that holds a cell while it is dragged (not owned); the grid itself unless set (null: the grid).
    ui::View& mainSuperView();
    void setMainSuperView(ui::View* view);

    // 0 push, 1 swap (the default).
    int style() const { return m_style; }
    void setStyle(int style) { m_style = style; }
    int itemSpacing() const { return m_itemSpacing; }
    void setItemSpacing(int spacing);
    bool centerGrid() const { return m_centerGrid; }
    void setCenterGrid(bool centre);
    GridInsets minEdgeInsets() const { return m_minEdgeInsets; }
    void setMinEdgeInsets(const GridInsets& insets);
    // Of the long press that lifts a cell; 0.2 s unless set.
    double minimumPressDuration() const;
    void setMinimumPressDuration(double seconds);
    bool showFullSizeViewWithAlphaWhenTransforming() const { return m_showFullSizeViewWithAlpha; }
    void setShowFullSizeViewWithAlphaWhenTransforming(bool show) { m_showFullSizeViewWithAlpha = show; }
    // A long press on an item enters edit mode instead of lifting it. Off unless set.
    bool enableEditOnLongPress() const { return m_enableEditOnLongPress; }
    void setEnableEditOnLongPress(bool enable) { m_enableEditOnLongPress = enable; }
    // A tap on empty space leaves edit mode. Off unless set.
    bool disableEditOnEmptySpaceTap() const { return m_disableEditOnEmptySpaceTap; }
    void setDisableEditOnEmptySpaceTap(bool disable) { m_disableEditOnEmptySpaceTap = disable; }

    ui::ScrollView& scrollView() { return *this; }
    int numberOfItems() const { return m_numberTotalItems; }
    GridSize itemSize() const { return m_itemSize; }
    // The positions for which cells may exist; −1 when none are loaded.
    int firstPositionLoaded() const { return m_firstPositionLoaded.load(); }
    int lastPositionLoaded() const { return m_lastPositionLoaded.load(); }

    void reloadData();
    // Index outside the items (for an insert: 0 … count): nothing happens.
    void reloadObjectAtIndex(int index, int flags);
    void reloadObjectAtIndex(int index, bool animated) { reloadObjectAtIndex(index, animated ? kScrollToItem : 0); }
    void insertObjectAtIndex(int index, int flags);
    void insertObjectAtIndex(int index, bool animated) { insertObjectAtIndex(index, animated ? kScrollToItem : 0); }
    void removeObjectAtIndex(int index, int flags);
    // Passes no flags, whatever its argument.
    void removeObjectAtIndex(int index, bool /*animated*/) { removeObjectAtIndex(index, 0); }
    void swapObjectAtIndex(int index1, int index2, int flags);
    void swapObjectAtIndex(int index1, int index2, bool animated)
    {
        swapObjectAtIndex(index1, index2, animated ? kScrollToItem : 0);
    }
    void scrollToObjectAtIndex(int index, GVGridViewScrollPosition position, bool animated);

    std::shared_ptr<GVGridViewCell> dequeueReusableCell();
    std::shared_ptr<GVGridViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    size_t reusableCellCount() const { return m_reusableCells.size(); }
    // The placed cell of that position, or null.
    GVGridViewCell* cellForItemAtIndex(int index);

    // Called after each change of the content size (items came or went, the bounds changed), so that a page
    // indicator can follow; changes of the offset go to the scroll view's delegate.
    void setContentSizeObserver(std::function<void()> observer) { m_contentSizeObserver = std::move(observer); }

    // Recomputes the content size (animated), lays the cells out (animated with kFade) and loads the cells
    // the present offset needs.
    void layoutSubviewsWithAnimation(int flags);
    // Every cell among the grid's subviews (placed, in flight, or dragged when the grid holds it).
    std::vector<std::shared_ptr<GVGridViewCell>> itemSubviews();
    bool itemsSubviewsCacheIsValid() const { return m_itemsSubviewsCacheIsValid; }
    // tag − 50, or −1 for a tag below 50.
    int positionForItemSubview(const GVGridViewCell& cell) const;
    // Paging on: the page boundary at or after `point`, a page in size; off: the point with the item size.
    gfx::Rect rectForPoint(gfx::Point point, bool inPagingMode) const;
    // Runs `block` with no view animations recorded; a null block does nothing.
    void applyWithoutAnimation(const std::function<void()>& block);

    // The two-finger transform: the cell lifted above the grid (null at rest), and whether it rests full size.
    bool isInTransformingState() const { return m_transformingItem != nullptr; }
    GVGridViewCell* transformingItem() const { return m_transformingItem.get(); }
    bool isInFullSizeMode() const { return m_inFullSizeMode; }

    // The drag: the lifted cell (null at rest) and the position it stands for (−1 at rest).
    GVGridViewCell* sortMovingItem() const { return m_sortMovingItem.get(); }
    int sortFuturePosition() const { return m_sortFuturePosition; }

    ui::TapGestureRecognizer& tapGesture() { return *m_tapGesture; }
    ui::LongPressGestureRecognizer& longPressGesture() { return *m_longPressGesture; }
    ui::PanGestureRecognizer& sortingPanGesture() { return *m_sortingPanGesture; }
    ui::PinchGestureRecognizer& pinchGesture() { return *m_pinchGesture; }
    ui::RotationGestureRecognizer& rotationGesture() { return *m_rotationGesture; }
    ui::PanGestureRecognizer& panGesture() { return *m_panGesture; }

    void layoutSubviews() override;
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override
    {
        return true;
    }

private:
    // Set-up and layout.
    void recomputeSizeAnimated(bool animated);
    void relayoutItemsAnimated(bool animated);
    void loadRequiredItems();
    void cleanupUnseenItems();
    void cleanupOutside(GridRange range);
    std::shared_ptr<GVGridViewCell> newItemSubViewForPosition(int position);
    void queueReusableCell(const std::shared_ptr<GVGridViewCell>& cell);
    void setSubviewsCacheAsInvalid();
    gfx::Rect slotOf(int position) const;
    bool canDelete(int position);
    int positionAt(gfx::Point point) const;
    std::shared_ptr<GVGridViewCell> placedCell(int position, const GVGridViewCell* except = nullptr);
    std::weak_ptr<GVGridView> weakSelf();
    // Observers of the memory warning and the turn notice.
    void observeNotifications();

    // Gestures.
    void tapGestureUpdated();
    void longPressGestureUpdated();
    void sortingPanGestureUpdated();
    void sortingMoveDidStartAtPoint(gfx::Point point);
    void sortingMoveDidContinueToPoint(gfx::Point point);
    void sortingMoveDidStopAtPoint(gfx::Point point);
    void sortingAutoScrollMovementCheck();
    void pinchGestureUpdated();
    void rotationGestureUpdated();
    void panGestureUpdated();
    // The transform (GVGridViewTransform.cpp): its begin on any of the three recognizers, the finish scheduled
    // 0.1 s after the last of them ends, and the finish itself.
    void transformingGestureDidBeginWithGesture(ui::GestureRecognizer& recognizer);
    void transformingGestureDidEnd();
    void transformingGestureDidFinish();
    // Puts the three transform recognizers on `view`.
    void moveTransformRecognizersTo(ui::View& view);

    GVGridViewDataSource* m_dataSource = nullptr;
    GVGridViewActionDelegate* m_actionDelegate = nullptr;
    GVGridViewSortingDelegate* m_sortingDelegate = nullptr;
    GVGridViewTransformationDelegate* m_transformDelegate = nullptr;
    std::unique_ptr<GVGridViewLayoutStrategy> m_layoutStrategy;
    std::weak_ptr<ui::View> m_mainSuperView;

    std::shared_ptr<ui::TapGestureRecognizer> m_tapGesture;
    std::shared_ptr<ui::PinchGestureRecognizer> m_pinchGesture;
    std::shared_ptr<ui::RotationGestureRecognizer> m_rotationGesture;
    std::shared_ptr<ui::PanGestureRecognizer> m_panGesture;
    std::shared_ptr<ui::PanGestureRecognizer> m_sortingPanGesture;
    std::shared_ptr<ui::LongPressGestureRecognizer> m_longPressGesture;

    int m_numberTotalItems = 0;
    GridSize m_itemSize;
    std::vector<std::shared_ptr<GVGridViewCell>> m_reusableCells;
    std::vector<std::shared_ptr<GVGridViewCell>> m_itemSubviewsCache;
    bool m_itemsSubviewsCacheIsValid = false;
    std::mutex m_cacheLock;
    std::atomic<int> m_firstPositionLoaded { -1 };
    std::atomic<int> m_lastPositionLoaded { -1 };

    bool m_editing = false;
    int m_style = 1;
    std::function<void()> m_contentSizeObserver;
    int m_itemSpacing = 10;
    bool m_centerGrid = true;
    GridInsets m_minEdgeInsets { 5, 5, 5, 5 };
    bool m_showFullSizeViewWithAlpha = true;
    bool m_enableEditOnLongPress = false;
    bool m_disableEditOnEmptySpaceTap = false;

    // Sorting.
    std::shared_ptr<GVGridViewCell> m_sortMovingItem;
    int m_sortFuturePosition = -1;
    bool m_sortDropping = false;
    bool m_autoScrollActive = false;
    std::shared_ptr<fnd::Timer> m_autoScrollTimer;
    gfx::Point m_minPossibleContentOffset;
    gfx::Point m_maxPossibleContentOffset;

    // Transform to full size.
    std::shared_ptr<GVGridViewCell> m_transformingItem;
    double m_lastRotation = 0;
    double m_lastScale = 1;
    bool m_inFullSizeMode = false;
    bool m_inTransformingState = false;
    bool m_rotationActive = false;
    std::shared_ptr<fnd::Timer> m_transformFinishTimer;

    uint64_t m_memoryWarningObserver = 0;
    uint64_t m_orientationObserver = 0;
};

} // namespace lumentra::library
