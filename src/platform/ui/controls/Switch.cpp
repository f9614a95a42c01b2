/*
 * Draws an on/off switch from a clipped track, two captions and a knob, and turns it by tap or
 * drag. m_on decides everything shown: showValue derives the frames and the track's colour from
 * it, whether called by the constructor, setOn or a layout pass. The touch methods only record the
 * finger's start and whether it has travelled far enough to be a drag; the new value is chosen
 * when the finger lifts.
 */
#include "ui/controls/Switch.h"

#include <cmath>

#include "ui/controls/Label.h"
#include "ui/core/Layer.h"
#include "ui/core/TextDrawing.h"
#include "ui/core/Touch.h"
#include "ui/core/ViewAnimation.h"

namespace lumentra::ui {

namespace {

constexpr gfx::Color kOnColor { 0.16, 0.45, 0.93, 1 };
constexpr gfx::Color kOffColor { 0.93, 0.93, 0.93, 1 };
constexpr gfx::Color kOffTextColor { 0.45, 0.45, 0.45, 1 };
constexpr gfx::Color kBorderColor { 0.62, 0.62, 0.64, 1 };
constexpr double kFontSize = 15;

// Makes a caption without a ground of its own, so the track's colour shows behind the letters.
std::shared_ptr<Label> makeCaption(const char* text, const gfx::Color& color)
{
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(boldSystemFontOfSize(kFontSize));
    label->setTextColor(color);
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(std::nullopt);
    label->setOpaque(false);
    label->setUserInteractionEnabled(false);
    return label;
}

} // namespace

// Takes only the origin from the frame; the size is always kSize.
Switch::Switch(const gfx::Rect& frame)
    : Control({ frame.x(), frame.y(), kSize.width, kSize.height })
    , m_track(std::make_shared<View>())
    , m_onLabel(makeCaption("ON", gfx::Color::whiteColor()))
    , m_offLabel(makeCaption("OFF", kOffTextColor))
    , m_knob(std::make_shared<View>())
{
    setOpaque(false);
    m_track->setUserInteractionEnabled(false);
    // Cuts off the caption that showValue has moved past the track's end.
    m_track->setClipsToBounds(true);
    m_track->layer().setCornerRadius(kSize.height / 2);
    m_track->layer().setBorderWidth(1);
    m_track->layer().setBorderColor(kBorderColor);
    m_track->addSubview(m_onLabel);
    m_track->addSubview(m_offLabel);
    m_knob->setUserInteractionEnabled(false);
    m_knob->setBackgroundColor(gfx::Color::whiteColor());
    m_knob->layer().setCornerRadius(kSize.height / 2);
    m_knob->layer().setBorderWidth(1);
    m_knob->layer().setBorderColor(kBorderColor);
    addSubview(m_track);
    addSubview(m_knob);
    showValue();
}

void Switch::setOn(bool on, bool animated)
{
    if (on == m_on) return;
    m_on = on;
    // Without a window there is nothing on screen to animate, so the new value is shown at once.
    if (animated && window())
        ViewAnimation::animate(kToggleDuration, [this] { showValue(); });
    else
        showValue();
}

gfx::Rect Switch::knobRect() const
{
    // The knob is as wide as the switch is high: x is 94 - 27 = 67 when on and 0 when off.
    return { m_on ? kSize.width - kSize.height : 0, 0, kSize.height, kSize.height };
}

void Switch::showValue()
{
    m_track->setFrame({ 0, 0, kSize.width, kSize.height });
    m_track->setBackgroundColor(m_on ? kOnColor : kOffColor);
    // The captions slide with the knob: "ON" to its left, "OFF" to its right.
    const gfx::Rect knob = knobRect();
    // Each caption is 67 wide. When on, "ON" lies at 0 and "OFF" at 94, just outside the track;
    // when off they lie at -67 and 27.
    m_onLabel->setFrame({ knob.x() - (kSize.width - kSize.height), 0, kSize.width - kSize.height, kSize.height });
    m_offLabel->setFrame({ knob.maxX(), 0, kSize.width - kSize.height, kSize.height });
    m_knob->setFrame(knob);
}

void Switch::layoutSubviews()
{
    showValue();
}

void Switch::touchesBegan(const TouchSet& touches, const Event& event)
{
    Control::touchesBegan(touches, event);
    if (touches.empty() || !isEnabled()) return;
    m_tracking = true;
    m_dragged = false;
    m_touchStartX = (*touches.begin())->locationInView(this).x;
}

void Switch::touchesMoved(const TouchSet& touches, const Event& event)
{
    Control::touchesMoved(touches, event);
    if (!m_tracking || touches.empty()) return;
    // More than 13.5 points sideways makes it a drag. The mark stays for the rest of the touch, so
    // bringing the finger back does not make it a tap again.
    if (std::abs((*touches.begin())->locationInView(this).x - m_touchStartX) > kSize.height / 2) m_dragged = true;
}

void Switch::touchesEnded(const TouchSet& touches, const Event& event)
{
    const bool tracking = m_tracking;
    m_tracking = false;
    if (tracking && !touches.empty()) {
        const double x = (*touches.begin())->locationInView(this).x;
        // A drag leaves the knob on the side the finger ended on; a tap turns the switch.
        const bool on = m_dragged ? x > kSize.width / 2 : !m_on;
        // A drag that ends on the side the knob already has sends nothing. Otherwise the value is
        // set first, so that targets asking isOn see the new one.
        if (on != m_on) {
            setOn(on, true);
            sendActionsForControlEvents(ControlEventValueChanged);
        }
    }
    Control::touchesEnded(touches, event);
}

void Switch::touchesCancelled(const TouchSet& touches, const Event& event)
{
    m_tracking = false;
    Control::touchesCancelled(touches, event);
}

} // namespace lumentra::ui
