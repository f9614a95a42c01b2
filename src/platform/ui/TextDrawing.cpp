/*
 * Measures and draws wrapped text through one shared routine, layOut, so a measured size and the
 * drawn lines follow the same breaks. Measuring passes no colour; drawing passes the context's
 * fill colour, which becomes an attribute of the text. Nothing is cached, so each call sets the
 * text again.
 */
#include "ui/TextDrawing.h"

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

namespace lumentra::ui {

namespace {

// The platform's system font is Helvetica; the font table answers it with an installed sans face.
constexpr const char* kSystemFontName = "Helvetica";

// The lines and widths run in parallel, one width for each line.
struct Layout {
    std::vector<txt::LineRef> lines;
    std::vector<double> widths; // without trailing white space
    double lineHeight = 0;
    gfx::Size size;
};

Layout layOut(std::string_view text, const txt::FontRef& font, gfx::Size constraint, const gfx::Color* color)
{
    Layout layout;
    layout.lineHeight = std::ceil(font->ascent() + font->descent() + font->leading());
    // Leaves the size at zero with no lines; the negated tests also catch NaN.
    if (text.empty() || !(constraint.width > 0) || !(layout.lineHeight > 0)) return layout;
    // Whole lines only: a height of 50 with lines of 20 keeps 2.
    const size_t maxLines = size_t(std::max(0.0, std::floor(constraint.height / layout.lineHeight)));
    txt::Attributes attributes;
    attributes.set(txt::AttributeKey::Font, font);
    if (color) attributes.set(txt::AttributeKey::ForegroundColor, *color);
    auto string = std::make_shared<const txt::AttributedString>(fnd::toUtf16(text), attributes);
    txt::Typesetter typesetter(string);
    const long length = long(string->string().size());
    double widest = 0;
    for (long start = 0; start < length && layout.lines.size() < maxLines;) {
        const long count = typesetter.suggestLineBreak(start, constraint.width);
        // Without progress the loop would never end.
        if (count <= 0) break;
        txt::LineRef line = typesetter.createLine({ start, count });
        const double width = line->typographicBounds().width - line->trailingWhitespaceWidth();
        widest = std::max(widest, width);
        layout.lines.push_back(std::move(line));
        layout.widths.push_back(width);
        start += count;
    }
    // A widest line of 81.3 on two lines of 20 gives 82 × 40.
    layout.size = { std::ceil(widest), layout.lineHeight * double(layout.lines.size()) };
    return layout;
}

} // namespace

txt::FontRef systemFontOfSize(double size)
{
    return txt::Font::create(kSystemFontName, size);
}

gfx::Size sizeWithFont(std::string_view text, const txt::FontRef& font, gfx::Size constraint)
{
    return layOut(text, font, constraint, nullptr).size;
}

gfx::Size drawInRect(gfx::BitmapContext& context, std::string_view text, const gfx::Rect& rect,
    const txt::FontRef& font, TextAlignment alignment)
{
    const gfx::Color color = context.fillColor();
    const Layout layout = layOut(text, font, rect.size, &color);
    const gfx::Point saved = context.textPosition();
    // Starts at the upper edge, as y grows upward. With y 100, height 50, ascent 15 and lines of
    // 20, the baselines fall at 135 and 115.
    double top = rect.y() + rect.height();
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const double slack = rect.width() - layout.widths[i];
        // A line of 60 in a width of 100 leaves 40, so it starts at 0, 20 or 40.
        const double x = alignment == TextAlignment::Left ? 0 : alignment == TextAlignment::Center ? slack / 2 : slack;
        context.setTextPosition({ rect.x() + x, top - font->ascent() });
        layout.lines[i]->draw(context);
        top -= layout.lineHeight;
    }
    // The caller's text position is put back, since drawing moved it.
    context.setTextPosition(saved);
    return layout.size;
}

} // namespace lumentra::ui
