#pragma once
// A footnote's text in a tablet popover: one text view, not editable, filling the controller's view and
// following its size. Its content size (the text laid out at the view's width: as wide as a popover may be,
// 600 points, or the screen when narrower) is the popover's content size, so the popover fits the text. Main
// thread only.
#include <memory>
#include <string>

#include <optional>

#include "reader/footnotes/FootnoteColors.h"
#include "text/Forward.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace ui {
class TextView;
}

class epubFootnoteController : public ui::ViewController {
public:
    // The widest a popover's content is laid out.
    static constexpr double kMaximumWidth = 600;

    // The text in `colors` when given.
    static std::shared_ptr<epubFootnoteController> initWithText(
        const std::string& text, const txt::FontRef& font, const std::optional<FootnoteColors>& colors = std::nullopt);

    // The text view's content size (the view is loaded first).
    gfx::Size contentSize();
    ui::TextView* textContainer() const { return m_textContainer.get(); }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    struct Passkey { };
    epubFootnoteController(Passkey, std::string text, txt::FontRef font, std::optional<FootnoteColors> colors);

private:
    std::string m_text;
    txt::FontRef m_font;
    std::optional<FootnoteColors> m_colors;
    std::shared_ptr<ui::TextView> m_textContainer;
};

} // namespace lumentra
