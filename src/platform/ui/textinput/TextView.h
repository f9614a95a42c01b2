#pragma once
// A text view: text in one font and colour on a white page, wrapped to the view's width inside 8-point
// margins and scrolled as a scroll view when it is taller than the view. The content size is the view's
// width by the wrapped text's height and its margins; it follows changes of the text, the font and the width.
// An editable text view (the default) takes the keyboard when tapped, once its delegate agrees
// (textViewShouldBeginEditing); the keyboard's text is then added at the end of the text (the return key adds a
// line break) and its delete key takes the last character away, each change told to the delegate, and the view
// scrolls to keep the end in sight. Giving the keyboard up (resignFirstResponder) asks textViewShouldEndEditing.
// While editing it shows a caret after the last character. Main thread only.
#include <memory>
#include <string>

#include "text/Forward.h"
#include "ui/controls/ScrollView.h"

namespace lumentra::ui {

class TapGestureRecognizer;
class TextViewDelegate;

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
    // True unless set; a view made not editable while editing gives the keyboard up.
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    // Not owned.
    TextViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextViewDelegate* delegate) { m_delegate = delegate; }
    bool isEditing() const { return isFirstResponder(); }

    bool canBecomeFirstResponder() const override;
    bool canResignFirstResponder() const override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    bool acceptsTypedText() const override { return m_editable; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    void layoutSubviews() override;

private:
    class Page;
    void relayout();
    void typed();

    std::string m_text;
    txt::FontRef m_font;
    std::shared_ptr<Page> m_page;
    double m_laidOutWidth = -1;
    bool m_editable = true;
    TextViewDelegate* m_delegate = nullptr;
    std::shared_ptr<TapGestureRecognizer> m_tap;
};

} // namespace lumentra::ui
