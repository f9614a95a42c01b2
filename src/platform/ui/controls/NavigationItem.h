#pragma once
// What a navigation bar shows for one controller: its title, the buttons at the left and right, and the back
// button that the next controller's bar shows for it. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "ui/controls/BarButtonItem.h"

namespace lumentra::ui {

class View;

class NavigationItem {
public:
    explicit NavigationItem(std::string title = {});

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    // Takes the place of the back button when set.
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);
    // The title of the back button pointing here; none: this item's title, or "Back" when that is empty.
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    // Shown in the bar's middle in place of the title when set (kept at its size).
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> view);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);

    // Told of every change; set by the bar that shows the item.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

private:
    void changed();

    std::string m_title;
    std::shared_ptr<BarButtonItem> m_left;
    std::shared_ptr<BarButtonItem> m_right;
    std::shared_ptr<BarButtonItem> m_back;
    std::shared_ptr<View> m_titleView;
    std::function<void()> m_changed;
    bool m_hidesBackButton = false;
};

} // namespace lumentra::ui
