#pragma once
// A spinner: twelve spokes whose brightest one goes round while it animates, twelve steps a second on the main
// run loop's clock. Large white (37 points), white and grey (20 points) as on the platform, drawn at that size
// in the middle of a larger frame; hidden while stopped unless told otherwise. Main thread only.
#include <memory>

#include "ui/core/View.h"

namespace lumentra::fnd {
class Timer;
}

namespace lumentra::ui {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
public:
    // Sized for the style, at the origin.
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    ~ActivityIndicatorView() override;

    ActivityIndicatorViewStyle style() const { return m_style; }
    // Resizes the view for the new style, about its centre.
    void setStyle(ActivityIndicatorViewStyle style);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    // True by default: the view is hidden while stopped (and shown when started).
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    // The spoke drawn brightest (0 to 11, clockwise from the top); it advances while animating.
    int leadingSpoke() const { return m_leadingSpoke; }

    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

private:
    void step();

    ActivityIndicatorViewStyle m_style;
    std::shared_ptr<fnd::Timer> m_timer;
    int m_leadingSpoke = 0;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
};

} // namespace lumentra::ui
