#pragma once
// A label: read-only text in one font and colour, aligned within its bounds and centred in their height, on
// as many lines as numberOfLines allows (1 by default, 0 for as many as fit), the last one cut with "…" when
// the text does not fit. As on the platform a label starts opaque white (set a clear background over other
// views) and takes no touches. Main thread only.
#include <cstddef>
#include <optional>
#include <string>

#include "graphics/Point.h"
#include "text/Forward.h"
#include "ui/core/TextDrawing.h"
#include "ui/core/View.h"

namespace lumentra::ui {

class Label : public View {
public:
    explicit Label(const gfx::Rect& frame = gfx::Rect());

    // UTF-8.
    const std::string& text() const { return m_text; }
    void setText(std::string text);
    // The system font at 17 points unless set; never null.
    const txt::FontRef& font() const { return m_font; }
    void setFont(txt::FontRef font);
    gfx::Color textColor() const { return m_textColor; }
    void setTextColor(const gfx::Color& color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    size_t numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(size_t lines);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    // A copy of the text drawn under it, moved by the offset (none by default).
    std::optional<gfx::Color> shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<gfx::Color> color);
    gfx::Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(gfx::Size offset);
    // A one-line text wider than the label is drawn in a smaller font, down to minimumFontSize, before it is cut.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size);
    // The font the text is drawn in now: font(), or the smaller one that fits.
    txt::FontRef fontToDraw() const;

    // The size the text needs within `size` (its lines as numberOfLines allows).
    gfx::Size sizeThatFits(gfx::Size size) const;
    // Takes the size the text needs on lines as wide as they come, the origin kept.
    void sizeToFit();

    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

private:
    std::string m_text;
    txt::FontRef m_font;
    gfx::Color m_textColor = gfx::Color::blackColor();
    std::optional<gfx::Color> m_shadowColor;
    gfx::Size m_shadowOffset { 0, -1 };
    TextAlignment m_alignment = TextAlignment::Left;
    LineBreakMode m_lineBreakMode = LineBreakMode::TailTruncation;
    size_t m_numberOfLines = 1;
    bool m_adjustsFontSizeToFitWidth = false;
    double m_minimumFontSize = 0;
};

} // namespace lumentra::ui
