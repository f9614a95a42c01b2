#pragma once
// A footnote's text over the phone's book view: the view is dimmed by black at half strength and the text sits
// in a framed box (rounded, 2-point border) covering the middle 60 % of it, scrolling when long. While it shows,
// the covered view's recognizers are paused and no touch travels on to the book; a touch in the box is the
// text's (it scrolls), one outside closes the view and gives the recognizers back their state. The covered view
// holds it as its subview, so its maker need not, and it goes with the covered view when that goes first (a
// rotation or a font change replaces the book view). Main thread only.
#include <memory>
#include <string>

#include <optional>

#include "reader/footnotes/FootnoteColors.h"
#include "reader/overlay/PausedRecognizers.h"
#include "text/Forward.h"
#include "ui/core/View.h"

namespace lumentra {

namespace ui {
class TextView;
}

class epubFullscreeenFootnote : public ui::View {
public:
    // Shows itself over `superView` at once, the box in `colors` when given (its border in the text's colour).
    static std::shared_ptr<epubFullscreeenFootnote> initWithText(const std::string& text, const txt::FontRef& font,
        ui::View* superView, const std::optional<FootnoteColors>& colors = std::nullopt);

    ui::TextView* textView() const { return m_textView.get(); }
    bool isShown() const { return superview() != nullptr; }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    ui::Responder* nextResponder() const override { return nullptr; }

    struct Passkey { };
    epubFullscreeenFootnote(Passkey, const std::string& text, const txt::FontRef& font, ui::View& superView,
        const std::optional<FootnoteColors>& colors);

private:
    void show(ui::View& superView);
    void dismiss();

    std::shared_ptr<ui::TextView> m_textView;
    PausedRecognizers m_paused;
};

} // namespace lumentra
