/*
 * Keeps a text with its look and draws it centred in the height of the bounds. The setters store a
 * value and ask for a redraw; nothing is measured until drawing or a size query. Drawing first
 * settles the font through fontToDraw, then measures the text in that font, and places the shadow
 * and the text from that one measurement.
 */
#include "ui/controls/Label.h"

#include <algorithm>
#include <cmath>

#include "graphics/BitmapContext.h"
#include "text/Font.h"

namespace lumentra::ui {

namespace {

constexpr double kDefaultFontSize = 17;

double lineHeightOf(const txt::FontRef& font)
{
    return std::ceil(font->ascent() + font->descent() + font->leading());
}

} // namespace

Label::Label(const gfx::Rect& frame)
    : View(frame)
    , m_font(systemFontOfSize(kDefaultFontSize))
{
    setBackgroundColor(gfx::Color::whiteColor());
    // A label takes no touches: they go to what lies under it.
    setUserInteractionEnabled(false);
}

void Label::setText(std::string text)
{
    if (text == m_text) return;
    m_text = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(txt::FontRef font)
{
    if (!font) font = systemFontOfSize(kDefaultFontSize);
    m_font = std::move(font);
    setNeedsDisplay();
}

void Label::setTextColor(const gfx::Color& color)
{
    if (color == m_textColor) return;
    m_textColor = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    if (alignment == m_alignment) return;
    m_alignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(size_t lines)
{
    if (lines == m_numberOfLines) return;
    m_numberOfLines = lines;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    if (mode == m_lineBreakMode) return;
    m_lineBreakMode = mode;
    setNeedsDisplay();
}

void Label::setShadowColor(std::optional<gfx::Color> color)
{
    m_shadowColor = color;
    setNeedsDisplay();
}

void Label::setShadowOffset(gfx::Size offset)
{
    m_shadowOffset = offset;
    setNeedsDisplay();
}

gfx::Size Label::sizeThatFits(gfx::Size size) const
{
    // Far beyond any screen, yet a count of lines that fits a size_t.
    const double unlimited = 1e6;
    // Only the offered width limits the text; its height is ignored. A width of 0 or less means no
    // limit, which sizeToFit relies on.
    const gfx::Size constraint(size.width > 0 ? size.width : unlimited, unlimited);
    return sizeWithFont(m_text, m_font, constraint, m_numberOfLines, m_lineBreakMode);
}

void Label::sizeToFit()
{
    const gfx::Size fit = sizeThatFits({ 0, 0 });
    setFrame({ frame().origin, fit });
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFontSizeToFitWidth = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumFontSize(double size)
{
    m_minimumFontSize = size;
    setNeedsDisplay();
}

txt::FontRef Label::fontToDraw() const
{
    if (!m_adjustsFontSizeToFitWidth || m_numberOfLines != 1 || m_text.empty()) return m_font;
    const double width = bounds().width();
    const double wide = sizeWithFont(m_text, m_font).width;
    // The second test keeps the division below from meeting a zero width.
    if (wide <= width || wide <= 0) return m_font;
    // Text widths grow with the size nearly in proportion: shrink by the ratio, then step down until it fits.
    const double smallest = std::max(m_minimumFontSize, 1.0);
    // A 17-point text 200 wide in a label 150 wide starts at floor(17 * 150 / 200) = 12.
    double size = std::max(smallest, std::floor(m_font->size() * width / wide));
    txt::FontRef font = m_font->withSize(size);
    // Ends at the smallest size even if the text is still too wide; drawRect then cuts it by the
    // line break mode.
    while (size > smallest && sizeWithFont(m_text, font).width > width) {
        size = std::max(smallest, size - 1);
        font = m_font->withSize(size);
    }
    return font;
}

void Label::drawRect(gfx::BitmapContext& context, const gfx::Rect& rect)
{
    const txt::FontRef drawn = fontToDraw();
    const gfx::Rect b = bounds();
    // At least one line, however low the label: the platform draws it clipped rather than not at all.
    const double line = lineHeightOf(drawn);
    const double height = std::max(b.height(), line);
    const gfx::Size needed = sizeWithFont(m_text, drawn, { b.width(), height }, m_numberOfLines, m_lineBreakMode);
    // The offset turns negative when the text is taller than the label: a height of 10 and a text
    // of 20 give -5, so it sticks out equally above and below.
    const gfx::Rect textRect(b.x(), b.y() + std::round((b.height() - needed.height) / 2), b.width(), needed.height);
    // The shadow goes first so that the text covers it where they overlap.
    if (m_shadowColor) {
        context.setFillColor(*m_shadowColor);
        drawInViewRect(context, m_text, textRect.offsetBy(m_shadowOffset.width, m_shadowOffset.height), drawn,
            m_alignment, m_numberOfLines, m_lineBreakMode);
    }
    context.setFillColor(m_textColor);
    drawInViewRect(context, m_text, textRect, drawn, m_alignment, m_numberOfLines, m_lineBreakMode);
}

} // namespace lumentra::ui
