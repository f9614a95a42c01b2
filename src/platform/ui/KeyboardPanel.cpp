/*
 * Paints a picture of a phone keyboard: a thin line at the edge where y starts, three rows of
 * white letter keys and one wide bar in the fourth row. All sizes are worked out from the bounds
 * on each draw, so no layout is stored between draws.
 */
#include "ui/KeyboardPanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/BitmapContext.h"
#include "ui/Layer.h"
#include "ui/TextDrawing.h"

namespace lumentra::ui {

namespace {

constexpr const char* kRows[] = { "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM" };

} // namespace

KeyboardPanel::KeyboardPanel()
{
    setBackgroundColor(gfx::Color(0.74, 0.76, 0.80));
}

void KeyboardPanel::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    const gfx::Rect b = bounds();
    // Four rows of keys: three of letters and one with the space bar, each row a quarter of the panel.
    const double rowHeight = b.height() / 4, gap = std::max(2.0, std::round(rowHeight * 0.15));
    // Ten columns fit the longest row. At 320 wide a column is 32, so nine letters start at (320 -
    // 288) / 2 = 16 and seven at 48.
    const double keyWidth = b.width() / 10;
    const txt::FontRef font = systemFontOfSize(std::round(rowHeight * 0.42));
    context.setFillColor(gfx::Color::withWhite(0.45));
    context.fillRect({ b.x(), b.y(), b.width(), 1 });
    for (int row = 0; row < 4; ++row) {
        const double y = b.y() + row * rowHeight + gap;
        // At 216 high a row is 54 and the gap 8, so letter keys are 38 high and the bar 42.
        const double h = rowHeight - 2 * gap + (row == 3 ? gap / 2 : 0);
        // Has to come before the lookup in kRows, which has three entries.
        if (row == 3) {
            context.setFillColor(gfx::Color::whiteColor());
            context.fillRect({ std::round(b.x() + 2.5 * keyWidth), y, std::round(5 * keyWidth), h });
            continue;
        }
        const std::string keys = kRows[row];
        const double left = b.x() + (b.width() - keyWidth * double(keys.size())) / 2;
        for (size_t i = 0; i < keys.size(); ++i) {
            const gfx::Rect key { std::round(left + double(i) * keyWidth + gap / 2), y, std::round(keyWidth - gap), h };
            // Set again for each key, because the previous letter left the dark fill behind.
            context.setFillColor(gfx::Color::whiteColor());
            context.fillRect(key);
            context.setFillColor(gfx::Color::withWhite(0.15));
            const gfx::Size size = sizeWithFont(std::string(1, keys[i]), font);
            drawInViewRect(context, std::string(1, keys[i]),
                { key.x(), std::round(key.midY() - size.height / 2), key.width(), size.height }, font,
                TextAlignment::Center, 1, LineBreakMode::WordWrap);
        }
    }
}

} // namespace lumentra::ui
