/*
 * Draws a rounded track and, over it, a blue fill whose width follows the stored progress.
 * setProgress bounds the value and asks for a redraw, and drawRect takes the width from
 * filledRect.
 */
#include "ui/controls/ProgressView.h"

#include <algorithm>
#include <cmath>

#include "graphics/BitmapContextAccess.h"

namespace lumentra::ui {

namespace {

// Two half circles joined by the straight edges that cairo adds between them. The radius is half
// the shorter side, so a fill narrower than its height becomes a small disc.
void fillRoundedRect(gfx::BitmapContext& context, const gfx::Rect& r, double red, double green, double blue)
{
    if (r.width() <= 0 || r.height() <= 0) return;
    cairo_t* cr = gfx::BitmapContextAccess::cairo(context);
    const double radius = std::min(r.height(), r.width()) / 2;
    cairo_new_path(cr);
    cairo_arc(cr, r.minX() + radius, r.midY(), radius, M_PI / 2, 3 * M_PI / 2);
    cairo_arc(cr, r.maxX() - radius, r.midY(), radius, -M_PI / 2, M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, red, green, blue, 1);
    cairo_fill(cr);
}

} // namespace

ProgressView::ProgressView(ProgressViewStyle style)
    : View(gfx::Rect(0, 0, 0, kDefaultHeight))
    , m_style(style)
{
    setOpaque(false);
}

void ProgressView::setProgress(double progress)
{
    // NaN fails every comparison, so clamp could not bound it and the equality test below would
    // never match.
    progress = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    if (progress == m_progress) return;
    m_progress = progress;
    setNeedsDisplay();
}

gfx::Rect ProgressView::filledRect() const
{
    const gfx::Rect b = bounds();
    // Whole points: 150 wide at 0.25 gives 37.5, filled to 38.
    return { b.x(), b.y(), std::round(b.width() * m_progress), b.height() };
}

void ProgressView::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    const gfx::Rect b = bounds();
    if (m_style == ProgressViewStyle::Bar) {
        fillRoundedRect(context, b, 0.85, 0.85, 0.87);
    } else {
        fillRoundedRect(context, b, 0.62, 0.62, 0.65);
        fillRoundedRect(context, b.insetBy(1, 1), 0.97, 0.97, 0.98);
    }
    const gfx::Rect filled = filledRect();
    // Inset by a point so the track shows around the fill; a fill 2 points wide or less leaves
    // nothing to draw.
    if (filled.width() > 0) fillRoundedRect(context, filled.insetBy(1, 1), 0.16, 0.45, 0.93);
}

} // namespace lumentra::ui
