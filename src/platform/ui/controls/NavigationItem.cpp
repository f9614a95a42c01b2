/*
 * Holds what a navigation bar shows for one controller and tells a single handler when it changes.
 * Setters store the new value before calling changed, so the handler can read it back. The title,
 * title view and back-button flag stay quiet when set to what they already are; the button setters
 * notify even for the same item.
 */
#include "ui/controls/NavigationItem.h"

namespace lumentra::ui {

NavigationItem::NavigationItem(std::string title)
    : m_title(std::move(title))
{
}

void NavigationItem::setTitle(std::string title)
{
    if (title == m_title) return;
    m_title = std::move(title);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_left = std::move(item);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_right = std::move(item);
    changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_back = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides)
{
    if (hides == m_hidesBackButton) return;
    m_hidesBackButton = hides;
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view)
{
    if (view == m_titleView) return;
    m_titleView = std::move(view);
    changed();
}

void NavigationItem::changed()
{
    if (m_changed) m_changed();
}

} // namespace lumentra::ui
