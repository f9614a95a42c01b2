/*
 * Shows wrapped text on a Page subview that is as large as the content, while the scroll view
 * around it moves. m_text is the master copy; each change is copied to the page and followed by
 * relayout, which measures the text, sets the content size and resizes the page. Typed changes go
 * through typed(), which also scrolls to the end and tells the delegate. The caret is a flag on
 * the page, switched as the view gains and loses first responder.
 */
#include "ui/textinput/TextView.h"

#include <cmath>

#include "graphics/BitmapContext.h"
#include "text/Font.h"
#include "ui/gestures/TapGestureRecognizer.h"
#include "ui/core/TextDrawing.h"
#include "ui/textinput/TextViewDelegate.h"

namespace lumentra::ui {

// The wrapped text, as large as the content.
class TextView::Page : public View {
public:
    // The page takes no touches itself, so taps on the text are left to the text view's
    // recognizer.
    Page() { setUserInteractionEnabled(false); }
    std::string text;
    txt::FontRef font;
    gfx::Color color = gfx::Color::blackColor();
    bool caret = false;

    void drawRect(gfx::BitmapContext& context, const gfx::Rect&) override
    {
        const gfx::Rect b = bounds();
        context.setFillColor(color);
        const gfx::Rect area = b.insetBy(kMargin, kMargin);
        drawInViewRect(context, text, area, font, TextAlignment::Left, 0, LineBreakMode::WordWrap);
        if (!caret) return;
        // Measured with the same font and width as the drawing above, so that the caret falls on
        // the line where the wrapped text ends.
        const gfx::Point end = endOfText(text, font, area.width());
        const double lineHeight = std::ceil(font->ascent() + font->descent() + font->leading());
        context.setFillColor(gfx::Color(0.2, 0.4, 0.9));
        // Kept inside the margins: on a page 100 wide the area ends at 92, so the caret, 2 wide,
        // starts at 90 at most.
        context.fillRect({ std::min(area.x() + end.x + 1, area.maxX() - 2), area.y() + end.y, 2, lineHeight });
    }
};

TextView::TextView(const gfx::Rect& frame)
    : ScrollView(frame)
    , m_font(systemFontOfSize(17))
    , m_page(std::make_shared<Page>())
{
    setBackgroundColor(gfx::Color::whiteColor());
    setClipsToBounds(true);
    // The page has no font of its own to fall back on, and its drawing reads the font's metrics.
    m_page->font = m_font;
    addSubview(m_page);
    m_tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) {
        if (m_editable) becomeFirstResponder();
    });
    addGestureRecognizer(m_tap);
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

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable && isFirstResponder()) resignFirstResponder();
}

bool TextView::canBecomeFirstResponder() const
{
    // The delegate takes a non-const view, hence the cast. It is asked at every call on an
    // editable view, not just once per editing session.
    return m_editable && (!m_delegate || m_delegate->textViewShouldBeginEditing(const_cast<TextView&>(*this)));
}

bool TextView::canResignFirstResponder() const
{
    return !m_delegate || m_delegate->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder()
{
    m_page->caret = true;
    m_page->setNeedsDisplay();
    if (m_delegate) m_delegate->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder()
{
    m_page->caret = false;
    m_page->setNeedsDisplay();
    if (m_delegate) m_delegate->textViewDidEndEditing(*this);
}

void TextView::insertText(const std::string& text)
{
    if (!m_editable) return;
    m_text += text;
    typed();
}

void TextView::deleteBackward()
{
    if (!m_editable || m_text.empty()) return;
    // Back over the continuation bytes to the start of the last character.
    size_t end = m_text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80) --end;
    // Erases from the lead byte on, so a character of several bytes goes as one.
    m_text.erase(end);
    typed();
}

void TextView::typed()
{
    m_page->text = m_text;
    // Must come before the scrolling below, which reads the new content height.
    relayout();
    // The end of the text stays in sight.
    const double bottom = contentSize().height - bounds().height();
    // With content 300 high in a view of 200, bottom is 100, and an offset of 40 moves to 100.
    // Content shorter than the view gives a negative bottom and leaves an offset of 0 alone.
    if (bottom > contentOffset().y) setContentOffset({ contentOffset().x, bottom });
    if (m_delegate) m_delegate->textViewDidChange(*this);
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    // Only a new width changes the wrapping. Skipping other passes also keeps relayout, which sets
    // sizes itself, from running on every layout.
    if (bounds().width() != m_laidOutWidth) relayout();
}

void TextView::relayout()
{
    const double width = bounds().width();
    m_laidOutWidth = width;
    const double textWidth = std::max(0.0, width - 2 * kMargin);
    // The height limit of 1e7 is there to leave the text practically unbounded. Empty text is not
    // measured and leaves just the margins, a content height of 16.
    const gfx::Size textSize
        = m_text.empty() ? gfx::Size() : sizeWithFont(m_text, m_font, { textWidth, 1e7 }, 0, LineBreakMode::WordWrap);
    // A text height of 40.3 gives 41 + 16 = 57. The width equals the view's, so there is nothing
    // to scroll sideways.
    const gfx::Size content(width, std::ceil(textSize.height) + 2 * kMargin);
    setContentSize(content);
    m_page->setFrame({ 0, 0, content.width, content.height });
    m_page->setNeedsDisplay();
}

} // namespace lumentra::ui
