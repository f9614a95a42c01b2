#pragma once
// A choice of actions over a view: a title and a column of buttons, the destructive one first (red, index 0
// when there is one), the others after it in the order given, and the cancel button last, set apart. Buttons
// may also be added one by one after creation, and any of them made the cancel or the destructive one then: the
// destructive button is red where it stands, the cancel button set apart from those above it.
//
// showInView lays the sheet over the whole of the view: on a phone the view is dimmed and the buttons rise
// from its bottom edge, and only they take touches; on a tablet the panel floats in the view's middle and a
// tap outside it closes the sheet as its cancel button would. A tap on a button tells the delegate (which the
// sheet does not keep alive) and then, unless the delegate closed it already, closes it through
// dismissWithClickedButtonIndex, which a subclass may override to act on the tap (passing it on to close).
// While it shows, the view it is in keeps it. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/presentation/ActionSheetDelegate.h"
#include "ui/core/View.h"

namespace lumentra::ui {

class Button;
class Label;

class ActionSheet : public View {
public:
    static std::shared_ptr<ActionSheet> create(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
        std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
        std::vector<std::string> otherButtonTitles);

    virtual ~ActionSheet() = default;

    const std::string& title() const { return m_title; }
    int numberOfButtons() const { return static_cast<int>(m_buttonTitles.size()); }
    // "" for an index outside the buttons.
    std::string buttonTitleAtIndex(int index) const;
    // -1 when the sheet has no such button.
    int cancelButtonIndex() const { return m_cancelButtonIndex; }
    int destructiveButtonIndex() const { return m_destructiveButtonIndex; }
    int firstOtherButtonIndex() const { return m_firstOtherButtonIndex; }
    // Adds a plain button at the end; answers its index.
    int addButtonWithTitle(std::string title);
    // Any existing button, or -1 for none.
    void setCancelButtonIndex(int index);
    void setDestructiveButtonIndex(int index);
    // The caller's own mark for telling sheets apart; 0 at first.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Shown and not yet closed.
    bool isVisible() const { return superview() != nullptr; }
    // The panel with the title and the buttons (where the sheet sits).
    const View& panel() const { return *m_panel; }

    // Covers `view` and shows the sheet in it; a sheet already shown moves there.
    void showInView(View& view);
    // Closes the sheet without telling the delegate; nothing when it is closed already. A tap comes here too.
    virtual void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    void layoutSubviews() override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    // Touches on the dimmed part end here: the views under the sheet never get them.
    Responder* nextResponder() const override { return nullptr; }

    struct Passkey { };
    ActionSheet(Passkey, std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
        std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
        std::vector<std::string> otherButtonTitles);

private:
    void buttonPressed(int index);
    void addButton(std::string title);
    void styleButton(int index);

    std::string m_title;
    std::vector<std::string> m_buttonTitles;
    int m_cancelButtonIndex = -1;
    int m_destructiveButtonIndex = -1;
    int m_firstOtherButtonIndex = -1;
    int m_tag = 0;
    std::weak_ptr<ActionSheetDelegate> m_delegate;
    std::shared_ptr<View> m_panel;
    std::shared_ptr<Label> m_titleLabel;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

} // namespace lumentra::ui
