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
    const gfx::Size constraint(size.width > 0 ? size.width : unlimited, unlimited);
    return sizeWithFont(m_text, m_font, constraint, m_numberOfLines, m_lineBreakMode);
}

void Label::sizeToFit()
{
    const gfx::Size fit = sizeThatFits({ 0, 0 });
    setFrame({ frame().origin, fit });
}

void Label::drawRect(gfx::BitmapContext& context, const gfx::Rect& rect)
{
    const gfx::Rect b = bounds();
    // At least one line, however low the label: the platform draws it clipped rather than not at all.
    const double line = lineHeightOf(m_font);
    const double height = std::max(b.height(), line);
    const gfx::Size needed = sizeWithFont(m_text, m_font, { b.width(), height }, m_numberOfLines, m_lineBreakMode);
    const gfx::Rect textRect(b.x(), b.y() + std::round((b.height() - needed.height) / 2), b.width(), needed.height);
    if (m_shadowColor) {
        context.setFillColor(*m_shadowColor);
        drawInViewRect(context, m_text, textRect.offsetBy(m_shadowOffset.width, m_shadowOffset.height), m_font,
            m_alignment, m_numberOfLines, m_lineBreakMode);
    }
    context.setFillColor(m_textColor);
    drawInViewRect(context, m_text, textRect, m_font, m_alignment, m_numberOfLines, m_lineBreakMode);
}

} // namespace lumentra::ui
