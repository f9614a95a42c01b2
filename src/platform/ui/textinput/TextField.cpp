/*
 * Edits a single line of UTF-8 text at its end and draws it with a caret. A tap asks for first
 * responder; from then on insertText and deleteBackward change the text, ask for a redraw and send
 * EditingChanged. On beginning, ending and return, the delegate hears first and the control's
 * targets after it.
 */
#include "ui/textinput/TextField.h"

#include <cmath>

#include "graphics/BitmapContext.h"
#include "ui/core/Layer.h"
#include "ui/core/TextDrawing.h"

namespace lumentra::ui {

namespace {
constexpr double kTextInset = 8;

// One bullet for each character (each UTF-8 lead byte) of `text`.
std::string bullets(const std::string& text)
{
    // Continuation bytes have the form 10xxxxxx and are skipped: "é" is the bytes C3 A9, and only
    // C3 adds a bullet.
    std::string shown;
    for (unsigned char byte : text)
        if ((byte & 0xC0) != 0x80) shown += "\u2022";
    return shown;
}
} // namespace

TextField::TextField(const gfx::Rect& frame)
    : Control(frame)
    , m_font(systemFontOfSize(14))
{
    setOpaque(false);
    addTarget(ControlEventTouchUpInside, [this](Control&) { becomeFirstResponder(); });
}

void TextField::setText(std::string text)
{
    if (text == m_text) return;
    m_text = std::move(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(txt::FontRef font)
{
    // A null font is ignored, which keeps m_font fit for measuring and drawing.
    if (font) m_font = std::move(font);
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style)
{
    m_borderStyle = style;
    const bool rounded = style == TextBorderStyle::RoundedRect;
    // None takes away both background and border; the other styles share a white background and a
    // border one point wide, and only RoundedRect has round corners.
    setBackgroundColor(style == TextBorderStyle::None ? std::nullopt : std::optional(gfx::Color::whiteColor()));
    layer().setCornerRadius(rounded ? 6 : 0);
    layer().setBorderWidth(style == TextBorderStyle::None ? 0 : 1);
    layer().setBorderColor(gfx::Color::withWhite(0.6));
}

void TextField::setLeftInset(double inset)
{
    m_leftInset = inset;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure)
{
    m_secureTextEntry = secure;
    setNeedsDisplay();
}

void TextField::setTextColor(const gfx::Color& color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void TextField::didBecomeFirstResponder()
{
    // Cleared before the delegate is told, so it already finds the text empty; no EditingChanged
    // is sent for this.
    if (m_clearsOnBeginEditing) m_text.clear();
    setNeedsDisplay();
    // lock() gives a shared pointer that keeps the delegate alive for the length of the call.
    if (auto delegate = m_delegate.lock()) delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
}

void TextField::didResignFirstResponder()
{
    setNeedsDisplay();
    if (auto delegate = m_delegate.lock()) delegate->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
}

void TextField::insertText(const std::string& text)
{
    if (text == "\n") {
        if (auto delegate = m_delegate.lock()) delegate->textFieldShouldReturn(*this);
        // Returns before the append, so the return key adds no line break to the text.
        return sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    }
    m_text += text;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
}

void TextField::deleteBackward()
{
    if (m_text.empty()) return;
    // Back over the continuation bytes to the start of the last character.
    size_t end = m_text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80) --end;
    // `end` is now the lead byte, so the whole character goes and the text stays valid UTF-8.
    m_text.erase(end);
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
}

void TextField::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    const gfx::Rect b = bounds();
    const bool empty = m_text.empty();
    // bullets returns by value, so the whole conditional makes a temporary string; binding it to a
    // const reference keeps it alive to the end of the method.
    const std::string& shown = empty ? m_placeholder : m_secureTextEntry ? bullets(m_text) : m_text;
    // The left inset comes on top of the margin. With bounds 200 wide and an inset of 20, x is 28
    // and the width 164, so the text ends at 192, 8 short of the right edge.
    const double x = b.x() + kTextInset + m_leftInset, width = std::max(0.0, b.width() - 2 * kTextInset - m_leftInset);
    const double lineHeight = std::ceil(sizeWithFont("Ag", m_font, { 1000, 1000 }).height);
    const double y = std::round(b.midY() - lineHeight / 2);
    double textWidth = 0;
    if (!shown.empty()) {
        context.setFillColor(empty ? gfx::Color::withWhite(0.6) : m_textColor);
        const gfx::Size drawn = drawInViewRect(
            context, shown, { x, y, width, lineHeight }, m_font, TextAlignment::Left, 1, LineBreakMode::TailTruncation);
        // A placeholder does not count, so the caret of an empty field stands at the start of the
        // line.
        if (!empty) textWidth = drawn.width;
    }
    if (isFirstResponder()) {
        context.setFillColor(gfx::Color(0.2, 0.4, 0.9));
        // Text that fills the width would push the caret into the right margin, so it stops there:
        // in a field 200 wide, at 192.
        context.fillRect({ std::min(x + textWidth + 1, b.maxX() - kTextInset), y, 2, lineHeight });
    }
}

} // namespace lumentra::ui
