/*
 * Builds the panel from plain views with fixed frames and runs it as an overlay on another view.
 * The constructor lays everything out once; presentFromRect() then moves the panel, pauses the
 * covered view's recognizers and adds the overlay, and dismiss() undoes the last two. Being shown
 * is not a flag but having a superview, so a closed overlay can be presented again.
 */
#include "reader/brightness/epubFullscreenBrightness.h"

#include "foundation/Bundle.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Value.h"
#include "graphics/Image.h"
#include "ui/core/Device.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controls/Slider.h"
#include "ui/core/TextDrawing.h"
#include "ui/core/Touch.h"

namespace lumentra {

namespace {

gfx::ImageRef bundleImage(const std::string& name)
{
    const std::string path = fnd::Bundle::main().pathForResource(name, "");
    return path.empty() ? nullptr : gfx::Image::contentsOfFile(path);
}

std::shared_ptr<ui::ImageView> icon(const gfx::Rect& frame, const gfx::ImageRef& image)
{
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setImage(image);
    return view;
}

} // namespace

// Made with make_shared because presentFromRect() and dismiss() call shared_from_this(), which
// needs a shared owner.
std::shared_ptr<epubFullscreenBrightness> epubFullscreenBrightness::initWithCurrentBrightness(
    float brightness, ui::View* superView)
{
    return std::make_shared<epubFullscreenBrightness>(Passkey {}, brightness, superView);
}

// The covered view is held weakly: once presented, it owns this overlay as a subview, and a strong
// pointer back would keep both alive for good.
epubFullscreenBrightness::epubFullscreenBrightness(Passkey, float brightness, ui::View* superView)
    : ui::View(gfx::Rect(gfx::Point(), ui::Device::currentDevice().orientedScreenSize()))
    , m_brightness(brightness)
    , m_superView(superView ? superView->weak_from_this() : std::weak_ptr<ui::View>())
{
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    setUserInteractionEnabled(true);
    setOpaque(false);
    setBackgroundColor(std::nullopt);

    m_popoverBackground = icon({ 0, 0, 300, 84 }, bundleImage("brigtness_menu_background.png"));
    m_popoverBackground->setUserInteractionEnabled(true);
    addSubview(m_popoverBackground);

    auto title = std::make_shared<ui::Label>(gfx::Rect(0, 6, 300, 44));
    title->setFont(ui::boldSystemFontOfSize(20));
    title->setTextColor(gfx::Color::whiteColor());
    title->setBackgroundColor(std::nullopt);
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setText(fnd::localizedString("STRING_BRIGHTNESS"));
    m_popoverBackground->addSubview(title);

    // Small sun, slider and big sun share the middle line y = 15: 9 + 12 / 2, 0 + 30 / 2 and 3 +
    // 24 / 2.
    m_popoverContainer = std::make_shared<ui::View>(gfx::Rect(0, 52, 300, 30));
    const gfx::ImageRef sun = bundleImage("page_button_brigtness.png");
    m_brightnessIconSmall = icon({ 16, 9, 12, 12 }, sun);
    m_slider = std::make_shared<ui::Slider>(gfx::Rect(44, 0, 212, 30));
    // Set before the action is attached, so the starting value posts no notification.
    m_slider->setValue(brightness);
    m_slider->addTarget(ui::ControlEventValueChanged, [this](ui::Control&) { brigtnessChanged(); });
    m_brightnessIconBig = icon({ 266, 3, 24, 24 }, sun);
    m_popoverContainer->addSubview(m_brightnessIconSmall);
    m_popoverContainer->addSubview(m_slider);
    m_popoverContainer->addSubview(m_brightnessIconBig);
    m_popoverBackground->addSubview(m_popoverContainer);
}

void epubFullscreenBrightness::presentFromRect(const gfx::Rect& rect)
{
    const std::shared_ptr<ui::View> covered = m_superView.lock();
    if (isShown() || !covered) return;
    setFrame(covered->frame());
    // The panel's left edge lies 243 points left of the button's centre, its top at the button's
    // bottom: a button at (240, 0) of 40 × 44 gives x = 240 + 20 - 243 = 17 and y = 44.
    m_popoverBackground->setFrame({ rect.x() + rect.width() / 2 - 243, rect.y() + rect.height(), 300, 84 });
    m_paused.pause(*covered);
    covered->addSubview(shared_from_this());
    covered->bringSubviewToFront(this);
}

void epubFullscreenBrightness::brigtnessChanged()
{
    // Stored before posting, so an observer that asks the sender's brightness() gets the value in
    // the dictionary.
    m_brightness = float(m_slider->value());
    fnd::Value info = fnd::Value::dictionary();
    info.set("brightness", fnd::Value::real(m_brightness, fnd::NumberType::Float));
    fnd::NotificationCenter::defaultCenter().post(kBrightnessChangedNotification, this, info);
}

void epubFullscreenBrightness::touchesBegan(const ui::TouchSet& touches, const ui::Event&)
{
    if (touches.empty()) return;
    // The frame and the location are both in this overlay's coordinates. Only the first touch
    // decides.
    if (m_popoverBackground->frame().contains(touches.front()->locationInView(this))) return;
    dismiss();
}

void epubFullscreenBrightness::dismiss()
{
    // The superview may hold the only reference left.
    std::shared_ptr<ui::View> self = shared_from_this();
    m_paused.resume();
    removeFromSuperview();
}

} // namespace lumentra
