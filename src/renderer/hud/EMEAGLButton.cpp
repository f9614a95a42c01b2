/*
 * Looks up a button's texture corners once, for all four states, and passes taps on to its target.
 * Later changes of state only select another stored pair, without asking the cache again.
 */
#include "renderer/hud/EMEAGLButton.h"

#include "renderer/hud/EMEAGLButtonsCache.h"

namespace lumentra {

EMEAGLButton::EMEAGLButton(const gfx::Rect& drawRect, const std::string& spriteName)
    : m_drawRect(drawRect)
{
    EMEAGLButtonsCache& cache = EMEAGLButtonsCache::sharedCache();
    for (int toggled = 0; toggled < 2; ++toggled)
        for (int inverted = 0; inverted < 2; ++inverted) {
            // Must match state() in the header: toggled and not inverted is 1 * 2 + 0 = 2.
            const size_t state = size_t(toggled) * 2 + size_t(inverted);
            cache.uvCoordsForButtonNamed(spriteName, toggled, inverted, m_uvStart[state], m_uvEnd[state]);
        }
}

void EMEAGLButton::perform(EMEAGLPageView& page)
{
    // Calling through a null member pointer is undefined, so the action is checked as well as the
    // target.
    if (m_target && m_action) (m_target->*m_action)(*this, page);
}

} // namespace lumentra
