/*
 * Computes the frame that covers a popover's box and arrow, and paints both in one dark colour.
 * setGeometry turns the superview's coordinates into this view's own and stores them; drawRect
 * later paints from those stored values. The content container is placed at the same time, inset
 * by the border, so the painted box shows as a rim around it.
 */
#include "ui/presentation/PopoverFrameView.h"

#include <algorithm>
#include <cmath>

#include "graphics/BitmapContext.h"
#include "graphics/Color.h"
#include "ui/core/Layer.h"
#include "ui/presentation/PopoverController.h"

namespace lumentra::ui {

namespace {
constexpr gfx::Color kFrameColor(0.09, 0.10, 0.12, 1);
constexpr double kCornerRadius = 8;
constexpr double kContentCornerRadius = 4;
// The arrow's half width where it meets the box.
constexpr double kArrowHalfWidth = 13;
} // namespace

PopoverFrameView::PopoverFrameView()
    : m_container(std::make_shared<View>())
{
    // The area outside the round corners and beside the arrow is left unpainted and must show what
    // lies below.
    setOpaque(false);
    m_container->setClipsToBounds(true);
    m_container->layer().setCornerRadius(kContentCornerRadius);
    addSubview(m_container);
}

// Grows the box by the arrow's length on the arrow's side. A box at (100, 200) of 332 × 492 with
// an upward arrow and its tip at x 150 gives a frame at (100, 187) of 332 × 505. Inside it the box
// starts at (0, 13), the tip is at 50 and the container is 320 × 480 at (6, 19).
void PopoverFrameView::setGeometry(const gfx::Rect& box, uint32_t direction, double tip)
{
    const double arrow = PopoverController::kArrowLength;
    gfx::Rect whole = box;
    switch (direction) {
    case PopoverArrowDirectionUp:
        whole = gfx::Rect(box.x(), box.y() - arrow, box.width(), box.height() + arrow);
        break;
    case PopoverArrowDirectionDown:
        whole = gfx::Rect(box.x(), box.y(), box.width(), box.height() + arrow);
        break;
    case PopoverArrowDirectionLeft:
        whole = gfx::Rect(box.x() - arrow, box.y(), box.width() + arrow, box.height());
        break;
    case PopoverArrowDirectionRight:
        whole = gfx::Rect(box.x(), box.y(), box.width() + arrow, box.height());
        break;
    default:
        break;
    }
    setFrame(whole);
    m_box = box.offsetBy(-whole.x(), -whole.y());
    m_direction = direction;
    m_tip = (direction == PopoverArrowDirectionLeft || direction == PopoverArrowDirectionRight) ? tip - whole.y()
                                                                                                : tip - whole.x();
    m_container->setFrame(m_box.insetBy(PopoverController::kBorder, PopoverController::kBorder));
    // The box or arrow can move within an unchanged frame, so a repaint is asked for explicitly.
    setNeedsDisplay();
}

void PopoverFrameView::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    const double pixel = 1 / contentScaleFactor();
    context.setFillColor(kFrameColor);
    // The box with its corners cut round, one pixel row at a time.
    const double radius = std::min({ kCornerRadius, m_box.width() / 2, m_box.height() / 2 });
    for (double row = 0; row < m_box.height(); row += pixel) {
        // Distance from the middle of the pixel row to the nearer of the top and bottom edges, so
        // one formula serves both pairs of corners.
        const double fromEdge = std::min(row + pixel / 2, m_box.height() - row - pixel / 2);
        double inset = 0;
        // The circle's equation gives how far the row is cut at both ends. With radius 8 and one
        // pixel per point, the first row has fromEdge 0.5 and is inset by about 5.2.
        if (fromEdge < radius) inset = radius - std::sqrt(radius * radius - (radius - fromEdge) * (radius - fromEdge));
        context.fillRect(gfx::Rect(m_box.x() + inset, m_box.y() + row, m_box.width() - 2 * inset, pixel));
    }
    // The arrow, narrowing away from the box, one pixel line at a time.
    const double length = PopoverController::kArrowLength;
    for (double step = 0; step < length; step += pixel) {
        // Measured at the middle of each line. At one pixel per point the half width falls from
        // 12.5 beside the box to 0.5 at the tip.
        const double half = kArrowHalfWidth * (1 - (step + pixel / 2) / length);
        switch (m_direction) {
        case PopoverArrowDirectionUp:
            context.fillRect(gfx::Rect(m_tip - half, m_box.minY() - step - pixel, 2 * half, pixel));
            break;
        case PopoverArrowDirectionDown:
            context.fillRect(gfx::Rect(m_tip - half, m_box.maxY() + step, 2 * half, pixel));
            break;
        case PopoverArrowDirectionLeft:
            context.fillRect(gfx::Rect(m_box.minX() - step - pixel, m_tip - half, pixel, 2 * half));
            break;
        case PopoverArrowDirectionRight:
            context.fillRect(gfx::Rect(m_box.maxX() + step, m_tip - half, pixel, 2 * half));
            break;
        default:
            break;
        }
    }
}

} // namespace lumentra::ui
