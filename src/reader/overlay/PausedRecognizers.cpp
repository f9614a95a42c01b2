/*
 * Switches a view's gesture recognizers off and later restores each saved state, holding the
 * recognizers weakly in between.
 */
#include "reader/overlay/PausedRecognizers.h"

#include "ui/gestures/GestureRecognizer.h"
#include "ui/core/View.h"

namespace lumentra {

void PausedRecognizers::pause(ui::View& view)
{
    // Without this, a second pause would record the disabled state as the one to restore.
    resume();
    for (const auto& recognizer : view.gestureRecognizers()) {
        m_saved.push_back({ recognizer, recognizer->isEnabled() });
        recognizer->setEnabled(false);
    }
    m_paused = true;
}

void PausedRecognizers::resume()
{
    if (!m_paused) return;
    m_paused = false;
    for (const Saved& saved : m_saved)
        if (auto recognizer = saved.recognizer.lock()) recognizer->setEnabled(saved.enabled);
    m_saved.clear();
}

} // namespace lumentra
