#pragma once
// The process-wide shade that dims the reading screen: a black window over the whole screen at the status
// bar's level, taking no touches, whose alpha is 0.75 × (1 − brightness) while the shade is meant to show and
// 0 otherwise. It keeps the reading brightness (0 to 1; 1 shows no shade), reads it from the user defaults
// under "brightness" when made (1.0 when nothing, or nothing usable, is stored; a stored value outside 0...1
// is clamped) and writes it back when the application resigns active or terminates. Main thread only.
#include <memory>
#include <vector>

#include "foundation/NotificationCenter.h"

namespace lumentra {

namespace ui {
class Window;
}

class ShadeAnimation;

class ShadingWindow {
public:
    static constexpr const char* kBrightnessKey = "brightness";
    static constexpr double kFadeDuration = 0.3;

    // The one instance, made on first use and never freed.
    static ShadingWindow& sharedInstance();

    // A shading window of its own (the shared one is the application's).
    ShadingWindow();
    ~ShadingWindow();
    ShadingWindow(const ShadingWindow&) = delete;
    ShadingWindow& operator=(const ShadingWindow&) = delete;

    ui::Window& shader() { return *m_shader; }
    float brightness() const { return m_brightness; }
    float defaultBrightness() const { return m_brightness; }
    bool visible() const { return m_visible; }
    // Clamped to 0...1; repaints the shade at once when it is visible.
    void setBrightness(float brightness);
    // Sets the shade's alpha for `brightness` (clamped to 0...1).
    void repaintForBrightness(float brightness);
    // Stops a running fade; then shows or hides the shade at once, or fades it over 0.3 seconds.
    void setShaderVisible(bool visible, bool animated);
    // Writes the brightness to the user defaults as a real.
    void saveState();

    const std::shared_ptr<ShadeAnimation>& currentAnimation() const { return m_currentAnimation; }
    void setCurrentAnimation(std::shared_ptr<ShadeAnimation> animation);

private:
    std::shared_ptr<ui::Window> m_shader;
    std::shared_ptr<ShadeAnimation> m_currentAnimation;
    float m_brightness = 1;
    bool m_visible = false;
    std::vector<fnd::ScopedObserver> m_observers;
};

} // namespace lumentra
