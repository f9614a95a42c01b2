/*
 * Turns a reading brightness into the alpha of a black window and keeps the value in the user
 * defaults. Showing, hiding and changes while visible end in repaintForBrightness, called directly
 * or by a fade's steps. Hiding paints brightness 1 but leaves m_brightness alone, so the next
 * showing returns to it.
 */
#include "reader/brightness/ShadingWindow.h"

#include <algorithm>
#include <cmath>

#include "foundation/UserDefaults.h"
#include "foundation/Value.h"
#include "reader/brightness/ShadeAnimation.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/core/Window.h"

namespace lumentra {

namespace {

// The alpha at brightness 0. Brightness 0.4 gives 0.75 - 0.3 = 0.45, and 1 gives 0.
constexpr float kDarkest = 0.75f;

float clampedBrightness(double value)
{
    // std::clamp would hand NaN back unchanged, as its comparisons are false; NaN and the
    // infinities count as full brightness.
    if (!std::isfinite(value)) return 1;
    return float(std::clamp(value, 0.0, 1.0));
}

float storedBrightness()
{
    const fnd::Value stored = fnd::UserDefaults::standard().objectForKey(ShadingWindow::kBrightnessKey);
    if (!stored.isNumber()) return 1;
    return clampedBrightness(stored.asDouble());
}

} // namespace

ShadingWindow& ShadingWindow::sharedInstance()
{
    static auto* instance = new ShadingWindow();
    return *instance;
}

ShadingWindow::ShadingWindow()
    : m_shader(std::make_shared<ui::Window>())
    , m_brightness(storedBrightness())
{
    m_shader->setBackgroundColor(gfx::Color::blackColor());
    m_shader->setUserInteractionEnabled(false);
    m_shader->setWindowLevel(ui::Window::kWindowLevelStatusBar);
    // Made clear before it is unhidden, so the new window dims nothing until it is asked to show.
    m_shader->setAlpha(0);
    m_shader->setHidden(false);
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    for (const char* name :
        { ui::UIApplicationWillTerminateNotification, ui::UIApplicationWillResignActiveNotification })
        m_observers.emplace_back(center, center.addObserver(name, [this](const fnd::Notification&) { saveState(); }));
}

ShadingWindow::~ShadingWindow()
{
    // The observers and the fade both point at this object. Others may hold the fade through
    // currentAnimation(), so it is stopped, not just released.
    m_observers.clear();
    if (m_currentAnimation) m_currentAnimation->stop();
}

void ShadingWindow::setBrightness(float brightness)
{
    m_brightness = clampedBrightness(brightness);
    if (m_visible) repaintForBrightness(m_brightness);
}

void ShadingWindow::repaintForBrightness(float brightness)
{
    // The shade covers the screen as it is turned now.
    m_shader->followDevice();
    m_shader->setAlpha(kDarkest - kDarkest * clampedBrightness(brightness));
}

void ShadingWindow::setShaderVisible(bool visible, bool animated)
{
    if (m_currentAnimation) m_currentAnimation->stop();
    m_currentAnimation.reset();
    // Read before m_visible changes: at brightness 0.4, showing runs from 1 to 0.4 and hiding from
    // 0.4 to 1.
    const float start = m_visible ? m_brightness : 1.0f;
    const float target = visible ? m_brightness : 1.0f;
    m_visible = visible;
    if (animated)
        m_currentAnimation = ShadeAnimation::initWithInitialValue(*this, start, target, kFadeDuration);
    else
        repaintForBrightness(target);
}

void ShadingWindow::saveState()
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.setFloat(m_brightness, kBrightnessKey);
    defaults.synchronize();
}

void ShadingWindow::setCurrentAnimation(std::shared_ptr<ShadeAnimation> animation)
{
    // Setting the fade already held leaves it running.
    if (m_currentAnimation && m_currentAnimation != animation) m_currentAnimation->stop();
    m_currentAnimation = std::move(animation);
}

} // namespace lumentra
