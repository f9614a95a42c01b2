/*
 * Builds a brightness slider between two sizes of one icon and posts each change as a
 * notification, leaving it to observers to apply the value. The brightness is kept outside the
 * views, so a view loaded again after an unload starts at the last value chosen.
 */
#include "reader/brightness/epubBrigtnessController.h"

#include "foundation/Bundle.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Value.h"
#include "graphics/Image.h"
#include "reader/brightness/epubFullscreenBrightness.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Slider.h"

namespace lumentra {

std::shared_ptr<epubBrigtnessController> epubBrigtnessController::initWithCurrentBrightness(float brightness)
{
    return std::make_shared<epubBrigtnessController>(Passkey {}, brightness);
}

epubBrigtnessController::epubBrigtnessController(Passkey, float brightness)
    : m_brightness(brightness)
{
}

void epubBrigtnessController::loadView()
{
    const std::string path = fnd::Bundle::main().pathForResource("page_button_brigtness_inverted.png", "");
    // Without the file both icons get a null image and the slider is still built.
    const gfx::ImageRef sun = path.empty() ? nullptr : gfx::Image::contentsOfFile(path);
    // Both icons are centred in the height of 30: 9 + 12 + 9 and 3 + 24 + 3. The slider ends at
    // 256, 10 points before the big icon.
    m_containerView = std::make_shared<ui::View>(gfx::Rect(0, 0, 300, 30));
    m_containerView->setBackgroundColor(std::nullopt);
    m_brightnessIconSmall = std::make_shared<ui::ImageView>(gfx::Rect(16, 9, 12, 12));
    m_brightnessIconSmall->setImage(sun);
    m_slider = std::make_shared<ui::Slider>(gfx::Rect(44, 0, 212, 30));
    m_slider->setValue(m_brightness);
    // Added after the starting value is set, so that setting cannot post a change through this
    // handler.
    m_slider->addTarget(ui::ControlEventValueChanged, [this](ui::Control&) { brigtnessChanged(); });
    m_brightnessIconBig = std::make_shared<ui::ImageView>(gfx::Rect(266, 3, 24, 24));
    m_brightnessIconBig->setImage(sun);
    m_containerView->addSubview(m_brightnessIconSmall);
    m_containerView->addSubview(m_slider);
    m_containerView->addSubview(m_brightnessIconBig);
    setView(m_containerView);
}

void epubBrigtnessController::viewDidUnload()
{
    m_containerView.reset();
    m_brightnessIconSmall.reset();
    m_slider.reset();
    m_brightnessIconBig.reset();
}

void epubBrigtnessController::brigtnessChanged()
{
    // The slider is null before loadView and after viewDidUnload.
    if (!m_slider) return;
    m_brightness = float(m_slider->value());
    // Observers find the new value under "brightness", as a float, with this controller as the
    // sender.
    fnd::Value info = fnd::Value::dictionary();
    info.set("brightness", fnd::Value::real(m_brightness, fnd::NumberType::Float));
    fnd::NotificationCenter::defaultCenter().post(epubFullscreenBrightness::kBrightnessChangedNotification, this, info);
}

} // namespace lumentra
