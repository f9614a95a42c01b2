/*
 * Keeps at most one alert up, with a first-in, first-out queue behind it. bringUpNext moves the
 * front of the queue into the visible slot, and updatePresentation makes the key window agree with
 * that slot, so a change of alert or of key window goes through it.
 */
#include "ui/presentation/AlertCenter.h"

#include <algorithm>

#include "ui/presentation/AlertOverlayView.h"
#include "ui/presentation/AlertView.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

AlertCenter& AlertCenter::defaultCenter()
{
    static AlertCenter* center = new AlertCenter();
    return *center;
}

void AlertCenter::enqueue(std::shared_ptr<AlertView> alert)
{
    // An alert already up or queued isn't queued twice.
    if (alert == m_visible || std::find(m_waiting.begin(), m_waiting.end(), alert) != m_waiting.end()) return;
    m_waiting.push_back(std::move(alert));
    // During a dismissal the queue only grows; pressButtonAtIndex brings up the next one
    // afterwards.
    if (!m_dismissing) bringUpNext();
}

void AlertCenter::bringUpNext()
{
    if (m_visible || m_waiting.empty()) return;
    m_visible = std::move(m_waiting.front());
    m_waiting.pop_front();
    updatePresentation();
}

void AlertCenter::keyWindowChanged()
{
    updatePresentation();
}

void AlertCenter::updatePresentation()
{
    Window* window = Window::keyWindow();
    if (m_overlay) {
        Window* shownOn = m_overlay->window();
        if (m_overlayAlert == m_visible.get() && shownOn == window && window) return;
        // Clears the window only if it still holds this overlay, so another one set since is left
        // in place.
        if (shownOn && shownOn->modalOverlay() == m_overlay) shownOn->setModalOverlay(nullptr);
        m_overlay.reset();
        m_overlayAlert = nullptr;
    }
    if (!m_visible || !window) return;
    m_overlay = std::make_shared<AlertOverlayView>(*m_visible, window->bounds());
    m_overlayAlert = m_visible.get();
    window->setModalOverlay(m_overlay);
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
    // The slot is emptied before the alert is told, so a press made from its delegate finds
    // nothing to press. The local pointer keeps the alert alive meanwhile.
    std::shared_ptr<AlertView> alert = std::move(m_visible);
    m_visible = nullptr;
    updatePresentation();
    {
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
