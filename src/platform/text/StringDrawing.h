#pragma once
// Plain text in one font measured and drawn into a rectangle, word-wrapped as the platform's string drawing
// does: lines break at word boundaries (a word wider than the rectangle is broken between characters), only
// whole lines that fit the rectangle's height are kept, and each line's trailing white space is not counted.
// It lives with the text so that code below the toolkit (the book engine's generated covers) draws titles as the
// screens do; the screens reach it through ui/TextDrawing.h.
#include <cstddef>
#include <string_view>

#include "graphics/Forward.h"
#include "graphics/Rect.h"
#include "graphics/Size.h"
#include "text/Forward.h"

namespace lumentra::txt {

enum class StringAlignment { Left, Center, Right };

// What happens to text that does not fit: the lines that fit are kept (WordWrap), or the last line kept ends
// in "…" where the width ends (TailTruncation), or the last line kept shows the start and the end of the rest
// of the text with "…" between them (MiddleTruncation).
enum class StringLineBreak { WordWrap, TailTruncation, MiddleTruncation };

// The system font at `size`; never returns null.
txt::FontRef systemFontOfSize(double size);
// Its bold face; never returns null.
txt::FontRef boldSystemFontOfSize(double size);

// The size that `text` (UTF-8) needs within `constraint`: the widest kept line and the height of the kept
// lines, both rounded up to whole units.
gfx::Size sizeWithFont(std::string_view text, const txt::FontRef& font, gfx::Size constraint);

// Draws the kept lines in the context's fill colour from the top edge of `rect` (user space, y up) downward,
// each aligned within the rectangle's width; answers the size they take, as `sizeWithFont` measures it.
gfx::Size drawInRect(gfx::BitmapContext& context, std::string_view text, const gfx::Rect& rect,
    const txt::FontRef& font, StringAlignment alignment);

// The same with at most `maxLines` lines (0: no limit beyond the height), the last one cut as `mode` says.
gfx::Size sizeWithFont(
    std::string_view text, const txt::FontRef& font, gfx::Size constraint, size_t maxLines, StringLineBreak mode);

// As drawInRect, in a view's drawing context (y down, as drawRect gets it), `rect` in those coordinates, with
// the limits of the sizeWithFont above.
gfx::Size drawInViewRect(gfx::BitmapContext& context, std::string_view text, const gfx::Rect& rect,
    const txt::FontRef& font, StringAlignment alignment, size_t maxLines, StringLineBreak mode);

// --- The platform's string drawing, in a view's drawing context (y down), the text in the context's fill colour.
// The size of `text` on one line, unwrapped (each line break of the text still starts a line).
gfx::Size sizeWithFont(std::string_view text, const txt::FontRef& font);
// The size of `text` wrapped to `width`, with no limit on its height.
gfx::Size sizeWithFont(std::string_view text, const txt::FontRef& font, double width);
// Draws the lines that fit in `rect`, the last one kept cut with "…" where the width ends; answers their size.
gfx::Size drawInViewRect(
    gfx::BitmapContext& context, std::string_view text, const gfx::Rect& rect, const txt::FontRef& font);
// Draws `text` on one line with its top-left corner at `point`; answers its size.
gfx::Size drawAtViewPoint(
    gfx::BitmapContext& context, std::string_view text, gfx::Point point, const txt::FontRef& font);

// Where the text ends when wrapped to `width`: after the last line's last character (trailing white space not
// counted), at the top of that line, from the top-left of the text; (0, 0) for an empty text.
gfx::Point endOfText(std::string_view text, const txt::FontRef& font, double width);

} // namespace lumentra::txt
