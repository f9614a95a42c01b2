#pragma once
// What an alert looks like on screen: the whole window dimmed, and in its middle a rounded panel with the
// title, the message and one ui::Button per button of the alert (two side by side, the cancel button on the
// left; otherwise stacked with the cancel button last), and the views the alert holds. A button's tap presses that button of the alert
// through the alert center. The alert center makes one for the visible alert and hands it to the key window
// as its modal overlay. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "ui/core/View.h"

namespace lumentra::ui {

class AlertView;
class Button;
class Label;

class AlertOverlayView : public View {
public:
    // Covers `frame` (the window's bounds), following the window's size.
    AlertOverlayView(const AlertView& alert, const gfx::Rect& frame);

    // What the panel shows.
    const std::string& title() const;
    const std::string& message() const;
    // Button titles in the alert's index order.
    std::vector<std::string> buttonTitles() const;
    // The panel (for tests: where the alert sits).
    const View& panel() const { return *m_panel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<View> m_panel;
    std::shared_ptr<Label> m_title;
    std::shared_ptr<Label> m_message;
    // In the alert's index order.
    std::vector<std::shared_ptr<Button>> m_buttons;
    bool m_hasCancelButton = false;
    // The alert's own views, at their frames in the panel.
    std::vector<std::shared_ptr<View>> m_added;
};

} // namespace lumentra::ui
