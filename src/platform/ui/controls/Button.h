#pragma once
// A button: a control with a title and an image for each state, centred side by side (image first). Custom
// buttons draw only those over their per-state background colours; rounded-rect buttons start with the
// platform's plain look (white, a grey rounded border, a blue title; blue with a white title while
// highlighted). What a state does not set comes from the normal state. An action for
// ControlEventTouchUpInside is what a tap runs. Main thread only.
#include <map>
#include <optional>
#include <string>

#include "graphics/Image.h"
#include "text/Forward.h"
#include "ui/controls/Control.h"

namespace lumentra::ui {

// InfoLight: the light info button, a white ringed "i", kInfoButtonSize whatever the frame says.
enum class ButtonType { Custom, RoundedRect, InfoLight };
inline constexpr gfx::Size kInfoButtonSize { 18, 19 };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, const gfx::Rect& frame = gfx::Rect());

    ButtonType buttonType() const { return m_type; }

    // UTF-8.
    void setTitle(std::string title, ControlState state = ControlStateNormal);
    std::string titleForState(ControlState state) const;
    // The title shown in the present state.
    std::string currentTitle() const;
    void setTitleColor(const gfx::Color& color, ControlState state = ControlStateNormal);
    gfx::Color titleColorForState(ControlState state) const;
    void setImage(gfx::ImageRef image, ControlState state = ControlStateNormal);
    gfx::ImageRef imageForState(ControlState state) const;
    // The view's background colour in that state (none: clear).
    void setBackgroundColorForState(std::optional<gfx::Color> color, ControlState state = ControlStateNormal);

    // Bold system font at 15 points unless set; never null.
    const txt::FontRef& titleFont() const { return m_font; }
    void setTitleFont(txt::FontRef font);

    // The size that shows the normal title and image whole: their extent, plus the platform's padding (12 points
    // a side, at least 37 high) for a rounded-rect button. `size` (the space offered) is not a limit.
    gfx::Size sizeThatFits(gfx::Size size) const;
    // Resizes the frame to sizeThatFits, keeping its origin.
    void sizeToFit();

    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

protected:
    void stateDidChange() override;

private:
    // The value for `state`, else for its highlighted, disabled or selected bit alone, else the normal one.
    template <typename T> const T* lookUp(const std::map<uint32_t, T>& values, uint32_t state) const;
    void applyBackground();
    void drawInfoMark(gfx::BitmapContext& context);

    ButtonType m_type;
    std::map<uint32_t, std::string> m_titles;
    std::map<uint32_t, gfx::Color> m_titleColors;
    std::map<uint32_t, gfx::ImageRef> m_images;
    std::map<uint32_t, std::optional<gfx::Color>> m_backgrounds;
    txt::FontRef m_font;
};

} // namespace lumentra::ui
