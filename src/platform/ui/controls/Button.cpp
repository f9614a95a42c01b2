/*
 * Draws a button from per-state tables of titles, title colours, images and backgrounds. The
 * setters fill the tables, lookUp picks the entry for the current state, and drawRect centres
 * image and title as one group. The background takes another path: applyBackground hands it to the
 * view as a property, so it must run after each change of state or of the background table. The
 * info type skips the tables when drawing and paints its own mark.
 */
#include "ui/controls/Button.h"

#include <algorithm>
#include <cmath>

#include "graphics/BitmapContextAccess.h"
#include "text/Font.h"
#include "ui/core/Layer.h"
#include "ui/core/TextDrawing.h"

namespace lumentra::ui {

namespace {

constexpr double kFontSize = 15;
constexpr double kImageTitleGap = 4;

// Added on both sides of the width but only once to the height, by sizeThatFits.
constexpr double kRoundedRectPadding = 12;
constexpr double kRoundedRectMinimumHeight = 37;

constexpr gfx::Color kRoundedRectTitle { 0.20, 0.31, 0.52 };
constexpr gfx::Color kRoundedRectHighlight { 0.10, 0.45, 0.90 };

} // namespace

Button::Button(ButtonType type, const gfx::Rect& frame)
    : Control(frame)
    , m_type(type)
    , m_font(boldSystemFontOfSize(kFontSize))
{
    if (type == ButtonType::RoundedRect) {
        m_backgrounds[ControlStateNormal] = gfx::Color::whiteColor();
        m_backgrounds[ControlStateHighlighted] = kRoundedRectHighlight;
        m_titleColors[ControlStateNormal] = kRoundedRectTitle;
        m_titleColors[ControlStateHighlighted] = gfx::Color::whiteColor();
        // This entry also tells drawRect that the disabled colour is already dimmed.
        m_titleColors[ControlStateDisabled] = kRoundedRectTitle.withAlpha(0.45);
        layer().setCornerRadius(8);
        layer().setBorderWidth(1);
        layer().setBorderColor(gfx::Color::withWhite(0.55));
    } else {
        m_titleColors[ControlStateNormal] = gfx::Color::whiteColor();
    }
    if (type == ButtonType::InfoLight) {
        // Only the origin of the given frame counts for this type; its size is replaced.
        setFrame({ frame.origin, kInfoButtonSize });
        setOpaque(false);
    }
    // Comes last because it reads the background table filled above.
    applyBackground();
}

// Returns the first match, starting with the exact state, or null when no key matches. A match
// goes by key alone: a state stored with a nullopt background or a null image counts as found, and
// shows none instead of falling back to the normal entry. The pointer leads into the map, so
// callers copy the value at once.
template <typename T> const T* Button::lookUp(const std::map<uint32_t, T>& values, uint32_t state) const
{
    for (uint32_t key : { state, state & ControlStateHighlighted, state & ControlStateDisabled,
             state & ControlStateSelected, uint32_t(ControlStateNormal) }) {
        if (auto it = values.find(key); it != values.end()) return &it->second;
    }
    return nullptr;
}

void Button::setTitle(std::string title, ControlState state)
{
    m_titles[state] = std::move(title);
    setNeedsDisplay();
}

std::string Button::titleForState(ControlState state) const
{
    const std::string* title = lookUp(m_titles, state);
    return title ? *title : std::string();
}

std::string Button::currentTitle() const
{
    // state() is a set of bits, so the cast value may combine several states and match no single
    // enumerator.
    return titleForState(ControlState(state()));
}

void Button::setTitleColor(const gfx::Color& color, ControlState state)
{
    m_titleColors[state] = color;
    setNeedsDisplay();
}

gfx::Color Button::titleColorForState(ControlState state) const
{
    const gfx::Color* color = lookUp(m_titleColors, state);
    return color ? *color : gfx::Color::whiteColor();
}

void Button::setImage(gfx::ImageRef image, ControlState state)
{
    m_images[state] = std::move(image);
    setNeedsDisplay();
}

gfx::ImageRef Button::imageForState(ControlState state) const
{
    const gfx::ImageRef* image = lookUp(m_images, state);
    return image ? *image : nullptr;
}

void Button::setBackgroundColorForState(std::optional<gfx::Color> color, ControlState state)
{
    m_backgrounds[state] = color;
    applyBackground();
}

void Button::setTitleFont(txt::FontRef font)
{
    // A null font brings back the default, so m_font can be used without a check.
    m_font = font ? std::move(font) : boldSystemFontOfSize(kFontSize);
    setNeedsDisplay();
}

void Button::stateDidChange()
{
    // drawRect does not paint the background, so a redraw alone would leave the old state's
    // colour.
    applyBackground();
    Control::stateDidChange();
}

void Button::applyBackground()
{
    const std::optional<gfx::Color>* background = lookUp(m_backgrounds, state());
    setBackgroundColor(background ? *background : std::nullopt);
}

void Button::drawInfoMark(gfx::BitmapContext& context)
{
    const gfx::Rect b = bounds();
    // The point taken off keeps the ring inside the bounds. In a 22-point square the radius is 10,
    // and the 1.5-point line, centred on it, reaches 10.75 of the 11 available.
    const double radius = std::min(b.width(), b.height()) / 2 - 1;
    cairo_t* cr = gfx::BitmapContextAccess::cairo(context);
    const double white = isHighlighted() ? 0.7 : 1;
    cairo_set_source_rgba(cr, white, white, white, 1);
    // Clears any earlier path, since cairo_arc would join its current point to the ring with a
    // line.
    cairo_new_path(cr);
    cairo_arc(cr, b.midX(), b.midY(), radius, 0, 2 * M_PI);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    context.setFillColor(gfx::Color::withWhite(white));
    const txt::FontRef font = boldSystemFontOfSize(12);
    const gfx::Size size = sizeWithFont("i", font, b.size);
    drawInViewRect(context, "i",
        { std::round(b.midX() - size.width / 2), std::round(b.midY() - size.height / 2), size.width + 1, size.height },
        font, TextAlignment::Left, 1, LineBreakMode::TailTruncation);
}

// Ignores the size offered and measures the normal state only, so a longer title for another state
// may be cut when drawn. A rounded button with a title of 50.3 by 18 and no image gets 51 + 24 =
// 75 by 37, because 18 + 12 = 30 is below the minimum height.
gfx::Size Button::sizeThatFits(gfx::Size) const
{
    const std::string title = titleForState(ControlStateNormal);
    const gfx::ImageRef image = imageForState(ControlStateNormal);
    const gfx::Size imageSize = image ? image->size() : gfx::Size();
    // The huge limits keep a long title from being cut while it is measured.
    const gfx::Size titleSize = title.empty() ? gfx::Size() : sizeWithFont(title, m_font, { 1e6, 1e6 });
    const double gap = image && !title.empty() ? kImageTitleGap : 0;
    gfx::Size size { std::ceil(imageSize.width + gap + titleSize.width),
        std::ceil(std::max(imageSize.height, titleSize.height)) };
    if (m_type == ButtonType::RoundedRect) {
        size.width += 2 * kRoundedRectPadding;
        size.height = std::max(kRoundedRectMinimumHeight, size.height + kRoundedRectPadding);
    }
    return size;
}

void Button::sizeToFit()
{
    const gfx::Size size = sizeThatFits(bounds().size);
    // The origin stays, so the button grows or shrinks at its right and bottom edges.
    setFrame({ frame().x(), frame().y(), size.width, size.height });
}

void Button::drawRect(gfx::BitmapContext& context, const gfx::Rect& rect)
{
    if (m_type == ButtonType::InfoLight) return drawInfoMark(context);
    const gfx::Rect b = bounds();
    const std::string title = currentTitle();
    const gfx::ImageRef image = imageForState(ControlState(state()));
    const gfx::Size imageSize = image ? image->size() : gfx::Size();
    const double gap = image && !title.empty() ? kImageTitleGap : 0;
    // The title gets the width that image and gap leave, and never a negative one when the image
    // is wider than the button. The extra 1000 points keep a low button from limiting the measured
    // height.
    const gfx::Size titleSize = title.empty()
        ? gfx::Size()
        : sizeWithFont(title, m_font, { std::max(0.0, b.width() - imageSize.width - gap), b.height() + 1000 }, 1,
            LineBreakMode::TailTruncation);
    // Centres image, gap and title together. In a width of 100, an image of 20 and a title of 50
    // leave 26, so the image starts at 13 and the title at 13 + 24 = 37, ending 13 short of the
    // right edge.
    double x = b.x() + std::round((b.width() - imageSize.width - gap - titleSize.width) / 2);
    if (image) {
        const double y = b.y() + std::round((b.height() - imageSize.height) / 2);
        // Pictures are drawn y up: flip about the picture's rectangle.
        context.saveGState();
        // The shift makes the flip land on the same rectangle: with y 10 and height 20 it is 40,
        // so 10 maps to 30 and 30 to 10.
        context.translateCTM(0, 2 * y + imageSize.height);
        context.scaleCTM(1, -1);
        image->drawInRect(context, { x, y, imageSize.width, imageSize.height });
        context.restoreGState();
        x += imageSize.width + gap;
    }
    if (!title.empty()) {
        gfx::Color color = titleColorForState(ControlState(state()));
        // Halves the alpha only when no disabled colour was set. A rounded button has one at 0.45,
        // which would otherwise fade to 0.225.
        if (!isEnabled() && !m_titleColors.contains(ControlStateDisabled)) color = color.withAlpha(color.alpha * 0.5);
        context.setFillColor(color);
        const double y = b.y() + std::round((b.height() - titleSize.height) / 2);
        // The extra point of width is slack over the measured size, so that a lost fraction does
        // not truncate a title that fits.
        drawInViewRect(context, title, { x, y, titleSize.width + 1, titleSize.height }, m_font, TextAlignment::Left, 1,
            LineBreakMode::TailTruncation);
    }
}

} // namespace lumentra::ui
