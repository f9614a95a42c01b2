#pragma once
// A one-line text field: a tap makes it the first responder (the keyboard's text then goes into it), giving
// the place up ends the editing. It sends the platform's editing events: EditingDidBegin and EditingDidEnd
// as it takes and gives up the place, EditingChanged after each typed character or delete (not after setText),
// EditingDidEndOnExit for the return key. Shows its placeholder in grey while empty, and a caret while editing.
// Main thread only.
#include <string>

#include "text/Forward.h"
#include "ui/controls/Control.h"

namespace lumentra::ui {

enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };

class TextField : public Control {
public:
    explicit TextField(const gfx::Rect& frame = gfx::Rect());

    // UTF-8.
    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    // The system font at 14 points unless set; never null.
    const txt::FontRef& font() const { return m_font; }
    void setFont(txt::FontRef font);
    TextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TextBorderStyle style);
    // Space kept free at the left of the text (0 unless set).
    double leftInset() const { return m_leftInset; }
    void setLeftInset(double inset);

    bool isEditing() const { return isFirstResponder(); }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    bool acceptsTypedText() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

private:
    std::string m_text;
    std::string m_placeholder;
    txt::FontRef m_font;
    TextBorderStyle m_borderStyle = TextBorderStyle::None;
    double m_leftInset = 0;
};

} // namespace lumentra::ui
