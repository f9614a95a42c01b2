#pragma once
// The phone's on-screen keyboard as the window shows it while a text input is first responder: a grey panel
// along the bottom of the screen with four rows of keys, 216 points high in portrait and 162 in landscape. It
// takes the touches that land on it, and a key types when the finger lifts on it, into the window's first
// responder as the physical keyboard types: letters (lower case; upper case for one letter after shift),
// digits and signs behind the "123" key, space, backspace and return. Main thread only.
#include <string>
#include <vector>

#include "ui/core/View.h"

namespace lumentra::ui {

class KeyboardPanel : public View {
public:
    static constexpr double kPortraitHeight = 216;
    static constexpr double kLandscapeHeight = 162;

    enum class KeyKind { Character, Shift, Backspace, Layout, Space, Return };
    struct Key {
        KeyKind kind;
        // What a character key types, and what a key shows.
        std::string text;
        // In the panel's coordinates.
        gfx::Rect frame;
    };

    KeyboardPanel();

    // The panel's height for a screen in that orientation family.
    static double heightFor(bool landscape) { return landscape ? kLandscapeHeight : kPortraitHeight; }

    // The keys as they are laid out now (they change with shift and the layout key).
    std::vector<Key> keys() const;
    bool isShifted() const { return m_shifted; }
    bool showsDigits() const { return m_digits; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

private:
    void press(const Key& key);

    bool m_shifted = false;
    bool m_digits = false;
};

} // namespace lumentra::ui
