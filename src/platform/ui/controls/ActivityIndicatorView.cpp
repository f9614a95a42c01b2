#include "ui/controls/ActivityIndicatorView.h"

#include <algorithm>
#include <cmath>

#include "foundation/RunLoop.h"
#include "foundation/Timer.h"
#include "graphics/BitmapContext.h"
#include "graphics/Path.h"

namespace lumentra::ui {

namespace {

constexpr int kSpokes = 12;
constexpr double kStepInterval = 1.0 / kSpokes;

double sideFor(ActivityIndicatorViewStyle style)
{
    return style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
}

} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(gfx::Rect(0, 0, sideFor(style), sideFor(style)))
    , m_style(style)
{
    setOpaque(false);
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    if (m_timer) m_timer->invalidate();
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style)
{
    if (style == m_style) return;
    m_style = style;
    const gfx::Point centre = center();
    const double side = sideFor(style);
    setFrame({ centre.x - side / 2, centre.y - side / 2, side, side });
    setNeedsDisplay();
}

void ActivityIndicatorView::startAnimating()
{
    if (m_hidesWhenStopped) setHidden(false);
    if (m_animating) return;
    m_animating = true;
    // The destructor stops the timer, so it never calls a view that is gone.
    m_timer = fnd::RunLoop::main().addTimer(kStepInterval, fnd::Repeats::Yes, [this](fnd::Timer&) { step(); });
}

void ActivityIndicatorView::stopAnimating()
{
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
    m_animating = false;
    if (m_hidesWhenStopped) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    if (!m_animating) setHidden(hides);
}

void ActivityIndicatorView::step()
{
    m_leadingSpoke = (m_leadingSpoke + 1) % kSpokes;
    setNeedsDisplay();
}

void ActivityIndicatorView::drawRect(gfx::BitmapContext& context, const gfx::Rect& rect)
{
    const gfx::Rect b = bounds();
    // The spinner keeps its style's size in a larger frame (a bar's 44-point item), centred, as on the
    // platform; a smaller frame shrinks it.
    const double side = std::min({ b.width(), b.height(), sideFor(m_style) });
    const gfx::Color base
        = m_style == ActivityIndicatorViewStyle::Gray ? gfx::Color::withWhite(0.45) : gfx::Color::whiteColor();
    // Spokes from 40% to 100% of the radius, each a thick rounded bar.
    const double radius = side / 2;
    const double width = std::max(1.5, side * 0.09);
    for (int i = 0; i < kSpokes; ++i) {
        // Brightest at the leading spoke, fading behind it.
        const int behind = (m_leadingSpoke - i + kSpokes) % kSpokes;
        const double alpha = 1.0 - 0.75 * behind / (kSpokes - 1);
        context.saveGState();
        context.translateCTM(b.x() + b.width() / 2, b.y() + b.height() / 2);
        context.rotateCTM(2 * M_PI * i / kSpokes);
        context.setFillColor(base.withAlpha(alpha));
        context.fillRect({ -width / 2, -radius, width, radius * 0.55 });
        context.restoreGState();
    }
}

} // namespace lumentra::ui
