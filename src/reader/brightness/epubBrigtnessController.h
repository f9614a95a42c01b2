#pragma once
// The tablet's brightness control: a slider between a small and a large sun, in a popover of 300 × 88 under a
// navigation bar titled by its opener. Moving the slider posts "notificationBrightnessChanged" with this
// controller and {"brightness": value}; the reading screen passes the value to the shade. The reading screen
// makes one and keeps it while it lives. Main thread only.
#include <memory>

#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace ui {
class ImageView;
class Slider;
class View;
} // namespace ui

class epubBrigtnessController : public ui::ViewController {
public:
    static std::shared_ptr<epubBrigtnessController> initWithCurrentBrightness(float brightness);

    float brightness() const { return m_brightness; }
    // Always 300 × 88.
    gfx::Size contentSize() const { return { 300, 88 }; }
    ui::View* containerView() const { return m_containerView.get(); }
    ui::Slider* slider() const { return m_slider.get(); }
    ui::ImageView* brightnessIconSmall() const { return m_brightnessIconSmall.get(); }
    ui::ImageView* brightnessIconBig() const { return m_brightnessIconBig.get(); }

    void loadView() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return false; }
    // The slider's action.
    void brigtnessChanged();

    struct Passkey { };
    epubBrigtnessController(Passkey, float brightness);

private:
    float m_brightness;
    std::shared_ptr<ui::View> m_containerView;
    std::shared_ptr<ui::ImageView> m_brightnessIconSmall;
    std::shared_ptr<ui::Slider> m_slider;
    std::shared_ptr<ui::ImageView> m_brightnessIconBig;
};

} // namespace lumentra
