#pragma once
// The phone's brightness panel: a transparent overlay over the book view with a dark panel hanging under the
// brightness button, holding a title and a slider between a small and a large sun. Moving the slider posts
// "notificationBrightnessChanged" with the overlay and {"brightness": value}. While it shows, the covered
// view's recognizers are paused and every touch stays here: one that begins on the panel works the slider,
// any other closes the overlay and gives the recognizers back their state. Once presented, the covered view
// holds it as its subview, so its maker need not, and it goes with the covered view when that goes first (a
// rotation or a font change replaces the book view). Main thread only.
#include <memory>

#include "reader/overlay/PausedRecognizers.h"
#include "ui/core/View.h"

namespace lumentra {

namespace ui {
class ImageView;
class Label;
class Slider;
} // namespace ui

class epubFullscreenBrightness : public ui::View {
public:
    static constexpr const char* kBrightnessChangedNotification = "notificationBrightnessChanged";

    static std::shared_ptr<epubFullscreenBrightness> initWithCurrentBrightness(float brightness, ui::View* superView);

    // `rect` is the button's rectangle in the covered view. Nothing when shown already.
    void presentFromRect(const gfx::Rect& rect);
    void brigtnessChanged();
    bool isShown() const { return superview() != nullptr; }

    float brightness() const { return m_brightness; }
    ui::ImageView* popoverBackground() const { return m_popoverBackground.get(); }
    ui::View* popoverContainer() const { return m_popoverContainer.get(); }
    ui::Slider* slider() const { return m_slider.get(); }
    // The view to cover; null once it is gone.
    ui::View* superView() const { return m_superView.lock().get(); }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    // No touch travels on to the book.
    ui::Responder* nextResponder() const override { return nullptr; }

    struct Passkey { };
    epubFullscreenBrightness(Passkey, float brightness, ui::View* superView);

private:
    void dismiss();

    float m_brightness;
    std::weak_ptr<ui::View> m_superView;
    std::shared_ptr<ui::ImageView> m_popoverBackground;
    std::shared_ptr<ui::View> m_popoverContainer;
    std::shared_ptr<ui::ImageView> m_brightnessIconSmall;
    std::shared_ptr<ui::Slider> m_slider;
    std::shared_ptr<ui::ImageView> m_brightnessIconBig;
    PausedRecognizers m_paused;
};

} // namespace lumentra
