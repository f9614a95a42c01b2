/*
 * Holds a list of tab controllers and an index, and passes tab choices and editing to a weakly
 * held delegate, which may veto a selection.
 */
#include "ui/controllers/TabBarController.h"

namespace lumentra::ui {

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers)
{
    m_tabs = std::move(controllers);
    m_selected = 0;
}

ViewController* TabBarController::selectedViewController() const
{
    // Null when there are no tabs, as index 0 is then out of range.
    return m_selected < m_tabs.size() ? m_tabs[m_selected].get() : nullptr;
}

bool TabBarController::userSelectTab(size_t index)
{
    if (index >= m_tabs.size()) return false;
    // Held: the delegate may change the tabs while it is told.
    std::shared_ptr<ViewController> tab = m_tabs[index];
    // One lock serves both calls, so the delegate asked is the one told.
    std::shared_ptr<TabBarControllerDelegate> delegate = m_delegate.lock();
    if (delegate && !delegate->tabBarControllerShouldSelectViewController(*this, *tab)) return false;
    m_selected = index;
    if (delegate) delegate->tabBarControllerDidSelectViewController(*this, *tab);
    return true;
}

void TabBarController::beginCustomizing()
{
    if (auto delegate = m_delegate.lock()) delegate->tabBarControllerWillBeginCustomizingViewControllers(*this, m_tabs);
}

void TabBarController::endCustomizing(bool changed)
{
    auto delegate = m_delegate.lock();
    if (!delegate) return;
    // A copy, so that both calls get the same list even if the first changes m_tabs.
    const std::vector<std::shared_ptr<ViewController>> tabs = m_tabs;
    delegate->tabBarControllerWillEndCustomizingViewControllers(*this, tabs, changed);
    delegate->tabBarControllerDidEndCustomizingViewControllers(*this, tabs, changed);
}

} // namespace lumentra::ui
