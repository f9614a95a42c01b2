#pragma once
// Plain text in one font measured and drawn into a rectangle, word-wrapped as the platform's string drawing
// does: lines break at word boundaries (a word wider than the rectangle is broken between characters), only
// whole lines that fit the rectangle's height are kept, and each line's trailing white space is not counted.
#include <string_view>

#include "graphics/Forward.h"
#include "graphics/Rect.h"
#include "graphics/Size.h"
#include "text/Forward.h"

namespace lumentra::ui {

enum class TextAlignment { Left, Center, Right };

// The system font at `size`; never returns null.
txt::FontRef systemFontOfSize(double size);

// The size that `text` (UTF-8) needs within `constraint`: the widest kept line and the height of the kept
// lines, both rounded up to whole units.
gfx::Size sizeWithFont(std::string_view text, const txt::FontRef& font, gfx::Size constraint);

// Draws the kept lines in the context's fill colour from the top edge of `rect` (user space, y up) downward,
// each aligned within the rectangle's width; answers the size they take, as `sizeWithFont` measures it.
gfx::Size drawInRect(gfx::BitmapContext& context, std::string_view text, const gfx::Rect& rect,
    const txt::FontRef& font, TextAlignment alignment);

} // namespace lumentra::ui
