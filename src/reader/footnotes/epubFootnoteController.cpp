/*
 * Shows a footnote's text in a read-only text view and reports how large it comes out. The text,
 * font and colours are only stored at creation; loadView turns them into views, and contentSize
 * forces that loading, so that the size can be asked for before anything is on screen.
 */
#include "reader/footnotes/epubFootnoteController.h"

#include <algorithm>

#include "ui/core/Device.h"
#include "ui/textinput/TextView.h"

namespace lumentra {

std::shared_ptr<epubFootnoteController> epubFootnoteController::initWithText(
    const std::string& text, const txt::FontRef& font, const std::optional<FootnoteColors>& colors)
{
    return std::make_shared<epubFootnoteController>(Passkey {}, text, font, colors);
}

epubFootnoteController::epubFootnoteController(
    Passkey, std::string text, txt::FontRef font, std::optional<FootnoteColors> colors)
    : m_text(std::move(text))
    , m_font(std::move(font))
    , m_colors(std::move(colors))
{
}

void epubFootnoteController::loadView()
{
    const gfx::Size screen = ui::Device::currentDevice().orientedScreenSize();
    // A 768 by 1024 screen gives 600 by 1004, a 320 by 480 one 320 by 460.
    auto view = std::make_shared<ui::View>(gfx::Rect(0, 0, std::min(kMaximumWidth, screen.width), screen.height - 20));
    view->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_textContainer = std::make_shared<ui::TextView>(view->bounds());
    m_textContainer->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    if (m_font) m_textContainer->setFont(m_font);
    m_textContainer->setText(m_text);
    m_textContainer->setEditable(false);
    if (m_colors) {
        m_textContainer->setTextColor(m_colors->text);
        m_textContainer->setBackgroundColor(m_colors->background);
        view->setBackgroundColor(m_colors->background);
    }
    view->addSubview(m_textContainer);
    setView(view);
}

gfx::Size epubFootnoteController::contentSize()
{
    // Called for its side effect: loading creates m_textContainer, which is null until then.
    view();
    return m_textContainer->contentSize();
}

} // namespace lumentra
