/*
 * Holds the state of one bar item and reports changes to whoever shows it. The setters for title,
 * style and enabled state go through changed(), which calls the handler only when a value really
 * differs; width, tag and action are stored without a report. A tap comes in through perform().
 */
#include "ui/controls/BarButtonItem.h"

#include "ui/core/SystemText.h"

namespace lumentra::ui {

namespace {

std::string systemTitle(BarButtonSystemItem item)
{
    switch (item) {
    case BarButtonSystemItem::Done:
        return systemText("Done");
    case BarButtonSystemItem::Cancel:
        return systemText("Cancel");
    case BarButtonSystemItem::Edit:
        return systemText("Edit");
    case BarButtonSystemItem::Save:
        return systemText("Save");
    case BarButtonSystemItem::Add:
        return "+";
    case BarButtonSystemItem::Search:
        return systemText("Search");
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace:
        return "";
    }
    // Reached only by a value outside the enumeration, which gets an empty title.
    return "";
}

} // namespace

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
    : m_title(std::move(title))
    , m_style(style)
    , m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(BarButtonSystemItem item, Action action)
    : m_title(systemTitle(item))
    , m_style(item == BarButtonSystemItem::Done || item == BarButtonSystemItem::Save ? BarButtonItemStyle::Done
                                                                                     : BarButtonItemStyle::Bordered)
    , m_action(std::move(action))
{
    // m_space is set for these two alone, so isFlexibleSpace() and isFixedSpace() are false for
    // other items.
    if (item == BarButtonSystemItem::FlexibleSpace || item == BarButtonSystemItem::FixedSpace) {
        m_style = BarButtonItemStyle::Plain;
        m_space = item;
    }
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView)
    : m_style(BarButtonItemStyle::Plain)
    , m_customView(std::move(customView))
{
}

void BarButtonItem::setTitle(std::string title)
{
    // An equal title does not disturb the bar. Turning a controller's editing mode on changes both
    // title and style, so the handler can run twice for one tap.
    if (title == m_title) return;
    m_title = std::move(title);
    changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style)
{
    if (style == m_style) return;
    m_style = style;
    changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    changed();
}

void BarButtonItem::perform()
{
    // Calling an empty std::function would throw, so an item without an action ignores the tap.
    if (!m_enabled || !m_action) return;
    // The action may replace itself.
    Action action = m_action;
    action(*this);
}

void BarButtonItem::changed()
{
    if (m_changed) m_changed();
}

} // namespace lumentra::ui
