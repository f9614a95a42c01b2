#pragma once
// An on-page (HUD) button: a rectangle on its sheet, drawn as a sprite of the button atlas so that it folds
// with the page, and the action a tap sends. It keeps the sprite's texture coordinates for each of its four
// states (toggled × inverted): the "inverted" art is for dark pages, the "toggled" art shows the button's on
// state (a bookmark set, rotation locked).
#include <array>
#include <string>

#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "renderer/delegate/EMPageDelegate.h"

namespace lumentra {

class EMEAGLPageView;

class EMEAGLButton {
public:
    using Action = void (EMPageDelegate::*)(EMEAGLButton& button, EMEAGLPageView& page);

    // A button over `drawRect` (page coordinates, y up) showing the atlas sprite `spriteName`; opacity 1, no
    // target, the do-nothing action EMPageDelegate::buttonTappedInPage.
    EMEAGLButton(const gfx::Rect& drawRect, const std::string& spriteName);

    const gfx::Rect& drawRect() const { return m_drawRect; }
    void setDrawRect(const gfx::Rect& rect) { m_drawRect = rect; }
    bool inverted() const { return m_inverted; }
    void setInverted(bool inverted) { m_inverted = inverted; }
    bool toggled() const { return m_toggled; }
    void setToggled(bool toggled) { m_toggled = toggled; }
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity) { m_opacity = opacity; }

    // The target is not owned.
    void setTarget(EMPageDelegate* target, Action action)
    {
        m_target = target;
        m_action = action;
    }
    EMPageDelegate* target() const { return m_target; }
    Action action() const { return m_action; }
    // Sends the action to the target, with this button and `page`; nothing without a target.
    void perform(EMEAGLPageView& page);

    // The sprite's corners in the atlas for the current state: uvStart holds its right edge and top row, uvEnd
    // its left edge and bottom row, the order the sheet's sprite drawing relies on.
    gfx::Point uvStart() const { return m_uvStart[state()]; }
    gfx::Point uvEnd() const { return m_uvEnd[state()]; }

private:
    size_t state() const { return size_t(m_toggled) * 2 + size_t(m_inverted); }

    gfx::Rect m_drawRect;
    bool m_inverted = false;
    float m_opacity = 1;
    EMPageDelegate* m_target = nullptr;
    Action m_action = &EMPageDelegate::buttonTappedInPage;
    std::array<gfx::Point, 4> m_uvStart;
    std::array<gfx::Point, 4> m_uvEnd;
    bool m_toggled = false;
};

} // namespace lumentra
