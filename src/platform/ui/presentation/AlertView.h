#pragma once
// A modal question: a title, a message and its buttons, the cancel button first (index 0) and the others after
// it in the order given. Shown by the alert center one at a time over the window, taking every touch until one
// of its buttons is pressed; the press goes to the delegate, which the alert does not keep alive.
//
// An alert is made and configured on one thread and may be shown from any thread; once shown it belongs to
// the main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/presentation/AlertViewDelegate.h"

namespace lumentra::ui {

class View;

class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    // No cancel title: the alert has no cancel button and the others start at index 0.
    static std::shared_ptr<AlertView> create(std::string title, std::string message,
        std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
        std::vector<std::string> otherButtonTitles);

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    int numberOfButtons() const { return static_cast<int>(m_buttonTitles.size()); }
    // "" for an index outside the buttons.
    std::string buttonTitleAtIndex(int index) const;
    // -1 when there is no cancel button.
    int cancelButtonIndex() const { return m_hasCancelButton ? 0 : -1; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Views shown inside the alert's box, over its title and message, at their frames in the box's coordinates
    // (its top-left corner at 0, 0), in front of one another in the order added. Made and added on the main thread.
    void addSubview(std::shared_ptr<View> view);
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // The first view with that tag among the added views and theirs (in the order added, each depth first); null
    // when none has it.
    View* viewWithTag(int tag) const;

    // Hands the alert to the alert center on the main thread: shown at once when no other alert is up, else
    // after those before it. Returns at once; any thread. Showing an alert twice shows it once.
    void show();
    // Main thread.
    bool isVisible() const;

private:
    friend class AlertCenter;
    AlertView() = default;
    // The press: the delegate hears of it, then of the dismissal.
    void dismissWithButtonIndex(int index);

    std::string m_title;
    std::string m_message;
    std::vector<std::string> m_buttonTitles;
    bool m_hasCancelButton = false;
    int m_tag = 0;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    std::vector<std::shared_ptr<View>> m_subviews;
};

} // namespace lumentra::ui
