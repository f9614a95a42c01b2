#pragma once
// A text view: text in one font and colour on a white page, wrapped to the view's width inside 8-point
// margins and scrolled as a scroll view when it is taller than the view. The content size is the view's
// width by the wrapped text's height and its margins; it follows changes of the text, the font and the width.
// This system shows texts only: a text view is not editable (setting it editable is kept but changes
// nothing). Main thread only.
#include <memory>
#include <string>

#include "text/Forward.h"
#include "ui/ScrollView.h"

namespace lumentra::ui {

class TextView : public ScrollView {
public:
    static constexpr double kMargin = 8;

    explicit TextView(const gfx::Rect& frame = gfx::Rect());
    ~TextView() override;

    // UTF-8.
    const std::string& text() const { return m_text; }
    void setText(std::string text);
    // The system font at 17 points unless set; never null.
    const txt::FontRef& font() const { return m_font; }
    void setFont(txt::FontRef font);
    gfx::Color textColor() const;
    void setTextColor(const gfx::Color& color);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }

    void layoutSubviews() override;

private:
    class Page;
    void relayout();

    std::string m_text;
    txt::FontRef m_font;
    std::shared_ptr<Page> m_page;
    double m_laidOutWidth = -1;
    bool m_editable = true;
};

} // namespace lumentra::ui
