#pragma once
// A search bar: a rounded text field on a tinted background, with a cancel button at the right while
// showsCancelButton is on. Its subviews are, in this order, the background (a plain view that a screen may
// remove to show its own), the field and, while shown, the cancel button. What the user does reaches the
// delegate (SearchBarDelegate). The field takes the keyboard when tapped; resignFirstResponder on the bar
// gives it up. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "ui/core/View.h"

namespace lumentra::ui {

class Button;
class SearchBarDelegate;
class TextField;

class SearchBar : public View {
public:
    static constexpr double kDefaultHeight = 44;

    explicit SearchBar(const gfx::Rect& frame = gfx::Rect(0, 0, 320, kDefaultHeight));
    ~SearchBar() override;

    // Not owned; null by default.
    SearchBarDelegate* delegate() const { return m_delegate; }
    void setDelegate(SearchBarDelegate* delegate) { m_delegate = delegate; }

    // UTF-8. Setting it tells the delegate nothing.
    std::string text() const;
    void setText(std::string text);
    std::string placeholder() const;
    void setPlaceholder(std::string placeholder);
    // The background's colour (and the cancel button's look); a blue-grey unless set.
    std::optional<gfx::Color> tintColor() const { return m_tint; }
    void setTintColor(std::optional<gfx::Color> color);

    bool showsCancelButton() const { return m_cancelButton != nullptr; }
    void setShowsCancelButton(bool shows, bool animated);

    TextField& textField() { return *m_field; }
    Button* cancelButton() const { return m_cancelButton.get(); }
    // Whether the field holds the keyboard, taking it (false when the bar lies in no window), and giving it up.
    bool isEditing() const;
    bool beginEditing();
    void resignEditing();

    void layoutSubviews() override;

private:
    SearchBarDelegate* m_delegate = nullptr;
    std::shared_ptr<View> m_background;
    std::shared_ptr<TextField> m_field;
    std::shared_ptr<Button> m_cancelButton;
    std::optional<gfx::Color> m_tint;
};

} // namespace lumentra::ui
