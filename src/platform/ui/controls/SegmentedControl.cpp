/*
 * Draws a row of equal segments, each with a title or an image, and turns taps into a selection.
 * Drawing and hit testing both take their geometry from rectForSegment, so a touch finds the
 * segment that is seen there. A touch is remembered when it goes down and resolved when it lifts;
 * only that path sends the value-changed event, while the setters just store and ask for a redraw.
 */
#include "ui/controls/SegmentedControl.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "graphics/BitmapContext.h"
#include "ui/controls/ImageView.h"
#include "ui/core/Layer.h"
#include "ui/core/TextDrawing.h"
#include "ui/core/Touch.h"

namespace lumentra::ui {

namespace {

constexpr gfx::Color kPlainSelected { 0.16, 0.45, 0.88 };
constexpr gfx::Color kBarTint { 0.42, 0.52, 0.65 };

// Scales the three colour channels and keeps alpha; a factor of 0.6 turns 0.42 into 0.252.
gfx::Color darker(const gfx::Color& color, double by)
{
    return { color.red * by, color.green * by, color.blue * by, color.alpha };
}

} // namespace

SegmentedControl::SegmentedControl(std::vector<std::string> items, const gfx::Rect& frame)
    : Control(frame)
{
    for (auto& title : items) m_items.push_back({ std::move(title), nullptr });
    setOpaque(false);
    layer().setCornerRadius(5);
    // drawRect fills the whole square bounds, so it is this clipping to the layer's radius that
    // rounds the corners.
    setClipsToBounds(true);
}

SegmentedControl::SegmentedControl(std::vector<gfx::ImageRef> images, const gfx::Rect& frame)
    : Control(frame)
{
    for (auto& image : images) m_items.push_back({ std::string(), std::move(image) });
    setOpaque(false);
    layer().setCornerRadius(5);
    setClipsToBounds(true);
}

std::string SegmentedControl::titleForSegmentAtIndex(int index) const
{
    return index >= 0 && index < numberOfSegments() ? m_items[size_t(index)].title : std::string();
}

void SegmentedControl::setTitle(std::string title, int index)
{
    if (index < 0 || index >= numberOfSegments()) return;
    m_items[size_t(index)].title = std::move(title);
    // A segment shows one or the other, and drawRect prefers an image, so a leftover image would
    // hide the new title. setImage clears the title in the same way.
    m_items[size_t(index)].image = nullptr;
    setNeedsDisplay();
}

gfx::ImageRef SegmentedControl::imageForSegmentAtIndex(int index) const
{
    return index >= 0 && index < numberOfSegments() ? m_items[size_t(index)].image : nullptr;
}

void SegmentedControl::setImage(gfx::ImageRef image, int index)
{
    if (index < 0 || index >= numberOfSegments()) return;
    m_items[size_t(index)].image = std::move(image);
    m_items[size_t(index)].title.clear();
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int index) const
{
    return index >= 0 && index < numberOfSegments() && m_items[size_t(index)].enabled;
}

// Disabling a segment keeps it selected if it was; it is drawn faded and no longer answers taps.
void SegmentedControl::setEnabled(bool enabled, int index)
{
    if (index < 0 || index >= numberOfSegments() || m_items[size_t(index)].enabled == enabled) return;
    m_items[size_t(index)].enabled = enabled;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // Any index out of range clears the selection. This comes before the comparison, so a bad
    // index with nothing selected does not cause a redraw.
    if (index < 0 || index >= numberOfSegments()) index = kNoSegment;
    if (index == m_selected) return;
    m_selected = index;
    setNeedsDisplay();
}

void SegmentedControl::setSegmentedControlStyle(SegmentedControlStyle style)
{
    m_style = style;
    setNeedsDisplay();
}

void SegmentedControl::setTintColor(std::optional<gfx::Color> color)
{
    m_tint = color;
    setNeedsDisplay();
}

gfx::Rect SegmentedControl::rectForSegment(int index) const
{
    const gfx::Rect b = bounds();
    // This also covers a control with no segments, where every index is out of range, before the
    // division by their number.
    if (index < 0 || index >= numberOfSegments()) return {};
    const double width = b.width() / numberOfSegments();
    const double x = std::round(b.x() + index * width);
    // The edges are rounded, not the widths, so neighbours meet without gap or overlap: 100 points
    // over three segments give edges 0, 33, 67 and 100, and widths 33, 34 and 33.
    return { x, b.y(), std::round(b.x() + (index + 1) * width) - x, b.height() };
}

int SegmentedControl::segmentAtPoint(gfx::Point point) const
{
    for (int i = 0; i < numberOfSegments(); ++i)
        if (rectForSegment(i).contains(point)) return i;
    return kNoSegment;
}

void SegmentedControl::touchesBegan(const TouchSet& touches, const Event& event)
{
    // Stored before the base class handles the touch, so anything that call sets off already sees
    // the touched segment.
    m_touched = touches.empty() ? kNoSegment : segmentAtPoint(touches.front()->locationInView(this));
    Control::touchesBegan(touches, event);
}

void SegmentedControl::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Read and cleared in one step, so no touched segment is left behind whichever way this method
    // returns.
    const int touched = std::exchange(m_touched, kNoSegment);
    const bool inside = !touches.empty() && bounds().contains(touches.front()->locationInView(this));
    Control::touchesEnded(touches, event);
    // The finger may lift anywhere within the control: the segment it went down on counts, not the
    // one beneath it at the end.
    if (!inside || touched == kNoSegment || !isEnabled() || !isEnabledForSegmentAtIndex(touched)) return;
    if (m_momentary) return sendActionsForControlEvents(ControlEventValueChanged);
    if (touched == m_selected) return;
    // The selection changes before the event goes out, so a listener reading the index gets the
    // new one. A tap on the segment already selected sends nothing.
    setSelectedSegmentIndex(touched);
    sendActionsForControlEvents(ControlEventValueChanged);
}

void SegmentedControl::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    const bool bar = m_style == SegmentedControlStyle::Bar;
    // A tint that was set wins; otherwise the style picks its own. The bar style derives every
    // fill from the tint, while the other styles put white behind unselected segments and use the
    // tint for the selected one.
    const gfx::Color tint = m_tint ? *m_tint : bar ? kBarTint : kPlainSelected;
    const gfx::Color normal = bar ? tint : gfx::Color::whiteColor();
    const gfx::Color selected = bar ? darker(tint, 0.6) : tint;
    const gfx::Color border = bar ? darker(tint, 0.45) : darker(tint, 0.8);
    const txt::FontRef font = boldSystemFontOfSize(bar ? 12 : 13);
    const gfx::Rect b = bounds();
    context.setFillColor(border);
    // The border is painted first over everything; the segments then cover all but thin lines of
    // it.
    context.fillRect(b);
    for (int i = 0; i < numberOfSegments(); ++i) {
        const gfx::Rect r = rectForSegment(i);
        // Besides the selected segment, a momentary control lights the one under a touch, for as
        // long as the control is highlighted.
        const bool lit = i == m_selected || (m_momentary && i == m_touched && isHighlighted());
        context.setFillColor(lit ? selected : normal);
        // One point of border around and between the segments.
        const double left = i == 0 ? 1 : 0.5, right = i == numberOfSegments() - 1 ? 1 : 0.5;
        // Two neighbours leave half a point each: with two segments in 100 points the fills run
        // from 1 to 49.5 and from 50.5 to 99.
        context.fillRect({ r.x() + left, r.y() + 1, r.width() - left - right, r.height() - 2 });
        const Segment& segment = m_items[size_t(i)];
        const bool faded = !segment.enabled || !isEnabled();
        if (segment.image) {
            // At its own size, centred, shrunk only to fit.
            const gfx::Size natural = segment.image->size();
            // The smaller ratio wins, so the image keeps its proportions: 120 by 40 in a segment
            // of 66 by 30 gives 0.5 and 0.65, hence 60 by 20. Taking at least 1 as the natural
            // size avoids dividing by zero for an empty image.
            const double fit = std::min({ 1.0, (r.width() - 6) / std::max(natural.width, 1.0),
                (r.height() - 4) / std::max(natural.height, 1.0) });
            const double w = std::round(natural.width * fit), h = std::round(natural.height * fit);
            drawImageInViewRect(
                context, *segment.image, { std::round(r.midX() - w / 2), std::round(r.midY() - h / 2), w, h });
            // An image has no text colour to thin out, so the segment's own fill is laid over it,
            // mostly opaque, to make it look faint.
            if (faded) {
                context.setFillColor((lit ? selected : normal).withAlpha(0.55));
                context.fillRect({ r.x() + left, r.y() + 1, r.width() - left - right, r.height() - 2 });
            }
            continue;
        }
        gfx::Color textColor = bar || lit ? gfx::Color::whiteColor() : darker(tint, 0.9);
        if (faded) textColor = textColor.withAlpha(0.4);
        context.setFillColor(textColor);
        // Measured on one line, because the height is needed to centre the title: text 16 high in
        // a segment 30 high starts 7 below its top. The drawing below uses the same width, 3
        // points in from each side, so a long title is cut as it was measured.
        const gfx::Size size
            = sizeWithFont(segment.title, font, { r.width() - 6, r.height() }, 1, LineBreakMode::TailTruncation);
        drawInViewRect(context, segment.title,
            { r.x() + 3, std::round(r.midY() - size.height / 2), r.width() - 6, size.height }, font,
            TextAlignment::Center, 1, LineBreakMode::TailTruncation);
    }
}

} // namespace lumentra::ui
