#pragma once
// A button of a navigation bar: a title, a style and an action, or one of the platform's system items with
// its own title. The bar that shows the item draws it as a ui::Button and runs the action on a tap. Main
// thread only.
#include <functional>
#include <string>

namespace lumentra::ui {

enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem { Done, Cancel, Edit, Save, Add };

class BarButtonItem {
public:
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem(std::string title, BarButtonItemStyle style, Action action);
    // The system item's title ("Done", "Cancel", "Edit", "Save", "+"); Done and Save take the Done style.
    BarButtonItem(BarButtonSystemItem item, Action action);

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle style);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    void setAction(Action action) { m_action = std::move(action); }

    // What a tap does: the action, when the item is enabled.
    void perform();

    // Told of every change of title, style or enabled state; set by the bar that shows the item.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

private:
    void changed();

    std::string m_title;
    BarButtonItemStyle m_style;
    Action m_action;
    std::function<void()> m_changed;
    int m_tag = 0;
    bool m_enabled = true;
};

} // namespace lumentra::ui
