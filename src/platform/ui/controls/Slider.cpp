/*
 * Builds a slider from three plain views and turns a finger's horizontal travel into a value.
 * m_value is the state everything follows: setValue clamps it and asks for layout, and
 * layoutSubviews places both tracks and the thumb from thumbRect. A touch near the thumb records a
 * starting x and value; later moves go through dragTo, which reports changes, while lifting the
 * finger reports them for a slider that is not continuous.
 */
#include "ui/controls/Slider.h"

#include <algorithm>
#include <cmath>

#include "ui/core/Layer.h"
#include "ui/core/Touch.h"

namespace lumentra::ui {

namespace {

constexpr double kTrackHeight = 4;
// Added on each side of the thumb, so 23 points of thumb answer within a square of 43.
constexpr double kThumbReach = 10;

std::shared_ptr<View> makePart(const gfx::Color& color, double radius)
{
    auto part = std::make_shared<View>();
    part->setBackgroundColor(color);
    // The parts take no touches, so a finger on the thumb reaches the slider itself.
    part->setUserInteractionEnabled(false);
    part->layer().setCornerRadius(radius);
    return part;
}

} // namespace

Slider::Slider(const gfx::Rect& frame)
    : Control(frame)
    , m_minimumTrack(makePart(gfx::Color(0.16, 0.45, 0.93, 1), kTrackHeight / 2))
    , m_maximumTrack(makePart(gfx::Color(0.72, 0.72, 0.74, 1), kTrackHeight / 2))
    , m_thumb(makePart(gfx::Color::whiteColor(), kThumbSize / 2))
{
    setOpaque(false);
    m_thumb->layer().setBorderWidth(1);
    m_thumb->layer().setBorderColor(gfx::Color(0.55, 0.55, 0.58, 1));
    addSubview(m_minimumTrack);
    addSubview(m_maximumTrack);
    addSubview(m_thumb);
}

void Slider::setValue(double value)
{
    // std::clamp needs its low bound not above its high one. With minimum 5 and maximum 1 the
    // bounds become 5 and 5, and the value is 5.
    value = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
    if (value == m_value) return;
    m_value = value;
    setNeedsLayout();
}

void Slider::setMinimumValue(double minimum)
{
    m_minimum = minimum;
    setValue(m_value);
    // Asked for even when the value stayed the same, since it stands elsewhere in the new range.
    setNeedsLayout();
}

void Slider::setMaximumValue(double maximum)
{
    m_maximum = maximum;
    setValue(m_value);
    setNeedsLayout();
}

double Slider::trackLength() const
{
    // The way the thumb's left edge can go: a width of 200 leaves 177.
    return std::max(0.0, bounds().width() - kThumbSize);
}

gfx::Rect Slider::thumbRect() const
{
    const double range = m_maximum - m_minimum;
    // A range that is empty or reversed puts the thumb at the left end and avoids a division by
    // zero. Value 5 in 0 to 10 gives 0.5, and with 177 points of travel x is 88.5, rounded to 89.
    const double fraction = range > 0 ? (m_value - m_minimum) / range : 0;
    const double x = std::round(fraction * trackLength());
    const double y = std::round((bounds().height() - kThumbSize) / 2);
    return { x, y, kThumbSize, kThumbSize };
}

void Slider::layoutSubviews()
{
    const gfx::Rect thumb = thumbRect();
    const double trackY = std::round((bounds().height() - kTrackHeight) / 2);
    const double left = kThumbSize / 2, right = bounds().width() - kThumbSize / 2;
    const double centre = thumb.midX();
    m_minimumTrack->setFrame({ left, trackY, std::max(0.0, centre - left), kTrackHeight });
    m_maximumTrack->setFrame({ centre, trackY, std::max(0.0, right - centre), kTrackHeight });
    m_thumb->setFrame(thumb);
}

void Slider::dragTo(double value)
{
    const double old = m_value;
    setValue(value);
    // Compared after clamping, so a finger pulled past an end sends nothing more.
    if (m_value == old) return;
    m_changedInDrag = true;
    if (m_continuous) sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::touchesBegan(const TouchSet& touches, const Event& event)
{
    Control::touchesBegan(touches, event);
    if (touches.empty() || !isEnabled()) return;
    const gfx::Point at = (*touches.begin())->locationInView(this);
    const gfx::Rect reach = thumbRect().insetBy(-kThumbReach, -kThumbReach);
    if (!reach.contains(at)) return;
    m_dragging = true;
    m_changedInDrag = false;
    m_dragStartX = at.x;
    m_dragStartValue = m_value;
}

void Slider::touchesMoved(const TouchSet& touches, const Event& event)
{
    Control::touchesMoved(touches, event);
    if (!m_dragging || touches.empty()) return;
    const gfx::Point at = (*touches.begin())->locationInView(this);
    const double length = trackLength();
    if (!(length > 0)) return;
    // Measured from where the drag began, not from the last move, so travel past an end is not
    // lost count of and rounding does not add up. In a range of 0 to 3, 59 points of 177 add 1.
    dragTo(m_dragStartValue + (at.x - m_dragStartX) / length * (m_maximum - m_minimum));
}

void Slider::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Worked out before m_dragging is cleared, as it depends on it.
    const bool sendAtEnd = m_dragging && m_changedInDrag && !m_continuous;
    m_dragging = false;
    if (sendAtEnd) sendActionsForControlEvents(ControlEventValueChanged);
    Control::touchesEnded(touches, event);
}

void Slider::touchesCancelled(const TouchSet& touches, const Event& event)
{
    m_dragging = false;
    Control::touchesCancelled(touches, event);
}

} // namespace lumentra::ui
