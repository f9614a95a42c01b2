#pragma once
// Where things lie on a page sheet, all in page pixels with y growing upwards from the page's lower edge: the
// sizes of its power-of-two bitmaps and the share of them the page takes, the HUD buttons' rectangles, the
// title band above the text and the page-number band at the foot.
//
// The text rectangle's y is the margin under the text (35 points on a phone, 45 on a tablet) although it is
// called the "top" inset where the page geometry is set: bitmaps are drawn with y up. The margin above the text
// (50 or 70 points) holds the HUD row and the title.
#include <array>
#include <optional>

#include "graphics/Rect.h"
#include "graphics/Size.h"

namespace lumentra {

// The smallest power of two not below `length` truncated to a whole number (1 stays 1, 0 gives 1).
unsigned powerOfTwoAtLeast(double length);

enum class HudButton { Library, Contents, Brightness, Search, Font, Bookmark, Lock };

struct SheetLayout {
    // Bitmap sizes: the page rectangle's sides raised to powers of two, and the page's share of them.
    unsigned width = 0;
    unsigned height = 0;
    double maxS = 0;
    double maxT = 0;
    // Copies of the text rectangle's origin.
    double leftMargin = 0;
    double topMargin = 0;

    gfx::Rect titleRect;
    unsigned titleTextureWidth = 0;
    unsigned titleTextureHeight = 0;
    double titleMaxS = 0;
    double titleMaxT = 0;
    gfx::Rect pageNumberRect;

    // Each button's rectangle, in the order the sheet makes them (library, contents, brightness, search, font,
    // bookmark, lock); no lock button on a tablet.
    std::array<std::optional<gfx::Rect>, 7> buttons;

    // `mode` 0 one page, 1 a two-page spread; `scale` the screen scale.
    static SheetLayout make(const gfx::Rect& pageRect, const gfx::Rect& textRect, int mode, bool tablet, double scale);
};

} // namespace lumentra
