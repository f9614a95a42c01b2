#pragma once
// A control: a view with the states that its look follows (enabled, highlighted, selected) and actions for
// control events, each a std::function called with the control. A finger tracked from touch-down is turned into
// these events: down highlights it (TouchDown); moving keeps it highlighted while the finger stays within 70
// points of its bounds, as on the platform (TouchDragInside, TouchDragOutside, TouchDragEnter, TouchDragExit);
// lifting sends TouchUpInside or TouchUpOutside; a cancelled touch sends TouchCancel. Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/core/View.h"

namespace lumentra::ui {

// The platform's state bits.
enum ControlState : uint32_t {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

// The platform's event bits.
enum ControlEvents : uint32_t {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
};

class Control : public View {
public:
    using Action = std::function<void(Control&)>;
    using ActionId = uint64_t;

    explicit Control(const gfx::Rect& frame = gfx::Rect());

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The state bits of the three.
    uint32_t state() const;

    // Adds an action for any of `events`; answers an id for removal (never 0).
    ActionId addTarget(uint32_t events, Action action);
    void removeTarget(ActionId id);
    // Calls the actions registered for any of `events`, in the order added. A disabled control sends none.
    void sendActionsForControlEvents(uint32_t events);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    // Called after enabled, highlighted or selected changed; marks the control for display by default.
    virtual void stateDidChange();

private:
    struct Target {
        ActionId id;
        uint32_t events;
        Action action;
    };
    std::vector<Target> m_targets;
    ActionId m_nextId = 1;
    bool m_enabled = true;
    bool m_highlighted = false;
    bool m_selected = false;
    bool m_tracking = false;
    bool m_touchInside = false;
};

} // namespace lumentra::ui
