#pragma once
// The phone's on-screen keyboard as the window shows it while a text input is first responder: a grey panel
// along the bottom of the screen with rows of keys, 216 points high in portrait and 162 in landscape. It takes
// the touches that land on it; what it types comes from the host's keys and the test driver. Main thread only.
#include "ui/View.h"

namespace lumentra::ui {

class KeyboardPanel : public View {
public:
    static constexpr double kPortraitHeight = 216;
    static constexpr double kLandscapeHeight = 162;

    KeyboardPanel();

    // The panel's height for a screen in that orientation family.
    static double heightFor(bool landscape) { return landscape ? kLandscapeHeight : kPortraitHeight; }

    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;
};

} // namespace lumentra::ui
