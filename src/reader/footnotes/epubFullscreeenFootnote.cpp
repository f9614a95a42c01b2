/*
 * Covers a view with a dimmed layer that holds a footnote's text in a box, until a touch outside
 * the box takes it away. initWithText builds the footnote and shows it in one step; show pauses
 * the covered view through m_paused and dismiss resumes it, so the two must stay paired.
 */
#include "reader/footnotes/epubFullscreeenFootnote.h"

#include "ui/core/Layer.h"
#include "ui/core/Touch.h"
#include "ui/textinput/TextView.h"

namespace lumentra {

std::shared_ptr<epubFullscreeenFootnote> epubFullscreeenFootnote::initWithText(
    const std::string& text, const txt::FontRef& font, ui::View* superView, const std::optional<FootnoteColors>& colors)
{
    if (!superView) return nullptr;
    auto footnote = std::make_shared<epubFullscreeenFootnote>(Passkey {}, text, font, *superView, colors);
    // Outside the constructor, because show calls shared_from_this, which throws until a
    // shared_ptr owns the object.
    footnote->show(*superView);
    return footnote;
}

epubFullscreeenFootnote::epubFullscreeenFootnote(Passkey, const std::string& text, const txt::FontRef& font,
    ui::View& superView, const std::optional<FootnoteColors>& colors)
    : ui::View(superView.frame())
{
    const double w = superView.frame().width(), h = superView.frame().height();
    setUserInteractionEnabled(true);
    setBackgroundColor(gfx::Color(0, 0, 0, 0.5));
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // The box takes the middle 60 percent each way: in a 1000 by 800 view it is 600 by 480 at
    // (200, 160).
    m_textView = std::make_shared<ui::TextView>(gfx::Rect(0.2 * w, 0.2 * h, 0.6 * w, 0.6 * h));
    m_textView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_textView->setFont(font);
    m_textView->setText(text);
    m_textView->setEditable(false);
    m_textView->layer().setCornerRadius(5);
    m_textView->layer().setBorderWidth(2);
    if (colors) {
        m_textView->setTextColor(colors->text);
        m_textView->setBackgroundColor(colors->background);
        m_textView->layer().setBorderColor(colors->text);
    }
    addSubview(m_textView);
}

void epubFullscreeenFootnote::show(ui::View& superView)
{
    // Placed in the covered view's own coordinates.
    setFrame({ 0, 0, superView.bounds().width(), superView.bounds().height() });
    m_paused.pause(superView);
    superView.addSubview(shared_from_this());
    superView.bringSubviewToFront(this);
}

void epubFullscreeenFootnote::touchesBegan(const ui::TouchSet& touches, const ui::Event&)
{
    if (touches.empty()) return;
    // The touch is converted to this view's coordinates, the ones the box's frame is in. Only the
    // first touch decides.
    if (m_textView->frame().contains(touches.front()->locationInView(this))) return;
    dismiss();
}

void epubFullscreeenFootnote::dismiss()
{
    // The superview may hold the only reference left.
    std::shared_ptr<ui::View> self = shared_from_this();
    m_paused.resume();
    removeFromSuperview();
}

} // namespace lumentra
