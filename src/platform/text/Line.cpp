#include "text/Line.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "graphics/BitmapContext.h"
#include "graphics/BitmapContextAccess.h"
#include "graphics/CairoHandle.h"
#include "text/AttributedString.h"
#include "text/FontImpl.h"
#include "text/LineImpl.h"
#include "text/Typesetter.h"

namespace lumentra::txt {

namespace {

constexpr double kWidthSlack = 1e-6;

LineRef lineFrom(const Line::Impl& impl)
{
    return std::make_shared<const Line>(std::make_unique<Line::Impl>(impl));
}

} // namespace

// Spreads each cluster's advance over the grapheme clusters it holds, so that a caret inside a ligature
// falls between its letters.
void fillCarets(const std::vector<GlyphRun>& runs, Range range, const std::vector<uint8_t>& graphemeStart,
    std::vector<double>& caret)
{
    size_t n = static_cast<size_t>(range.length);
    std::vector<double> advance(n, 0.0);
    for (const GlyphRun& run : runs) {
        const std::vector<Glyph>& g = run.glyphs;
        size_t i = 0;
        while (i < g.size()) {
            if (g[i].flags & GlyphToken) {
                ++i;
                continue;
            }
            long cluster = g[i].cluster;
            double total = 0;
            size_t j = i;
            while (j < g.size() && g[j].cluster == cluster && !(g[j].flags & GlyphToken)) total += g[j++].advance;
            long end = j < g.size() && !(g[j].flags & GlyphToken) ? g[j].cluster : run.range.end();
            long from = std::max(cluster, range.location) - range.location;
            long to = std::min(std::max(end, cluster + 1), range.end()) - range.location;
            long stops = 0;
            for (long k = from; k < to; ++k) stops += graphemeStart[static_cast<size_t>(k)];
            if (from < to) {
                if (stops == 0) {
                    advance[static_cast<size_t>(from)] += total;
                } else {
                    for (long k = from; k < to; ++k)
                        if (graphemeStart[static_cast<size_t>(k)]) advance[static_cast<size_t>(k)] += total / stops;
                }
            }
            i = j;
        }
    }
    caret.assign(n + 1, 0.0);
    for (size_t k = 0; k < n; ++k) caret[k + 1] = caret[k] + advance[k];
}

void Line::Impl::measure()
{
    bounds = {};
    for (const GlyphRun& run : runs) {
        bounds.width += run.advance();
        bounds.ascent = std::max(bounds.ascent, run.ascent);
        bounds.descent = std::max(bounds.descent, run.descent);
        bounds.leading = std::max(bounds.leading, run.leading);
    }
    fillCarets(runs, range, graphemeStart, caret);
    long t = std::clamp(trailingStart - range.location, 0L, range.length);
    trailingWidth = caret.back() - caret[static_cast<size_t>(t)];
}

LineRef makeLine(Range range, std::vector<GlyphRun> runs, std::vector<uint8_t> graphemeStart, long trailingStart)
{
    auto impl = std::make_unique<Line::Impl>();
    impl->range = range;
    impl->graphemeStart = std::move(graphemeStart);
    impl->trailingStart = trailingStart;
    double pen = 0;
    for (GlyphRun& run : runs) {
        for (Glyph& g : run.glyphs) {
            if (g.flags & GlyphTab) g.advance = nextTabStop(pen) - pen;
            pen += g.advance;
        }
    }
    impl->runs = std::move(runs);
    impl->measure();
    return std::make_shared<const Line>(std::move(impl));
}

Line::Line(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

Line::~Line() = default;

LineRef Line::create(const AttributedString& string)
{
    return makeLine(string);
}

Range Line::stringRange() const
{
    return m_impl->range;
}

TypographicBounds Line::typographicBounds() const
{
    return m_impl->bounds;
}

double Line::trailingWhitespaceWidth() const
{
    return m_impl->trailingWidth;
}

size_t Line::glyphCount() const
{
    size_t n = 0;
    for (const GlyphRun& run : m_impl->runs) n += run.glyphs.size();
    return n;
}

LineRef Line::justifiedLine(double factor, double width) const
{
    if (!(factor > 0)) return nullptr;
    const Impl& d = *m_impl;
    long firstInk = d.range.end();
    for (const GlyphRun& run : d.runs) {
        for (const Glyph& g : run.glyphs) {
            if (!(g.flags & (GlyphSpace | GlyphInvisible))) {
                firstInk = g.cluster;
                break;
            }
        }
        if (firstInk < d.range.end()) break;
    }
    auto isInner
        = [&](const Glyph& g) { return (g.flags & GlyphSpace) && g.cluster > firstInk && g.cluster < d.trailingStart; };
    long inner = 0;
    for (const GlyphRun& run : d.runs)
        for (const Glyph& g : run.glyphs) inner += isInner(g);
    if (inner == 0) return nullptr;

    double gap = (width - (d.bounds.width - d.trailingWidth)) * std::min(factor, 1.0);
    double share = gap / static_cast<double>(inner);
    auto impl = std::make_unique<Impl>(d);
    for (GlyphRun& run : impl->runs)
        for (Glyph& g : run.glyphs)
            if (isInner(g)) g.advance += share;
    impl->measure();
    return std::make_shared<const Line>(std::move(impl));
}

LineRef Line::truncatedLine(double width, const LineRef& token) const
{
    const Impl& d = *m_impl;
    if (d.bounds.width - d.trailingWidth <= width + kWidthSlack) return lineFrom(d);
    LineRef tokenLine = token;
    if (!tokenLine) {
        Attributes attributes;
        if (!d.runs.empty()) attributes = *d.runs.back().attributes;
        tokenLine = Line::create(AttributedString(u"\u2026", attributes));
    }
    double available = width - tokenLine->typographicBounds().width;
    if (available < -kWidthSlack) return nullptr;

    long keep = 0;
    for (long k = 1; k <= d.range.length; ++k) {
        if (!d.graphemeStart[static_cast<size_t>(k)]) continue;
        if (d.caret[static_cast<size_t>(k)] > available + kWidthSlack) break;
        keep = k;
    }
    long cut = d.range.location + keep;

    auto impl = std::make_unique<Impl>();
    impl->range = d.range;
    impl->graphemeStart = d.graphemeStart;
    impl->trailingStart = d.range.end();
    for (const GlyphRun& run : d.runs) {
        if (run.range.location >= cut) break;
        GlyphRun kept = run;
        kept.glyphs.clear();
        for (const Glyph& g : run.glyphs)
            if (g.cluster < cut) kept.glyphs.push_back(g);
        kept.range.length = std::min(run.range.end(), cut) - run.range.location;
        impl->runs.push_back(std::move(kept));
    }
    for (GlyphRun run : tokenLine->impl().runs) {
        run.range = { cut, 0 };
        for (Glyph& g : run.glyphs) {
            g.flags |= GlyphToken;
            g.cluster = cut;
        }
        impl->runs.push_back(std::move(run));
    }
    impl->measure();
    return std::make_shared<const Line>(std::move(impl));
}

double Line::offsetForStringIndex(long index) const
{
    const Impl& d = *m_impl;
    long k = std::clamp(index - d.range.location, 0L, d.range.length);
    return d.caret[static_cast<size_t>(k)];
}

long Line::stringIndexForPosition(gfx::Point position) const
{
    const Impl& d = *m_impl;
    long k = 0;
    while (k < d.range.length) {
        long next = k + 1;
        while (next < d.range.length && !d.graphemeStart[static_cast<size_t>(next)]) ++next;
        double middle = (d.caret[static_cast<size_t>(k)] + d.caret[static_cast<size_t>(next)]) / 2;
        if (position.x < middle) break;
        k = next;
    }
    return d.range.location + k;
}

gfx::Rect Line::imageBounds(const gfx::BitmapContext* context) const
{
    gfx::Point at = context ? context->textPosition() : gfx::Point();
    gfx::Rect box = gfx::Rect::null();
    double pen = 0;
    for (const GlyphRun& run : m_impl->runs) {
        hb_font_t* font = run.font->impl().hbFont.get();
        for (const Glyph& g : run.glyphs) {
            hb_glyph_extents_t e;
            if (!(g.flags & GlyphInvisible) && hb_font_get_glyph_extents(font, g.id, &e) && e.width != 0
                && e.height != 0) {
                double x = pen + g.xOffset + Font::Impl::toPixels(e.x_bearing);
                double top = run.baselineShift + g.yOffset + Font::Impl::toPixels(e.y_bearing);
                gfx::Rect ink(x, top, Font::Impl::toPixels(e.width), Font::Impl::toPixels(e.height));
                box = box.united(ink);
            }
            pen += g.advance;
        }
    }
    if (box.isNull()) return { at.x, at.y, 0, 0 };
    return box.offsetBy(at.x, at.y);
}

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
    for (const GlyphRun& run : m_impl->runs) {
        const Font::Impl& font = run.font->impl();
        gfx::Color color = run.attributes->foregroundColor().value_or(gfx::Color::blackColor());
        double runStart = pen;
        glyphs.clear();
        for (const Glyph& g : run.glyphs) {
            if (!(g.flags & GlyphInvisible)) {
                double gx = pen + g.xOffset, gy = run.baselineShift + g.yOffset;
                glyphs.push_back({ g.id, at.x + tm.a * gx + tm.c * gy, at.y + tm.b * gx + tm.d * gy });
            }
            pen += g.advance;
        }
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        if (!glyphs.empty() && font.face->cairoFace()) {
            cairo_set_font_face(cr, font.face->cairoFace());
            cairo_matrix_t fm;
            // Cairo's glyph space has y down; user space here has y up.
            cairo_matrix_init(&fm, tm.a * font.size, tm.b * font.size, -tm.c * font.size, -tm.d * font.size, 0, 0);
            cairo_set_font_matrix(cr, &fm);
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        }
        if (run.attributes->underlineStyle().value_or(0) != 0 && pen > runStart) {
            gfx::Color line = run.attributes->underlineColor().value_or(color);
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
