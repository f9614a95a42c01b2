/*
 * Breaks a string in one font into lines, then measures or draws them. Both go through layOut, so
 * a measurement and a drawing given the same text, font, box and limits break their lines alike.
 * drawLines places the lines from the top down in a space where y grows upwards, and the view
 * variants flip the context about the rectangle before calling it. The text takes the context's
 * current fill colour, so a caller sets that before drawing.
 */
#include "text/StringDrawing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/Text.h"
#include "graphics/BitmapContext.h"
#include "text/AttributedString.h"
#include "text/Attributes.h"
#include "text/Font.h"
#include "text/Line.h"
#include "text/Typesetter.h"

namespace lumentra::txt {

namespace {

// The platform's system font is Helvetica; the font table answers it with an installed sans face.
constexpr const char* kSystemFontName = "Helvetica";
constexpr const char* kBoldSystemFontName = "Helvetica-Bold";

// lines and widths run in parallel, index for index. Both stay empty when nothing could be laid
// out, while lineHeight is set even then.
struct Layout {
    std::vector<txt::LineRef> lines;
    std::vector<double> widths; // without trailing white space
    double lineHeight = 0;
    gfx::Size size;
};

struct Limits {
    size_t maxLines = 0; // 0: as many as the height holds
    StringLineBreak mode = StringLineBreak::WordWrap;
};

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The rest of the text on one line of at most `width`: as many of its characters as fit, half from its start
// and half from its end, around "…"; null when not even "…" fits.
txt::LineRef middleTruncatedLine(std::u16string_view rest, const txt::Attributes& attributes, double width)
{
    // Builds the candidate that keeps about `keep` code units, the odd one going to the start: 5
    // gives 3 from the start and 2 from the end.
    auto lineOf = [&](size_t keep) {
        size_t head = (keep + 1) / 2;
        size_t tail = keep / 2;
        // Neither cut may split a surrogate pair. The head grows by one unit to take in the whole
        // pair, while the tail starts one unit later and drops its half.
        if (head < rest.size() && isLowSurrogate(rest[head])) ++head;
        size_t tailStart = rest.size() - tail;
        if (tailStart < rest.size() && isLowSurrogate(rest[tailStart])) ++tailStart;
        std::u16string text(rest.substr(0, head));
        text += u'\u2026';
        if (tailStart > head) text += rest.substr(tailStart);
        return txt::Line::create(txt::AttributedString(text, attributes));
    };
    auto fits = [&](const txt::LineRef& line) {
        return line->typographicBounds().width - line->trailingWhitespaceWidth() <= width;
    };
    // Once the bare ellipsis is known to fit, `low` always stands for a length that fits, so the
    // search can return it without another check.
    if (!fits(lineOf(0))) return nullptr;
    size_t low = 0, high = rest.size();
    while (low < high) {
        // Rounded up so that the range shrinks at each step: with low 3 and high 4, rounding down
        // would try 3 again and never end.
        const size_t middle = (low + high + 1) / 2;
        if (fits(lineOf(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    return lineOf(low);
}

Layout layOut(
    std::string_view text, const txt::FontRef& font, gfx::Size constraint, const gfx::Color* color, Limits limits = {})
{
    Layout layout;
    layout.lineHeight = std::ceil(font->ascent() + font->descent() + font->leading());
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (text.empty() || !(constraint.width > 0) || !(layout.lineHeight > 0)) return layout;
    size_t maxLines = size_t(std::clamp(std::floor(constraint.height / layout.lineHeight), 0.0, 1e9));
    if (limits.maxLines) maxLines = std::min(maxLines, limits.maxLines);
    txt::Attributes attributes;
    attributes.set(txt::AttributeKey::Font, font);
    if (color) attributes.set(txt::AttributeKey::ForegroundColor, *color);
    auto string = std::make_shared<const txt::AttributedString>(fnd::toUtf16(text), attributes);
    txt::Typesetter typesetter(string);
    const long length = long(string->string().size());
    long start = 0;
    while (start < length && layout.lines.size() < maxLines) {
        const long count = typesetter.suggestLineBreak(start, constraint.width);
        // Without progress the loop would never end, so a break of zero length stops the layout
        // with the lines made so far.
        if (count <= 0) break;
        // Truncation applies only to the last line allowed, and only when text would be left over
        // after it. Earlier lines, and text that ends in time, break normally.
        if (limits.mode == StringLineBreak::TailTruncation && layout.lines.size() + 1 == maxLines
            && start + count < length) {
            // The last line kept takes the rest of the text, cut with an ellipsis where the width ends.
            txt::LineRef rest = typesetter.createLine({ start, length - start });
            txt::LineRef cut = rest->truncatedLine(constraint.width);
            // When no truncated line can be made, the line falls back to its ordinary break and
            // the remaining text is left out.
            layout.lines.push_back(cut ? cut : typesetter.createLine({ start, count }));
            start = length;
        } else if (limits.mode == StringLineBreak::MiddleTruncation && layout.lines.size() + 1 == maxLines
            && start + count < length) {
            const std::u16string_view rest = std::u16string_view(string->string()).substr(size_t(start));
            txt::LineRef cut = middleTruncatedLine(rest, attributes, constraint.width);
            layout.lines.push_back(cut ? cut : typesetter.createLine({ start, count }));
            start = length;
        } else {
            layout.lines.push_back(typesetter.createLine({ start, count }));
            start += count;
        }
        const txt::Line& line = *layout.lines.back();
        layout.widths.push_back(line.typographicBounds().width - line.trailingWhitespaceWidth());
    }
    double widest = 0;
    for (double width : layout.widths) widest = std::max(widest, width);
    // The width is rounded up so that the box is never narrower than its widest line. The height
    // counts only the lines laid out, not the height offered.
    layout.size = { std::ceil(widest), layout.lineHeight * double(layout.lines.size()) };
    return layout;
}

void drawLines(gfx::BitmapContext& context, const Layout& layout, const gfx::Rect& rect, const txt::FontRef& font,
    StringAlignment alignment)
{
    const gfx::Point saved = context.textPosition();
    // The top edge is the larger y here, so the lines work downwards by subtraction.
    double top = rect.y() + rect.height();
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const double slack = rect.width() - layout.widths[i];
        const double x = alignment == StringAlignment::Left ? 0
            : alignment == StringAlignment::Center          ? slack / 2
                                                            : slack;
        // The text position is the baseline, which lies one ascent below the top of the line.
        context.setTextPosition({ rect.x() + x, top - font->ascent() });
        layout.lines[i]->draw(context);
        top -= layout.lineHeight;
    }
    context.setTextPosition(saved);
}

} // namespace

txt::FontRef systemFontOfSize(double size)
{
    return txt::Font::create(kSystemFontName, size);
}

txt::FontRef boldSystemFontOfSize(double size)
{
    return txt::Font::create(kBoldSystemFontName, size);
}

gfx::Size sizeWithFont(std::string_view text, const txt::FontRef& font, gfx::Size constraint)
{
    return layOut(text, font, constraint, nullptr).size;
}

gfx::Size drawInRect(gfx::BitmapContext& context, std::string_view text, const gfx::Rect& rect,
    const txt::FontRef& font, StringAlignment alignment)
{
    // The fill colour is passed on as the text's foreground attribute; the measuring calls pass
    // null, since they draw nothing.
    const gfx::Color color = context.fillColor();
    const Layout layout = layOut(text, font, rect.size, &color);
    drawLines(context, layout, rect, font, alignment);
    return layout.size;
}

gfx::Size sizeWithFont(
    std::string_view text, const txt::FontRef& font, gfx::Size constraint, size_t maxLines, StringLineBreak mode)
{
    return layOut(text, font, constraint, nullptr, { maxLines, mode }).size;
}

gfx::Size drawInViewRect(gfx::BitmapContext& context, std::string_view text, const gfx::Rect& rect,
    const txt::FontRef& font, StringAlignment alignment, size_t maxLines, StringLineBreak mode)
{
    const gfx::Color color = context.fillColor();
    const Layout layout = layOut(text, font, rect.size, &color, { maxLines, mode });
    // Back to y up about the rectangle, so that the glyphs stand upright.
    context.saveGState();
    // Together with the scale below, this maps y to 2 * rect.y() + rect.height() - y, which swaps
    // the rectangle's edges and leaves it in place. With y 10 and height 20, 10 goes to 30 and 30
    // to 10.
    context.translateCTM(0, 2 * rect.y() + rect.height());
    context.scaleCTM(1, -1);
    drawLines(context, layout, rect, font, alignment);
    context.restoreGState();
    return layout.size;
}

namespace {
// Wide and tall enough for any text a screen shows.
constexpr double kUnlimited = 1e7;
} // namespace

gfx::Size sizeWithFont(std::string_view text, const txt::FontRef& font)
{
    return layOut(text, font, { kUnlimited, kUnlimited }, nullptr).size;
}

gfx::Size sizeWithFont(std::string_view text, const txt::FontRef& font, double width)
{
    return layOut(text, font, { width, kUnlimited }, nullptr).size;
}

gfx::Size drawInViewRect(
    gfx::BitmapContext& context, std::string_view text, const gfx::Rect& rect, const txt::FontRef& font)
{
    return drawInViewRect(context, text, rect, font, StringAlignment::Left, 0, StringLineBreak::TailTruncation);
}

gfx::Size drawAtViewPoint(
    gfx::BitmapContext& context, std::string_view text, gfx::Point point, const txt::FontRef& font)
{
    // The measured size becomes the box for a second layout. Its height is a whole multiple of the
    // line height, so the same number of lines fits again. The minimum of 1 keeps the rectangle
    // from being empty.
    const gfx::Size size = sizeWithFont(text, font);
    return drawInViewRect(context, text, { point.x, point.y, std::max(size.width, 1.0), std::max(size.height, 1.0) },
        font, StringAlignment::Left, 0, StringLineBreak::WordWrap);
}

gfx::Point endOfText(std::string_view text, const txt::FontRef& font, double width)
{
    const Layout layout = layOut(text, font, { width, kUnlimited }, nullptr);
    if (layout.lines.empty()) return {};
    return { layout.widths.back(), layout.lineHeight * double(layout.lines.size() - 1) };
}

} // namespace lumentra::txt
