#pragma once
// A one-line text field: a tap makes it the first responder (the keyboard's text then goes into it), giving
// the place up ends the editing. It sends the platform's editing events: EditingDidBegin and EditingDidEnd
// as it takes and gives up the place, EditingChanged after each typed character or delete (not after setText),
// EditingDidEndOnExit for the return key. Shows its placeholder in grey while empty, and a caret while editing.
// Main thread only.
#include <memory>
#include <string>

#include "text/Forward.h"
#include "ui/controls/Control.h"

namespace lumentra::ui {

class TextField;

enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
// The platform's numbers. The keyboard shows them all as its one return key.
enum class ReturnKeyType { Default = 0, Go = 1, Google = 2, Join = 3, Next = 4, Route = 5, Search = 6, Send = 7,
    Yahoo = 8, Done = 9, EmergencyCall = 10 };
// Recorded for the callers that set them; typed text is taken as it comes.
enum class TextAutocapitalizationType { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };
enum class TextAutocorrectionType { Default = 0, No = 1, Yes = 2 };

// Hears a text field's editing; the field does not keep it alive. Main thread.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual void textFieldDidBeginEditing(TextField&) { }
    virtual void textFieldDidEndEditing(TextField&) { }
    // Asked on the return key, before EditingDidEndOnExit is sent; the answer is the delegate's to act on.
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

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

    // Shown as one bullet a character; `text` keeps what was typed.
    bool isSecureTextEntry() const { return m_secureTextEntry; }
    void setSecureTextEntry(bool secure);
    // Black unless set.
    const gfx::Color& textColor() const { return m_textColor; }
    void setTextColor(const gfx::Color& color);
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    // When set, the text goes as editing begins.
    bool clearsOnBeginEditing() const { return m_clearsOnBeginEditing; }
    void setClearsOnBeginEditing(bool clears) { m_clearsOnBeginEditing = clears; }
    TextAutocapitalizationType autocapitalizationType() const { return m_autocapitalizationType; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { m_autocapitalizationType = type; }
    TextAutocorrectionType autocorrectionType() const { return m_autocorrectionType; }
    void setAutocorrectionType(TextAutocorrectionType type) { m_autocorrectionType = type; }
    TextFieldDelegate* delegate() const { return m_delegate.lock().get(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }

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
    bool m_secureTextEntry = false;
    gfx::Color m_textColor = gfx::Color::blackColor();
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    bool m_clearsOnBeginEditing = false;
    TextAutocapitalizationType m_autocapitalizationType = TextAutocapitalizationType::Sentences;
    TextAutocorrectionType m_autocorrectionType = TextAutocorrectionType::Default;
    std::weak_ptr<TextFieldDelegate> m_delegate;
};

} // namespace lumentra::ui
