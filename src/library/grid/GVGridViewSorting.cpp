// The grid's sorting by drag: a long press lifts a cell into the main superview, the sorting pan carries it,
// the items make room (swap or push) as it passes over them, the grid scrolls by itself near its edges, and
// the release drops the cell into its new slot.
#include <algorithm>
#include <utility>

#include "foundation/RunLoop.h"
#include "foundation/Timer.h"
#include "library/grid/GVGridView.h"
#include "library/grid/GVGridViewActionDelegate.h"
#include "library/grid/GVGridViewAdditions.h"
#include "library/grid/GVGridViewCell.h"
#include "library/grid/GVGridViewLayoutStrategy.h"
#include "library/grid/GVGridViewSortingDelegate.h"
#include "ui/gestures/LongPressGestureRecognizer.h"
#include "ui/gestures/PanGestureRecognizer.h"
#include "ui/core/ViewAnimation.h"

namespace lumentra::library {

namespace {
// Single-precision 0.3 widened to double, so very slightly more than 0.3.
const double kItemAnimationDuration = double(0.3f);
// Seconds until the next look at the finger when there was nothing to scroll.
constexpr double kAutoScrollRecheck = 0.5;
constexpr uint32_t kOptions
    = ui::ViewAnimationOptionAllowUserInteraction | ui::ViewAnimationOptionBeginFromCurrentState;
} // namespace

// Lifts a cell when the press begins and drops it when the press ends, is cancelled or fails.
// Where a long press turns editing on, that press does only this: lifting needs a Began seen while
// already editing.
void GVGridView::longPressGestureUpdated()
{
    const gfx::Point point = m_longPressGesture->locationInView(this);
    const ui::GestureRecognizerState state = m_longPressGesture->state();
    if (m_enableEditOnLongPress && !m_editing) {
        if (state == ui::GestureRecognizerState::Began && positionAt(point) != -1) setEditing(true);
        return;
    }
    switch (state) {
    case ui::GestureRecognizerState::Began:
        // The moving item stays set until its drop has settled, so no second cell can be lifted
        // before then.
        if (!m_sortMovingItem && positionAt(point) != -1) sortingMoveDidStartAtPoint(point);
        break;
    case ui::GestureRecognizerState::Ended:
    case ui::GestureRecognizerState::Cancelled:
    case ui::GestureRecognizerState::Failed:
        GVGridViewAdditions::end(*m_sortingPanGesture);
        // A drop already under way is left to finish.
        if (m_sortMovingItem && !m_sortDropping) sortingMoveDidStopAtPoint(point);
        break;
    default:
        break;
    }
}

void GVGridView::sortingPanGestureUpdated()
{
    switch (m_sortingPanGesture->state()) {
    case ui::GestureRecognizerState::Began:
        // The auto-scroll loop reads this flag on each pass, so clearing it when the pan ends is
        // enough to stop the loop.
        m_autoScrollActive = true;
        sortingAutoScrollMovementCheck();
        break;
    case ui::GestureRecognizerState::Changed: {
        if (!m_sortMovingItem || m_sortDropping) break;
        const gfx::Point translation = m_sortingPanGesture->translationInView(this);
        // The translation counts from the start of the pan and replaces the transform, so the
        // frame stays the one set at the lift.
        m_sortMovingItem->setTransform(gfx::AffineTransform::makeTranslation(translation.x, translation.y));
        sortingMoveDidContinueToPoint(m_sortingPanGesture->locationInView(this));
        break;
    }
    case ui::GestureRecognizerState::Ended:
    case ui::GestureRecognizerState::Cancelled:
    case ui::GestureRecognizerState::Failed:
        m_autoScrollActive = false;
        break;
    default:
        break;
    }
}

// Moves the cell from the grid to the main superview, so that scrolling the grid does not carry it
// along. From here m_sortFuturePosition is the gap: the slot the cell would drop into.
void GVGridView::sortingMoveDidStartAtPoint(gfx::Point point)
{
    std::shared_ptr<GVGridViewCell> cell = placedCell(positionAt(point));
    if (!cell) return;
    bringSubviewToFront(cell.get());
    m_sortMovingItem = cell;
    ui::View& holder = mainSuperView();
    // The same place in the holder's coordinates, so the cell does not jump when its superview
    // changes.
    const gfx::Rect frame = convertRectToView(cell->frame(), &holder);
    cell->removeFromSuperview();
    cell->setFrame(frame);
    holder.addSubview(cell);
    // Noted before the tag is cleared; the drop gives the cell a new tag from the gap's position.
    m_sortFuturePosition = positionForItemSubview(*cell);
    cell->setTag(0);
    setSubviewsCacheAsInvalid();
    if (m_sortingDelegate) m_sortingDelegate->didStartMovingCell(*this, *cell);
    // Without a delegate the cell shakes, as with the delegate's default answer.
    if (!m_sortingDelegate
        || m_sortingDelegate->shouldAllowShakingBehaviorWhenMovingCell(*this, *cell, m_sortFuturePosition))
        cell->shake(true);
}

// Moves the gap to the slot under the point and lets the items make room. Over the gap itself,
// between slots or past the last item nothing changes, so repeated calls for one slot do no harm.
void GVGridView::sortingMoveDidContinueToPoint(gfx::Point point)
{
    const int p = positionAt(point);
    if (p == -1 || p == m_sortFuturePosition || p >= m_numberTotalItems) return;
    std::shared_ptr<GVGridViewCell> other = placedCell(p, m_sortMovingItem.get());
    if (!other) {
        m_sortFuturePosition = p;
        return;
    }
    const int from = m_sortFuturePosition;
    if (m_style != 0) {
        // The cell under the finger takes the gap's number and slot: with the gap at 2 and the
        // finger over 5, cell 5 becomes 2 and the gap moves to 5.
        other->setTag(from + kTagOffset);
        const gfx::Rect slot = slotOf(from);
        // The closure holds locals by reference, so it has to run before animate returns.
        ui::ViewAnimation::animate(kItemAnimationDuration, 0, kOptions, [&] { other->setFrame(slot); });
        if (m_sortingDelegate) m_sortingDelegate->exchangeItemAtIndex(*this, from, p);
    } else {
        // Push style closes the old gap by shifting the cells between by one. From 2 to 5, cells
        // 3, 4 and 5 become 2, 3 and 4; from 5 to 2, cells 2, 3 and 4 become 3, 4 and 5. The
        // number of the gap is free, so no two cells end up with the same tag.
        const int target = p + kTagOffset, start = from + kTagOffset;
        for (const auto& cell : itemSubviews()) {
            if (cell == m_sortMovingItem) continue;
            const int tag = cell->tag();
            if (from < p) {
                if (tag == target || (tag >= start && tag < target)) {
                    cell->setTag(tag - 1);
                    sendSubviewToBack(cell.get());
                }
            } else if (tag == target || (tag > target && tag <= start)) {
                cell->setTag(tag + 1);
                sendSubviewToBack(cell.get());
            }
        }
        // Tags change first, then the delegate's data, then the layout, so a relayout that
        // consults either finds the new order.
        setSubviewsCacheAsInvalid();
        if (m_sortingDelegate) m_sortingDelegate->moveItemAtIndex(*this, from, p);
        relayoutItemsAnimated(true);
    }
    m_sortFuturePosition = p;
}

// Puts the cell back into the grid and lets it glide into the gap; the point of release plays no
// part.
void GVGridView::sortingMoveDidStopAtPoint(gfx::Point)
{
    std::shared_ptr<GVGridViewCell> cell = m_sortMovingItem;
    if (!cell || m_sortDropping) return;
    // Stays set until the animation completes, and meanwhile holds off a second drop, further pan
    // movement and auto-scrolling.
    m_sortDropping = true;
    cell->shake(false);
    cell->setTag(m_sortFuturePosition + kTagOffset);
    ui::View& holder = mainSuperView();
    const gfx::Rect frame = holder.convertRectToView(cell->frame(), this);
    cell->removeFromSuperview();
    cell->setFrame(frame);
    addSubview(cell);
    setSubviewsCacheAsInvalid();
    const gfx::Rect slot = slotOf(m_sortFuturePosition);
    std::weak_ptr<GVGridView> weak = weakSelf();
    ui::ViewAnimation::animate(
        kItemAnimationDuration, 0, ui::ViewAnimationOptionNone,
        [&] {
            // The transform is cleared first, so the slot's frame is set on an untransformed cell.
            cell->setTransform(gfx::AffineTransform::identity());
            cell->setFrame(slot);
        },
        [weak, cell](bool) {
            // Completion comes later and must not keep the grid alive. The delegate is told before
            // the state is reset, so a new lift cannot start during its call.
            auto grid = weak.lock();
            if (!grid) return;
            if (grid->m_sortingDelegate) grid->m_sortingDelegate->didEndMovingCell(*grid, *cell);
            grid->m_sortMovingItem.reset();
            grid->m_sortFuturePosition = -1;
            grid->m_sortDropping = false;
            grid->setSubviewsCacheAsInvalid();
        });
}

// One pass of the auto-scroll loop. Near an edge it scrolls by half an item and runs again from
// the completion; otherwise a timer brings it back.
void GVGridView::sortingAutoScrollMovementCheck()
{
    // A direct call replaces the waiting recheck instead of adding a second one.
    if (m_autoScrollTimer) std::exchange(m_autoScrollTimer, nullptr)->invalidate();
    if (!m_sortMovingItem || !m_autoScrollActive || m_sortDropping) return;
    const gfx::Point location = m_sortingPanGesture->locationInView(this);
    const gfx::Point offset = contentOffset();
    const gfx::Point relative = location - offset;
    // The one margin serves both axes. With items 100 by 80 in bounds 400 wide, x = 330 scrolls
    // right by 50, since 330 + 80 > 400, and x = 70 scrolls left.
    const double margin = m_itemSize.height;
    gfx::Point target = offset;
    const gfx::Rect b = bounds();
    if (relative.x + margin > b.width())
        target.x = std::min(target.x + m_itemSize.width / 2, m_maxPossibleContentOffset.x);
    else if (relative.x - margin <= 0)
        target.x = std::max(target.x - m_itemSize.width / 2, m_minPossibleContentOffset.x);
    if (relative.y + margin > b.height())
        target.y = std::min(target.y + m_itemSize.height / 2, m_maxPossibleContentOffset.y);
    else if (relative.y - margin <= 0)
        target.y = std::max(target.y - m_itemSize.height / 2, m_minPossibleContentOffset.y);
    std::weak_ptr<GVGridView> weak = weakSelf();
    // Either the finger is away from the edges or the offset is already at its limit.
    if (target == offset) {
        m_autoScrollTimer = fnd::RunLoop::main().addTimer(kAutoScrollRecheck, fnd::Repeats::No, [weak](fnd::Timer&) {
            if (auto grid = weak.lock()) grid->sortingAutoScrollMovementCheck();
        });
        return;
    }
    ui::ViewAnimation::animate(
        kItemAnimationDuration, 0, kOptions, [&] { setContentOffset(target); },
        [weak, target, location](bool) {
            auto grid = weak.lock();
            if (!grid) return;
            grid->setContentOffset(target);
            if (grid->m_autoScrollActive) grid->sortingMoveDidContinueToPoint(location);
            grid->sortingAutoScrollMovementCheck();
        });
}

} // namespace lumentra::library
