#pragma once
// A button of a navigation bar: a title, a style and an action, or one of the platform's system items with
// its own title. The bar that shows the item draws it as a ui::Button and runs the action on a tap. Main
// thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumentra::ui {

enum class BarButtonItemStyle { Plain, Bordered, Done };
// FlexibleSpace and FixedSpace are room between items on a toolbar: they draw nothing.
enum class BarButtonSystemItem { Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Search };

class View;

class BarButtonItem {
public:
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem(std::string title, BarButtonItemStyle style, Action action);
    // The system item's title ("Done", "Cancel", "Edit", "Save", "+", "Search"); Done and Save take the Done style.
    BarButtonItem(BarButtonSystemItem item, Action action);
    // Shows `view` (any view, kept at its size) in place of a button.
    explicit BarButtonItem(std::shared_ptr<View> customView);

    const std::shared_ptr<View>& customView() const { return m_customView; }
    bool isFlexibleSpace() const { return m_space == BarButtonSystemItem::FlexibleSpace; }
    bool isFixedSpace() const { return m_space == BarButtonSystemItem::FixedSpace; }
    // A fixed space's width (0 unless set).
    double width() const { return m_width; }
    void setWidth(double width) { m_width = width; }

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
    std::shared_ptr<View> m_customView;
    std::optional<BarButtonSystemItem> m_space;
    double m_width = 0;
    Action m_action;
    std::function<void()> m_changed;
    int m_tag = 0;
    bool m_enabled = true;
};

} // namespace lumentra::ui
