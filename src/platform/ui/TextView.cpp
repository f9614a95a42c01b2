/*
 * Shows wrapped text by placing one page view, as large as the content, inside a scroll view.
 * Changes of text, font or width go through relayout, which measures the text, sets the content
 * size and resizes the page; a colour change only repaints.
 */
#include "ui/TextView.h"

#include <cmath>

#include "graphics/BitmapContext.h"
#include "ui/TextDrawing.h"

namespace lumentra::ui {

// The wrapped text, as large as the content.
class TextView::Page : public View {
public:
    Page() { setUserInteractionEnabled(false); }
    std::string text;
    txt::FontRef font;
    gfx::Color color = gfx::Color::blackColor();

    void drawRect(gfx::BitmapContext& context, const gfx::Rect&) override
    {
        const gfx::Rect b = bounds();
        context.setFillColor(color);
        // The inset must match the margins that relayout takes off, or the drawn lines would break
        // differently from the measured ones.
        drawInViewRect(
            context, text, b.insetBy(kMargin, kMargin), font, TextAlignment::Left, 0, LineBreakMode::WordWrap);
    }
};

TextView::TextView(const gfx::Rect& frame)
    : ScrollView(frame)
    , m_font(systemFontOfSize(17))
    , m_page(std::make_shared<Page>())
{
    setBackgroundColor(gfx::Color::whiteColor());
    setClipsToBounds(true);
    m_page->font = m_font;
    addSubview(m_page);
    relayout();
}

TextView::~TextView() = default;

void TextView::setText(std::string text)
{
    m_text = std::move(text);
    m_page->text = m_text;
    relayout();
}

void TextView::setFont(txt::FontRef font)
{
    // Ignoring null keeps the font usable for measuring at all times.
    if (!font) return;
    m_font = std::move(font);
    m_page->font = m_font;
    relayout();
}

gfx::Color TextView::textColor() const
{
    return m_page->color;
}

void TextView::setTextColor(const gfx::Color& color)
{
    m_page->color = color;
    m_page->setNeedsDisplay();
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    // Scrolling changes only the bounds' origin, so comparing widths avoids wrapping the text
    // again on each move.
    if (bounds().width() != m_laidOutWidth) relayout();
}

void TextView::relayout()
{
    const double width = bounds().width();
    m_laidOutWidth = width;
    const double textWidth = std::max(0.0, width - 2 * kMargin);
    const gfx::Size textSize
        = m_text.empty() ? gfx::Size() : sizeWithFont(m_text, m_font, { textWidth, 1e7 }, 0, LineBreakMode::WordWrap);
    // At width 320 the text wraps to 304; a text height of 100 gives content of 320 × 116.
    const gfx::Size content(width, std::ceil(textSize.height) + 2 * kMargin);
    setContentSize(content);
    m_page->setFrame({ 0, 0, content.width, content.height });
    m_page->setNeedsDisplay();
}

} // namespace lumentra::ui
