/*
 * Turns the touches of one finger into a highlight and a set of event bits, then hands those bits
 * to the registered actions. A touch-down opens tracking; the other touch methods do nothing
 * without it, and lifting or cancelling closes it. Each changes the state first and sends second,
 * so actions find the control already in its new look. The state setters pass real changes on to
 * stateDidChange, the hook for subclasses.
 */
#include "ui/controls/Control.h"

#include <algorithm>
#include <memory>

#include "ui/core/Touch.h"

namespace lumentra::ui {

Control::Control(const gfx::Rect& frame)
    : View(frame)
{
}

void Control::setEnabled(bool enabled)
{
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted) return;
    m_highlighted = highlighted;
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (selected == m_selected) return;
    m_selected = selected;
    stateDidChange();
}

uint32_t Control::state() const
{
    uint32_t bits = ControlStateNormal;
    if (m_highlighted) bits |= ControlStateHighlighted;
    if (!m_enabled) bits |= ControlStateDisabled;
    if (m_selected) bits |= ControlStateSelected;
    return bits;
}

Control::ActionId Control::addTarget(uint32_t events, Action action)
{
    const ActionId id = m_nextId++;
    m_targets.push_back({ id, events, std::move(action) });
    return id;
}

void Control::removeTarget(ActionId id)
{
    std::erase_if(m_targets, [id](const Target& target) { return target.id == id; });
}

void Control::sendActionsForControlEvents(uint32_t events)
{
    if (!m_enabled) return;
    // An action may remove the control from its window, drop the last reference to it or change the targets.
    std::shared_ptr<View> self = weak_from_this().lock();
    const std::vector<Target> targets = m_targets;
    for (const Target& target : targets) {
        if (!(target.events & events) || !target.action) continue;
        // The copy may still hold a target that an earlier action removed, so the live list
        // decides. A target added meanwhile waits for the next send.
        const bool stillAdded
            = std::any_of(m_targets.begin(), m_targets.end(), [&](const Target& t) { return t.id == target.id; });
        if (stillAdded) target.action(*this);
    }
}

namespace {

// How far outside its bounds a finger still counts as inside a control it began in.
constexpr double kTrackingMargin = 70;

// Only the first touch counts. Bounds of 100 by 40 at the origin accept x from -70 to 170 and y
// from -70 to 110.
bool isNear(const Control& control, const TouchSet& touches)
{
    if (touches.empty()) return false;
    return control.bounds()
        .insetBy(-kTrackingMargin, -kTrackingMargin)
        .contains(touches.front()->locationInView(&control));
}

} // namespace

void Control::touchesBegan(const TouchSet& touches, const Event&)
{
    // A second finger coming down during tracking must not send TouchDown again.
    if (!m_enabled || m_tracking) return;
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event&)
{
    if (!m_tracking) return;
    const bool inside = isNear(*this, touches);
    uint32_t events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Crossing the edge adds a bit to the same send: leaving gives 8 | 32 = 40, so an action
    // registered for both events runs once.
    if (inside != m_touchInside) events |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    m_touchInside = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!m_tracking) return;
    m_tracking = false;
    const bool inside = isNear(*this, touches);
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const TouchSet&, const Event&)
{
    if (!m_tracking) return;
    m_tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

void Control::stateDidChange()
{
    setNeedsDisplay();
}

} // namespace lumentra::ui
