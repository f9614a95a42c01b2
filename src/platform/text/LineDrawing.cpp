// The drawing side of a line: its ink, and its glyphs drawn with Cairo. Laying lines out (Line.cpp) needs neither.
#include <cairo-ft.h>
#include <cmath>
#include <vector>

#include "graphics/BitmapContext.h"
#include "graphics/BitmapContextAccess.h"
#include "graphics/CairoHandle.h"
#include "text/FontImpl.h"
#include "text/Line.h"
#include "text/LineImpl.h"

namespace lumentra::txt {

namespace {

// The face's Cairo face, made when the face is first drawn and kept with it; null when Cairo cannot read it.
cairo_font_face_t* cairoFace(const FontFace& face)
{
    // The face stores the result as an untyped pointer, so this cast must match what the callback
    // wraps.
    return static_cast<cairo_font_face_t*>(face.drawingFace([](const std::string& file, int index) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
        FcPatternAddInteger(pattern, FC_INDEX, index);
        gfx::CairoFontFacePtr made(cairo_ft_font_face_create_for_pattern(pattern));
        // Cairo holds its own reference to what it needs of the pattern, so the caller's is
        // dropped on success and failure alike.
        FcPatternDestroy(pattern);
        // Cairo reports failure through an error object rather than a null pointer, so the status
        // has to be asked. The empty pointer makes draw skip the run's glyphs.
        if (cairo_font_face_status(made.get()) != CAIRO_STATUS_SUCCESS) return std::shared_ptr<void>();
        return std::shared_ptr<void>(made.release(), cairo_font_face_destroy);
    }));
}

} // namespace

// Walks the glyphs with the same pen and advances as draw, joins their ink boxes relative to the
// line's origin, and moves the result to the text position only at the end.
gfx::Rect Line::imageBounds(const gfx::BitmapContext* context) const
{
    gfx::Point at = context ? context->textPosition() : gfx::Point();
    gfx::Rect box = gfx::Rect::null();
    double pen = 0;
    LineAdvances advanceOf(*m_impl);
    for (const GlyphRun& run : m_impl->runs) {
        hb_font_t* font = run.font->impl().hbFont.get();
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            const Glyph& g = run.glyphs[i];
            hb_glyph_extents_t e;
            if (!(g.flags & GlyphInvisible) && hb_font_get_glyph_extents(font, g.id, &e) && e.width != 0
                && e.height != 0) {
                double x = pen + run.glyphs.x(i) + Font::Impl::toPixels(e.x_bearing);
                // HarfBuzz measures a glyph's box from its top left corner with y up, so the
                // height is normally negative and reaches down from `top`.
                double top = run.baselineShift + run.glyphs.y(i) + Font::Impl::toPixels(e.y_bearing);
                gfx::Rect ink(x, top, Font::Impl::toPixels(e.width), Font::Impl::toPixels(e.height));
                box = box.united(ink);
            }
            // Invisible and inkless glyphs must pass through here too: LineAdvances steps through
            // the stored advances by call, so a skipped glyph would shift all later ones.
            pen += advanceOf(g);
        }
    }
    // Without ink, as in a line of spaces, the box is still null and an empty one at the text
    // position is returned.
    if (box.isNull()) return { at.x, at.y, 0, 0 };
    return box.offsetBy(at.x, at.y);
}

// Each run's visible glyphs are gathered into one Cairo call, since font and colour change only
// between runs; its underline follows, over the glyphs.
void Line::draw(gfx::BitmapContext& context) const
{
    cairo_t* cr = gfx::BitmapContextAccess::cairo(context);
    gfx::Point at = context.textPosition();
    gfx::AffineTransform tm = context.textMatrix();
    cairo_save(cr);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    if (tm.b == 0 && tm.c == 0 && ctm.xy == 0 && ctm.yx == 0) {
        // A baseline on a whole pixel keeps horizontal strokes sharp; only the drawing moves, not the layout.
        double x = at.x, y = at.y;
        cairo_user_to_device(cr, &x, &y);
        // The shift is found in device space and converted back, which accounts for scale and
        // flipped axes: at device y 10.3 it is -0.3, or 0.15 in user space when the y scale is -2.
        double dx = 0, dy = std::round(y) - y;
        cairo_device_to_user_distance(cr, &dx, &dy);
        at.y += dy;
    }
    gfx::CairoFontOptionsPtr options(cairo_font_options_create());
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
    // Glyphs go exactly where layout put them; hinting may only adjust their outlines.
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options.get());

    std::vector<cairo_glyph_t> glyphs;
    double pen = 0;
    LineAdvances advanceOf(*m_impl);
    for (const GlyphRun& run : m_impl->runs) {
        const Font::Impl& font = run.font->impl();
        gfx::Color color = run.attributes->foregroundColor().value_or(gfx::Color::blackColor());
        double runStart = pen;
        glyphs.clear();
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            const Glyph& g = run.glyphs[i];
            if (!(g.flags & GlyphInvisible)) {
                double gx = pen + run.glyphs.x(i), gy = run.baselineShift + run.glyphs.y(i);
                // The text matrix acts on the offset from the origin, not on the text position:
                // with a = 2 and b = c = 0, gx 30 from x 100 lands at 160.
                glyphs.push_back({ g.id, at.x + tm.a * gx + tm.c * gy, at.y + tm.b * gx + tm.d * gy });
            }
            pen += advanceOf(g);
        }
        // Set anew for each run, because the previous run's underline may have left its own colour
        // as the source.
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        cairo_font_face_t* face = glyphs.empty() ? nullptr : cairoFace(*font.face);
        if (face) {
            cairo_set_font_face(cr, face);
            cairo_matrix_t fm;
            // Cairo's glyph space has y down; user space here has y up.
            cairo_matrix_init(&fm, tm.a * font.size, tm.b * font.size, -tm.c * font.size, -tm.d * font.size, 0, 0);
            cairo_set_font_matrix(cr, &fm);
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        }
        if (run.attributes->underlineStyle().value_or(0) != 0 && pen > runStart) {
            gfx::Color line = run.attributes->underlineColor().value_or(color);
            // The attributes' font is preferred to the run's, so runs that share attributes but
            // not a font get underlines of the same height and thickness.
            const Font::Impl& base = run.attributes->font() ? run.attributes->font()->impl() : font;
            double thickness = base.underlineThickness;
            cairo_set_source_rgba(cr, line.red, line.green, line.blue, line.alpha);
            cairo_rectangle(
                cr, at.x + runStart, at.y + base.underlinePosition - thickness / 2, pen - runStart, thickness);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

} // namespace lumentra::txt
