// The grid's two-finger transform of a cell to its full-size view. Its recognizers begin only with a
// transformation delegate, two fingers on one item and the grid not editing (see gestureRecognizerShouldBegin).
// The cell leaves the grid for the main superview, where its content follows the fingers (scale, turn, move);
// 0.1 s after the last finger lifts it either opens full size (released above twice its size) or goes back
// into its slot. A two-finger gesture on a full-size view takes the cell back to transforming at 2.5 times.
#include <algorithm>
#include <cmath>

#include "foundation/RunLoop.h"
#include "library/grid/GVGridView.h"
#include "library/grid/GVGridViewAdditions.h"
#include "library/grid/GVGridViewCell.h"
#include "library/grid/GVGridViewTransformationDelegate.h"
#include "ui/core/Application.h"
#include "ui/gestures/PanGestureRecognizer.h"
#include "ui/gestures/PinchGestureRecognizer.h"
#include "ui/gestures/RotationGestureRecognizer.h"
#include "ui/core/ViewAnimation.h"

namespace lumentra::library {

namespace {

constexpr double kFinishDelay = 0.1;
constexpr double kSettleDuration = 0.3;
constexpr double kRestingScale = 2.5;
// Compared with the pinch's own last scale, not with the scale of the content.
constexpr double kFullSizeThreshold = 2.0;
constexpr double kMinimumScale = 0.5;
constexpr double kMaximumScale = 3;
// Highest opacity of the dark background, so what lies behind the cell still shows a little.
constexpr double kMostShade = 0.9;

// Cancelled and failed count as ends too, so an interrupted gesture still brings the cell to a
// finish.
bool hasEnded(const ui::GestureRecognizer& recognizer)
{
    const auto state = recognizer.state();
    return state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Cancelled
        || state == ui::GestureRecognizerState::Failed;
}

// The scale of a transform, as the layer's "transform.scale" reads it.
double scaleOf(const gfx::AffineTransform& t)
{
    // The length of (a, b), which turning leaves alone: scale 2 turned by a quarter has a = 0 and
    // b = 2 and still gives 2.
    return std::sqrt(t.a * t.a + t.b * t.b);
}

ui::InterfaceOrientation statusBarOrientation()
{
    return ui::Device::currentDevice().orientation();
}

} // namespace

// The recognizers sit on the full-size view while one is open and go back to the grid once the
// cell has returned. The casts give the list one element type.
void GVGridView::moveTransformRecognizersTo(ui::View& view)
{
    for (const auto& recognizer : { std::static_pointer_cast<ui::GestureRecognizer>(m_pinchGesture),
             std::static_pointer_cast<ui::GestureRecognizer>(m_rotationGesture),
             std::static_pointer_cast<ui::GestureRecognizer>(m_panGesture) })
        view.addGestureRecognizer(recognizer);
}

// Called by the pinch, rotation and pan recognizers alike as they begin. The first call lifts the
// cell out of the grid; those that follow in the same gesture find it already set and leave it
// alone.
void GVGridView::transformingGestureDidBeginWithGesture(ui::GestureRecognizer& recognizer)
{
    m_inFullSizeMode = false;
    // Despite its name, m_inTransformingState is true only from the opening at full size until the
    // next gesture begins.
    if (m_inTransformingState && m_transformingItem) {
        // From full size back to transforming, at two and a half times in the content.
        GVGridViewCell& cell = *m_transformingItem;
        if (&recognizer == m_pinchGesture.get()) m_pinchGesture->setScale(kRestingScale);
        m_inTransformingState = false;
        // Read before the switch, so the content can take the place the full-size view had.
        const gfx::Point centre = cell.fullSizeView() ? cell.fullSizeView()->center() : cell.contentView()->center();
        cell.switchToFullSizeMode(false);
        if (const auto& content = cell.contentView()) {
            content->setTransform(gfx::AffineTransform::makeScale(kRestingScale, kRestingScale));
            content->setCenter(centre);
        }
        return;
    }
    // Without a delegate there is nobody to supply the full size and its view, so no cell is
    // lifted.
    if (m_transformingItem || !m_transformDelegate) return;
    const int position = positionAt(recognizer.locationOfTouch(0, this));
    std::shared_ptr<GVGridViewCell> cell = placedCell(position);
    if (!cell || !cell->contentView()) return;
    ui::View& holder = mainSuperView();
    const gfx::Rect frame = convertRectToView(cell->frame(), &holder);
    cell->removeFromSuperview();
    setSubviewsCacheAsInvalid();
    // The cell itself is stretched over the whole holder as a backdrop that can darken, and only
    // its content view takes the old frame. So the item seems to stay where it was, and the
    // gestures then move the content alone.
    cell->setFrame(holder.bounds());
    // Keeps the backdrop covering the holder when the holder changes size.
    cell->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    cell->contentView()->setFrame(frame);
    holder.addSubview(cell);
    holder.bringSubviewToFront(cell.get());
    // Set before the delegate is asked for anything, so the item already counts as transforming
    // during those calls.
    m_transformingItem = cell;
    cell->setFullSize(m_transformDelegate->sizeInFullSizeForCell(*this, *cell, position, statusBarOrientation()));
    cell->setFullSizeView(m_transformDelegate->fullSizeViewForCell(*this, *cell, position));
    m_transformDelegate->didStartTransformingCell(*this, *cell);
}

// Scales the content by the change since the last update and fades in the backdrop, and if asked
// for the full-size view, as it grows.
void GVGridView::pinchGestureUpdated()
{
    ui::PinchGestureRecognizer& pinch = *m_pinchGesture;
    const auto state = pinch.state();
    if (state == ui::GestureRecognizerState::Began) transformingGestureDidBeginWithGesture(pinch);
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed) {
        if (!m_transformingItem || !m_transformingItem->contentView()) return;
        GVGridViewCell& cell = *m_transformingItem;
        ui::View& content = *cell.contentView();
        const double current = scaleOf(content.transform());
        // The change in the pinch's scale becomes a factor: from 1.2 to 1.3 the step is 1.1, which
        // takes content at 1.2 to 1.32.
        double step = 1 - (m_lastScale - pinch.scale());
        // Keeps the resulting scale between 0.5 and 3: at 2.8 a step of 1.2 is cut to 3 / 2.8,
        // about 1.07.
        step = std::max(std::min(step, kMaximumScale / current), kMinimumScale / current);
        // Leaves m_lastScale as it was, so the next update is measured from the last one applied.
        if (step < kMinimumScale || step > kMaximumScale) return;
        content.setTransform(content.transform().scaled(step, step));
        m_lastScale = pinch.scale();
        // The scale before the step plus the step, so roughly one more than the scale. Untouched
        // content gives 1 + 1 = 2 and alpha 0; scale 1.4 with step 1.1 gives 2.5 and alpha 0.5.
        const double total = current + step;
        const double alpha = std::clamp(total - 2, 0.0, 1.0);
        if (m_showFullSizeViewWithAlpha && total >= 1.5) cell.stepToFullsizeWithAlpha(alpha);
        cell.setBackgroundColor(gfx::Color::darkGrayColor().withAlpha(std::min(alpha, kMostShade)));
        return;
    }
    if (hasEnded(pinch)) transformingGestureDidEnd();
}

void GVGridView::rotationGestureUpdated()
{
    ui::RotationGestureRecognizer& rotation = *m_rotationGesture;
    const auto state = rotation.state();
    if (state == ui::GestureRecognizerState::Began) transformingGestureDidBeginWithGesture(rotation);
    if (state == ui::GestureRecognizerState::Changed) {
        if (!m_transformingItem || !m_transformingItem->contentView()) return;
        ui::View& content = *m_transformingItem->contentView();
        // Only the difference since the last update is added, because the transform already holds
        // the earlier turn and the scale.
        content.setTransform(content.transform().rotated(rotation.rotation() - m_lastRotation));
        m_lastRotation = rotation.rotation();
        return;
    }
    if (hasEnded(rotation)) transformingGestureDidEnd();
}

void GVGridView::panGestureUpdated()
{
    ui::PanGestureRecognizer& pan = *m_panGesture;
    const auto state = pan.state();
    if (state == ui::GestureRecognizerState::Began) {
        transformingGestureDidBeginWithGesture(pan);
        // The grid must not scroll under the fingers while they move the cell; scrolling comes
        // back when the pan ends.
        setScrollEnabled(false);
        return;
    }
    if (state == ui::GestureRecognizerState::Changed) {
        // Only two fingers move the content; with any other number the pan is ended.
        if (pan.numberOfTouches() != 2) {
            GVGridViewAdditions::end(pan);
            return;
        }
        if (!m_transformingItem || !m_transformingItem->contentView()) return;
        ui::View& content = *m_transformingItem->contentView();
        const gfx::Point moved = pan.translationInView(m_transformingItem.get());
        const gfx::Point centre = content.center();
        content.setCenter({ centre.x + moved.x, centre.y + moved.y });
        // Zeroed so that each update brings only the new movement. Otherwise a drag to 10 and on
        // to 15 would move the content by 25.
        pan.setTranslation({ 0, 0 }, m_transformingItem.get());
        return;
    }
    if (hasEnded(pan)) {
        transformingGestureDidEnd();
        setScrollEnabled(true);
    }
}

// Puts the finish off by a short delay instead of doing it at once, since the three recognizers
// seldom end at the same moment.
void GVGridView::transformingGestureDidEnd()
{
    // One finish for the recognizers that end together: each end puts it off again.
    if (m_transformFinishTimer) std::exchange(m_transformFinishTimer, nullptr)->invalidate();
    std::weak_ptr<GVGridView> weak = weakSelf();
    m_transformFinishTimer = fnd::RunLoop::main().addTimer(kFinishDelay, fnd::Repeats::No, [weak](fnd::Timer&) {
        if (auto grid = weak.lock()) {
            // The timer has fired, so it is forgotten before the finish runs and nothing later
            // invalidates it.
            grid->m_transformFinishTimer = nullptr;
            grid->transformingGestureDidFinish();
        }
    });
}

// Decides where the released cell goes: open at full size, or back into its slot.
void GVGridView::transformingGestureDidFinish()
{
    // A cell already open at full size, with no new gesture begun, has nothing left to finish.
    if (!m_transformingItem || m_inTransformingState) return;
    std::shared_ptr<GVGridViewCell> cell = m_transformingItem;
    // Kept for the decision below, since the running values go back to neutral here for the next
    // gesture.
    const double lastScale = m_lastScale;
    m_lastRotation = 0;
    m_lastScale = 1;
    const std::shared_ptr<ui::View> content = cell->contentView();
    // Exactly 2 is not enough; the cell then goes back.
    if (lastScale > kFullSizeThreshold) {
        if (ui::View* holder = cell->superview()) holder->bringSubviewToFront(cell.get());
        const gfx::AffineTransform turned = content ? content->transform() : gfx::AffineTransform::identity();
        // The angle without the scale. The content's transform is reset, and the full-size view
        // starts at this angle and turns upright, so the turn made by the fingers seems to carry
        // over.
        const double angle = std::atan2(turned.b, turned.a);
        if (content) content->setTransform(gfx::AffineTransform::identity());
        cell->switchToFullSizeMode(true);
        cell->setBackgroundColor(gfx::Color::darkGrayColor().withAlpha(kMostShade));
        if (const std::shared_ptr<ui::View> full = cell->fullSizeView()) {
            full->setTransform(gfx::AffineTransform::makeRotation(angle));
            ui::ViewAnimation::animate(kSettleDuration, 0, ui::ViewAnimationOptionAllowUserInteraction,
                [full] { full->setTransform(gfx::AffineTransform::identity()); });
            // From now on gestures on the full-size view reach this grid's handlers, which can
            // take the cell back to transforming.
            moveTransformRecognizersTo(*full);
        }
        m_inTransformingState = true;
        m_inFullSizeMode = true;
        if (m_transformDelegate) m_transformDelegate->didEnterFullSizeForCell(*this, *cell);
        return;
    }

    // Back into its slot.
    m_transformingItem = nullptr;
    // Looked up now and not remembered from the start, so the cell returns to wherever its slot is
    // at this moment.
    const int position = positionForItemSubview(*cell);
    const gfx::Rect slot = slotOf(position);
    ui::View& holder = mainSuperView();
    const gfx::Rect slotInHolder = convertRectToView(slot, &holder);
    // The content lives in the cell, which still covers the holder, so the slot is converted from
    // the grid to the holder and from there into the cell.
    const gfx::Rect slotInCell = holder.convertRectToView(slotInHolder, cell.get());
    cell->switchToFullSizeMode(false);
    // The cell is about to be an ordinary grid cell again and must no longer resize with its
    // superview.
    cell->setAutoresizingMask(0);
    std::weak_ptr<GVGridView> weak = weakSelf();
    ui::ViewAnimation::animate(
        kSettleDuration, 0, ui::ViewAnimationOptionAllowUserInteraction,
        [cell, content, slotInCell] {
            if (content) {
                content->setTransform(gfx::AffineTransform::identity());
                content->setFrame(slotInCell);
            }
            cell->setBackgroundColor(std::nullopt);
        },
        [weak, cell, slot](bool) {
            // The cell rejoins the grid only after the animation. Its frame is then the slot in
            // the grid's coordinates and the content fills it again, which puts the item at the
            // spot the animation reached.
            auto grid = weak.lock();
            if (!grid) return;
            cell->removeFromSuperview();
            cell->setFrame(slot);
            if (cell->contentView()) cell->contentView()->setFrame(cell->bounds());
            grid->addSubview(cell);
            grid->setSubviewsCacheAsInvalid();
            // Let go only now that the cell has settled.
            cell->setFullSizeView(nullptr);
            grid->m_inFullSizeMode = false;
            if (grid->m_transformDelegate) grid->m_transformDelegate->didEndTransformingCell(*grid, *cell);
            // Last step of the return: if the cell had been open, the recognizers were still on
            // its full-size view, and the grid needs them for the next transform.
            grid->moveTransformRecognizersTo(*grid);
        });
}

} // namespace lumentra::library
