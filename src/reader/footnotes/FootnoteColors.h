#pragma once
// The colours a footnote's text shows in: the book's own page colours, so that a note read on a dark page is not a
// white box. Without them the text view keeps its plain black on white.
#include "graphics/Color.h"

namespace lumentra {

struct FootnoteColors {
    gfx::Color text;
    gfx::Color background;
};

} // namespace lumentra
