/*
 * Shows progress and completion on one shared square by swapping its parts and fading its alpha.
 * displayActivity and displayCompleted first set the labels and spinner, then call persist if the
 * square is already visible in a window, or show, which attaches it to the key window. Both of
 * these cancel a waiting hide, so the timer has to be started after them. The square leaves its
 * window when the fade-out ends, and later messages use the same object again.
 */
#include "share/ui/SHRActivityIndicator.h"

#include <cmath>
#include <numbers>

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/core/Device.h"
#include "ui/core/Layer.h"
#include "ui/core/ViewAnimation.h"
#include "ui/core/Window.h"

namespace lumentra {

namespace {

constexpr double kFadeIn = 0.3;
constexpr double kPersist = 0.1;
constexpr double kFadeOut = 0.4;
constexpr double kTurn = 0.3;

std::shared_ptr<ui::Label> makeLabel(const gfx::Rect& frame, double fontSize)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(gfx::Color::clearColor());
    label->setOpaque(false);
    label->setTextColor(gfx::Color::whiteColor());
    label->setFont(ui::boldSystemFontOfSize(fontSize));
    label->setShadowColor(gfx::Color::darkGrayColor());
    label->setShadowOffset({ 1, 1 });
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    return label;
}

double angleFor(ui::InterfaceOrientation orientation)
{
    switch (orientation) {
    case ui::InterfaceOrientation::PortraitUpsideDown:
        return std::numbers::pi;
    case ui::InterfaceOrientation::LandscapeLeft:
        return std::numbers::pi / 2;
    case ui::InterfaceOrientation::LandscapeRight:
        return -std::numbers::pi / 2;
    case ui::InterfaceOrientation::Portrait:
        break;
    }
    return 0;
}

} // namespace

SHRActivityIndicator& SHRActivityIndicator::currentIndicator()
{
    // Never freed: sharers reach it until the process ends.
    static std::shared_ptr<SHRActivityIndicator> indicator = [] {
        // Built with new because the constructor is private. It has to be owned by a shared_ptr,
        // since show passes shared_from_this to the window.
        std::shared_ptr<SHRActivityIndicator> made(new SHRActivityIndicator());
        // The square is in no window yet, so this records the starting angle and moves nothing.
        made->setProperRotation(false);
        fnd::NotificationCenter::defaultCenter().addObserver(ui::UIDeviceOrientationDidChangeNotification,
            [weak = std::weak_ptr<SHRActivityIndicator>(made)](const fnd::Notification&) {
                if (auto shown = weak.lock()) shown->setProperRotation(true);
            });
        return made;
    }();
    return *indicator;
}

SHRActivityIndicator::SHRActivityIndicator()
{
    // Without a key window the square is centred on the point (0, 0), and show centres it properly
    // once it has a window.
    gfx::Point origin { -kSide / 2, -kSide / 2 };
    if (ui::Window* window = ui::Window::keyWindow()) {
        const gfx::Rect b = window->bounds();
        // Rounded to whole points to keep the edges sharp: in a 320 by 480 window the origin is
        // (80, 160).
        origin = { std::round(b.midX() - kSide / 2), std::round(b.midY() - kSide / 2) };
    }
    setFrame({ origin.x, origin.y, kSide, kSide });
    setBackgroundColor(gfx::Color(0, 0, 0, 0.5));
    setOpaque(false);
    // Starts invisible, which makes the first display call take the show path.
    setAlpha(0);
    layer().setCornerRadius(10);
    // Touches go through to the views below while the square is up.
    setUserInteractionEnabled(false);
    setAutoresizesSubviews(true);
    setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin
        | ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
}

void SHRActivityIndicator::displayActivity(const std::string& message)
{
    setSubMessage(message);
    showSpinner();
    // The check mark's label is taken off but kept, and setCenterMessage puts it back at the next
    // completion.
    if (m_centerMessageLabel) m_centerMessageLabel->removeFromSuperview();
    if (window() && alpha() > 0)
        persist();
    else
        show();
}

void SHRActivityIndicator::displayCompleted(const std::string& message)
{
    setCenterMessage(std::string("✓"));
    setSubMessage(message);
    removeSpinner();
    if (window() && alpha() > 0)
        persist();
    else
        show();
    // Has to come last, as both show and persist would cancel the timer. From here the message
    // stays 0.6 s and then fades for 0.4 s, about one second in all.
    hideAfterDelay();
}

void SHRActivityIndicator::setCenterMessage(const std::optional<std::string>& text)
{
    if (!text) {
        if (m_centerMessageLabel) m_centerMessageLabel->removeFromSuperview();
        m_centerMessageLabel.reset();
        return;
    }
    if (!m_centerMessageLabel) {
        const gfx::Rect b = bounds();
        // With the side of 160 the frame is 136 wide and 50 high at y = 55, so the mark sits in
        // the exact middle, where the spinner was.
        m_centerMessageLabel = makeLabel({ 12, std::round(b.height() / 2 - 25), b.width() - 24, 50 }, 40);
    }
    // The label may exist without being in the square, because displayActivity removes it from
    // view without freeing it.
    if (m_centerMessageLabel->superview() != this) addSubview(m_centerMessageLabel);
    m_centerMessageLabel->setText(*text);
}

void SHRActivityIndicator::setSubMessage(const std::optional<std::string>& text)
{
    if (!text) {
        if (m_subMessageLabel) m_subMessageLabel->removeFromSuperview();
        m_subMessageLabel.reset();
        return;
    }
    if (!m_subMessageLabel) {
        const gfx::Rect b = bounds();
        // With the side of 160 this is a strip 136 wide and 30 high at y = 115, below the centre
        // message, which ends at 105.
        m_subMessageLabel = makeLabel({ 12, b.height() - 45, b.width() - 24, 30 }, 17);
    }
    if (m_subMessageLabel->superview() != this) addSubview(m_subMessageLabel);
    m_subMessageLabel->setText(*text);
}

void SHRActivityIndicator::showSpinner()
{
    if (!m_spinner) {
        m_spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
        addSubview(m_spinner);
    }
    const gfx::Rect b = bounds();
    m_spinner->setCenter({ std::round(b.width() / 2), std::round(b.height() / 2) });
    m_spinner->startAnimating();
}

void SHRActivityIndicator::removeSpinner()
{
    if (!m_spinner) return;
    m_spinner->stopAnimating();
    m_spinner->removeFromSuperview();
    // Dropped entirely, since showSpinner adds a spinner to the square only when it makes a new
    // one.
    m_spinner.reset();
}

void SHRActivityIndicator::cancelHide()
{
    if (m_pendingHide) m_pendingHide->invalidate();
    m_pendingHide.reset();
}

void SHRActivityIndicator::show()
{
    ui::Window* key = ui::Window::keyWindow();
    // Moves the square if another window has become key since it was last shown. Without a key
    // window it stays where it is.
    if (key && window() != key) {
        removeFromSuperview();
        key->addSubview(shared_from_this());
        centreInWindow();
    }
    // Undoes the hiding done at the end of the last fade-out, without which the fade-in would not
    // be seen.
    setHidden(false);
    cancelHide();
    ui::ViewAnimation::animate(kFadeIn, [this] { setAlpha(1); });
}

void SHRActivityIndicator::persist()
{
    cancelHide();
    // Brings alpha back to full in case an earlier animation had left it lower.
    ui::ViewAnimation::animate(kPersist, [this] { setAlpha(1); });
}

void SHRActivityIndicator::hideAfterDelay()
{
    // At most one hide waits at a time, so a second completion starts the 0.6 s again and is not
    // cut short by the first one's timer.
    cancelHide();
    m_pendingHide = fnd::RunLoop::main().addTimer(kHideDelay, fnd::Repeats::No, [this](fnd::Timer&) {
        m_pendingHide.reset();
        hide();
    });
}

void SHRActivityIndicator::hide()
{
    ui::ViewAnimation::animate(kFadeOut, [this] { setAlpha(0); },
        [this](bool) {
            // A show that came during the fade keeps the square.
            if (alpha() == 0) {
                // Taking the square out of the window makes the next display call go through show,
                // which picks the window that is key by then.
                removeFromSuperview();
                setHidden(true);
            }
        });
}

void SHRActivityIndicator::centreInWindow()
{
    if (!window()) return;
    const gfx::Rect b = window()->bounds();
    // Expects the window's bounds to share the coordinates of the square's superview, which holds
    // because show adds the square directly to the window.
    setCenter({ std::round(b.midX()), std::round(b.midY()) });
}

void SHRActivityIndicator::setProperRotation(bool animated)
{
    // The window turns the drawing; the angle stays as the state the sharers may read.
    m_rotationAngle = angleFor(ui::Device::currentDevice().orientation());
    if (animated)
        ui::ViewAnimation::animate(kTurn, [this] { centreInWindow(); });
    else
        centreInWindow();
}

} // namespace lumentra
