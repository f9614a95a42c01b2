/*
 * Shows alerts one at a time: enqueue fills a queue, bringUpNext moves its front into the empty
 * visible slot, and a press empties that slot, runs the dismissal and calls bringUpNext again.
 */
#include "ui/AlertCenter.h"

#include <algorithm>

#include "ui/AlertView.h"

namespace lumentra::ui {

AlertCenter& AlertCenter::defaultCenter()
{
    static AlertCenter* center = new AlertCenter();
    return *center;
}

void AlertCenter::enqueue(std::shared_ptr<AlertView> alert)
{
    if (alert == m_visible || std::find(m_waiting.begin(), m_waiting.end(), alert) != m_waiting.end()) return;
    m_waiting.push_back(std::move(alert));
    if (!m_dismissing) bringUpNext();
}

void AlertCenter::bringUpNext()
{
    if (m_visible || m_waiting.empty()) return;
    m_visible = std::move(m_waiting.front());
    m_waiting.pop_front();
}

bool AlertCenter::pressButton(const std::string& title)
{
    if (!m_visible) return false;
    for (int i = 0; i < m_visible->numberOfButtons(); ++i)
        if (m_visible->buttonTitleAtIndex(i) == title) return pressButtonAtIndex(i);
    return false;
}

bool AlertCenter::pressButtonAtIndex(int index)
{
    if (!m_visible || index < 0 || index >= m_visible->numberOfButtons()) return false;
    // Emptied before the dismissal, so a press made from within it returns false; the local
    // pointer keeps the alert alive meanwhile.
    std::shared_ptr<AlertView> alert = std::move(m_visible);
    m_visible = nullptr;
    {
        // The destructor clears the flag even when the dismissal throws; left set, it would keep
        // enqueue from bringing alerts up.
        struct Dismissing {
            bool& flag;
            explicit Dismissing(bool& f)
                : flag(f)
            {
                flag = true;
            }
            ~Dismissing() { flag = false; }
        } dismissing(m_dismissing);
        alert->dismissWithButtonIndex(index);
    }
    bringUpNext();
    return true;
}

} // namespace lumentra::ui
