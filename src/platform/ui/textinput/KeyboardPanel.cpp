/*
 * Draws an on-screen keyboard and sends what is typed on it to the window that holds it. The keys
 * are not stored: keys() works them out from the panel's bounds and the shift and layout flags,
 * and both drawing and touch handling ask it, so a finger meets the keys as they are laid out for
 * drawing. A key acts when the finger lifts, through press, which delivers text or a deletion to
 * the window or changes a flag, then asks for a redraw.
 */
#include "ui/textinput/KeyboardPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "graphics/BitmapContext.h"
#include "ui/core/Layer.h"
#include "ui/core/TextDrawing.h"
#include "ui/core/Touch.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

namespace {

// keys() makes one key of each byte, so these stay ASCII. It counts on three rows in each table,
// of at most ten characters, and at most seven in the third, where the side keys take three key
// widths.
constexpr const char* kLetterRows[] = { "qwertyuiop", "asdfghjkl", "zxcvbnm" };
constexpr const char* kDigitRows[] = { "1234567890", "-/:;()$&@\"", ".,?!'" };

std::string upper(std::string text)
{
    // The cast matters: toupper is undefined for a negative char.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The space between two keys, for rows of `rowHeight`.
double keyGap(double rowHeight)
{
    // A row 54 high gives 8.1, rounded to 8. Very low rows still get 2.
    return std::max(2.0, std::round(rowHeight * 0.15));
}

} // namespace

KeyboardPanel::KeyboardPanel()
{
    setBackgroundColor(gfx::Color(0.74, 0.76, 0.80));
}

// At a width of 320 a key takes 32. Nine letters start at 16 to sit centred, and seven start at
// 48, which is just the 1.5 keys that shift or backspace takes at either side.
std::vector<KeyboardPanel::Key> KeyboardPanel::keys() const
{
    // Four rows, each a quarter of the panel: two of characters, a third between shift (or nothing, among the
    // signs) and backspace, and the layout key, the space bar and return.
    const gfx::Rect b = bounds();
    const double rowHeight = b.height() / 4, gap = keyGap(rowHeight);
    const double keyWidth = b.width() / 10;
    const char* const* rows = m_digits ? kDigitRows : kLetterRows;
    std::vector<Key> keys;
    auto keyAt = [&](double x, double width, int row) {
        // Half the gap goes on the left and right, the whole gap above and below. With rows of 54
        // and a gap of 8, a slot 32 wide at x 0 in row 1 becomes a key at (4, 62), 24 by 38.
        return gfx::Rect(std::round(x + gap / 2), std::round(row * rowHeight + gap), std::round(width - gap),
            std::round(rowHeight - 2 * gap));
    };
    for (int row = 0; row < 3; ++row) {
        const std::string characters = rows[row];
        const double left = (b.width() - keyWidth * double(characters.size())) / 2;
        for (size_t i = 0; i < characters.size(); ++i) {
            const std::string text(1, characters[i]);
            keys.push_back({ KeyKind::Character, m_shifted ? upper(text) : text,
                keyAt(left + double(i) * keyWidth, keyWidth, row) });
        }
    }
    if (!m_digits) keys.push_back({ KeyKind::Shift, "⇧", keyAt(0, 1.5 * keyWidth, 2) });
    keys.push_back({ KeyKind::Backspace, "⌫", keyAt(b.width() - 1.5 * keyWidth, 1.5 * keyWidth, 2) });
    // The label names the layout the key leads to, not the one shown.
    keys.push_back({ KeyKind::Layout, m_digits ? "ABC" : "123", keyAt(0, 2.5 * keyWidth, 3) });
    keys.push_back({ KeyKind::Space, " ", keyAt(2.5 * keyWidth, 5 * keyWidth, 3) });
    keys.push_back({ KeyKind::Return, "return", keyAt(7.5 * keyWidth, 2.5 * keyWidth, 3) });
    return keys;
}

void KeyboardPanel::touchesBegan(const TouchSet&, const Event&)
{
    // The panel takes the finger: nothing under it is touched through the keyboard.
}

// The place of the lift decides, so a finger can slide to another key before it types. The keys
// are worked out again for each touch, as the press before may have changed shift or layout.
void KeyboardPanel::touchesEnded(const TouchSet& touches, const Event&)
{
    for (const auto& touch : touches) {
        const gfx::Point point = touch->locationInView(this);
        // A finger between two keys types one of them: each key takes half the gap around it.
        const double reach = keyGap(bounds().height() / 4) / 2;
        for (const Key& key : keys()) {
            if (!key.frame.insetBy(-reach, -reach).contains(point)) continue;
            press(key);
            // The reaches of two neighbours can meet, so the first match ends the search and one
            // touch presses one key.
            break;
        }
    }
}

void KeyboardPanel::press(const Key& key)
{
    // Without a window the text goes nowhere, but shift and layout still change.
    Window* target = window();
    switch (key.kind) {
    case KeyKind::Character:
        // Shift holds for one character. The key's text was made a capital when the keys were laid
        // out, so clearing the flag first does not alter what is delivered.
        m_shifted = false;
        if (target) target->deliverTypedText(key.text);
        break;
    case KeyKind::Space:
        if (target) target->deliverTypedText(" ");
        break;
    case KeyKind::Return:
        if (target) target->deliverTypedText("\n");
        break;
    case KeyKind::Backspace:
        if (target) target->deliverDeleteBackward();
        break;
    case KeyKind::Shift:
        m_shifted = !m_shifted;
        break;
    case KeyKind::Layout:
        m_digits = !m_digits;
        // The signs have no shift key to turn it off with, so shift does not carry over.
        m_shifted = false;
        break;
    }
    setNeedsDisplay();
}

void KeyboardPanel::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    const gfx::Rect b = bounds();
    context.setFillColor(gfx::Color::withWhite(0.45));
    context.fillRect({ b.x(), b.y(), b.width(), 1 });
    // For a panel 216 high, with rows of 54, the fonts come to 23 and 15 points.
    const txt::FontRef font = systemFontOfSize(std::round(b.height() / 4 * 0.42));
    const txt::FontRef small = systemFontOfSize(std::round(b.height() / 4 * 0.28));
    for (const Key& key : keys()) {
        const bool character = key.kind == KeyKind::Character;
        const bool lit = key.kind == KeyKind::Shift && m_shifted;
        context.setFillColor(
            character || key.kind == KeyKind::Space || lit ? gfx::Color::whiteColor() : gfx::Color(0.62, 0.65, 0.70));
        context.fillRect(key.frame);
        if (key.kind == KeyKind::Space) continue;
        // The size counts bytes. The shift and backspace signs take 3 in UTF-8 and "ABC" and "123"
        // have 3, so these keep the large font, while "return" with 6 gets the small one.
        const txt::FontRef& face = key.text.size() > 3 && key.kind != KeyKind::Character ? small : font;
        context.setFillColor(gfx::Color::withWhite(0.15));
        const gfx::Size size = sizeWithFont(key.text, face);
        drawInViewRect(context, key.text,
            { key.frame.x(), std::round(key.frame.midY() - size.height / 2), key.frame.width(), size.height }, face,
            TextAlignment::Center, 1, LineBreakMode::WordWrap);
    }
}

} // namespace lumentra::ui
