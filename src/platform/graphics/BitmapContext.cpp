/*
 * Draws into a Cairo image surface through a y-up user space and reads the result back as bytes,
 * single pixels or PNG. Drawing calls build a path in the Cairo context, take their colour from
 * the top of a state stack kept beside it, and paint. That stack and Cairo's own saved states have
 * to grow and shrink together, which saveGState, restoreGState and reset see to. Methods that
 * touch the pixel memory flush the surface first, so that finished drawing is what they see.
 */
#include "graphics/BitmapContext.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "graphics/BitmapContextAccess.h"
#include "graphics/CairoHandle.h"
#include "graphics/Gradient.h"
#include "graphics/Path.h"

namespace lumentra::gfx {

namespace {

// Bounds the memory of one bitmap: at 4 bytes a pixel the largest takes 16384 × 16384 × 4 bytes, 1
// GiB.
constexpr int kMaxSide = 16384;

// The part of the graphics state kept outside Cairo. A Cairo context has a single source for
// filling and stroking, so the two colours wait here until a drawing call sets one of them.
struct GState {
    Color fill = Color::blackColor();
    Color stroke = Color::blackColor();
    double lineWidth = 1;
};

// A context over `surface` in its starting state. User space is y up: flipped once here so that every caller
// draws as on the platform.
CairoPtr newContext(cairo_surface_t* surface, int height)
{
    CairoPtr cr(cairo_create(surface));
    // cairo_create reports failure through the status of the context it returns, not by a null
    // pointer.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_matrix_t flip;
    // Maps y to height - y: with height 100, user y 0 is the bottom edge at device 100 and user y
    // 100 is the top edge at 0.
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, height);
    cairo_set_matrix(cr.get(), &flip);
    return cr;
}

} // namespace

struct BitmapContext::Impl {
    CairoSurfacePtr surface;
    CairoPtr cr;
    int width = 0;
    int height = 0;
    bool opaque = false;
    // Holds at least one entry: it starts with one, and restoreGState does not pop the last, so
    // state() can use back() unchecked.
    std::vector<GState> stack { GState() };
    Point textPosition;
    AffineTransform textMatrix;

    GState& state() { return stack.back(); }
    // Cairo takes the components unpremultiplied, as Color holds them, and premultiplies them
    // itself.
    void setSource(const Color& c) { cairo_set_source_rgba(cr.get(), c.red, c.green, c.blue, c.alpha); }
    void rectangle(const Rect& r) { cairo_rectangle(cr.get(), r.origin.x, r.origin.y, r.size.width, r.size.height); }
};

// The pointer is borrowed, and reset() may replace the context behind it, so fetch it again after
// a reset.
cairo_t* BitmapContextAccess::cairo(BitmapContext& context)
{
    return context.m_impl->cr.get();
}

std::unique_ptr<BitmapContext> BitmapContext::make(int width, int height, bool opaque)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    auto impl = std::make_unique<Impl>();
    // Both formats use 32-bit words and start zeroed; RGB24 ignores the top byte, ARGB32 keeps
    // premultiplied alpha there. Zeros therefore read as black in the first and as transparent in
    // the second.
    impl->surface.reset(cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height));
    // As with the context, a failed creation gives a surface in an error state, not null.
    if (cairo_surface_status(impl->surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    impl->cr = newContext(impl->surface.get(), height);
    if (!impl->cr) return nullptr;
    impl->width = width;
    impl->height = height;
    impl->opaque = opaque;
    return std::unique_ptr<BitmapContext>(new BitmapContext(std::move(impl)));
}

std::unique_ptr<BitmapContext> BitmapContext::create(int width, int height)
{
    return make(width, height, false);
}

std::unique_ptr<BitmapContext> BitmapContext::createOpaque(int width, int height)
{
    return make(width, height, true);
}

void BitmapContext::reset()
{
    cairo_surface_t* surface = m_impl->surface.get();
    // Cairo is told of direct memory access on both sides: flush before the write, mark dirty
    // after it.
    cairo_surface_flush(surface);
    std::memset(cairo_image_surface_get_data(surface), 0,
        size_t(cairo_image_surface_get_stride(surface)) * size_t(m_impl->height));
    cairo_surface_mark_dirty(surface);
    // A new context drops whatever the last drawing left set on the old one (clip, saved states, operator).
    if (CairoPtr cr = newContext(surface, m_impl->height)) m_impl->cr = std::move(cr);
    // The new context has no saved states, so the stack goes back to one entry; leftover entries
    // would let restoreGState call cairo_restore without a matching save.
    m_impl->stack.assign(1, GState());
    m_impl->textPosition = Point();
    m_impl->textMatrix = AffineTransform();
}

BitmapContext::BitmapContext(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

BitmapContext::~BitmapContext() = default;

int BitmapContext::width() const
{
    return m_impl->width;
}

int BitmapContext::height() const
{
    return m_impl->height;
}

bool BitmapContext::isOpaque() const
{
    return m_impl->opaque;
}

void BitmapContext::saveGState()
{
    // Both stacks are pushed together: Cairo's holds the transform, clip and operator, ours the
    // colours and line width.
    cairo_save(m_impl->cr.get());
    m_impl->stack.push_back(m_impl->state());
}

void BitmapContext::restoreGState()
{
    // An unmatched cairo_restore would put the context into a lasting error state in which later
    // drawing does nothing, so the last entry stops the call here.
    if (m_impl->stack.size() < 2) return;
    cairo_restore(m_impl->cr.get());
    m_impl->stack.pop_back();
}

void BitmapContext::translateCTM(double tx, double ty)
{
    cairo_translate(m_impl->cr.get(), tx, ty);
}

void BitmapContext::scaleCTM(double sx, double sy)
{
    cairo_scale(m_impl->cr.get(), sx, sy);
}

void BitmapContext::rotateCTM(double radians)
{
    cairo_rotate(m_impl->cr.get(), radians);
}

// The fields a, b, c, d are in the order of Cairo's xx, yx, xy, yy. Points go through t first and
// then through the transform already set. t has to be invertible, because Cairo puts a context
// given a singular matrix into an error state.
void BitmapContext::concatCTM(const AffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(m_impl->cr.get(), &m);
}

AffineTransform BitmapContext::ctm() const
{
    cairo_matrix_t m;
    cairo_get_matrix(m_impl->cr.get(), &m);
    // Undo the flip to memory rows: device y = height - y.
    AffineTransform device { m.xx, m.yx, m.xy, m.yy, m.x0, m.y0 };
    // In a new context of height 100 the device matrix is (1, 0, 0, -1, 0, 100); following it with
    // the same flip gives d = 1 and ty = -100 + 100 = 0, the identity.
    return device.concatenated({ 1, 0, 0, -1, 0, static_cast<double>(m_impl->height) });
}

void BitmapContext::setFillColor(const Color& color)
{
    // Only stored here; Cairo gets the colour when a fill is made, so a stroke in between cannot
    // disturb it.
    m_impl->state().fill = color;
}

Color BitmapContext::fillColor() const
{
    return m_impl->state().fill;
}

void BitmapContext::setStrokeColor(const Color& color)
{
    m_impl->state().stroke = color;
}

void BitmapContext::setLineWidth(double width)
{
    m_impl->state().lineWidth = width;
}

void BitmapContext::setTextPosition(Point position)
{
    m_impl->textPosition = position;
}

Point BitmapContext::textPosition() const
{
    return m_impl->textPosition;
}

void BitmapContext::setTextMatrix(const AffineTransform& matrix)
{
    m_impl->textMatrix = matrix;
}

AffineTransform BitmapContext::textMatrix() const
{
    return m_impl->textMatrix;
}

void BitmapContext::fillRect(const Rect& rect)
{
    if (rect.isNull()) return;
    cairo_t* cr = m_impl->cr.get();
    // The current path belongs to the context, so one left by code drawing through
    // BitmapContextAccess would otherwise be filled as well.
    cairo_new_path(cr);
    m_impl->rectangle(rect);
    m_impl->setSource(m_impl->state().fill);
    cairo_fill(cr);
}

void BitmapContext::fillPath(const Path& path)
{
    cairo_t* cr = m_impl->cr.get();
    cairo_new_path(cr);
    for (const Rect& r : path.rects()) m_impl->rectangle(r);
    m_impl->setSource(m_impl->state().fill);
    // Overlapping rectangles of one path fill once, as a union.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

void BitmapContext::strokeRect(const Rect& rect)
{
    if (rect.isNull()) return;
    cairo_t* cr = m_impl->cr.get();
    cairo_new_path(cr);
    m_impl->rectangle(rect);
    m_impl->setSource(m_impl->state().stroke);
    // The width is in user space and is scaled by the transform in force at the stroke. The line
    // is centred on the edge: a width of 2 reaches 1 unit to each side.
    cairo_set_line_width(cr, m_impl->state().lineWidth);
    cairo_stroke(cr);
}

void BitmapContext::clearRect(const Rect& rect)
{
    if (rect.isNull()) return;
    cairo_t* cr = m_impl->cr.get();
    // Saves Cairo's state alone, because only the operator changes; without the restore, later
    // drawing would go on clearing. The current clip still limits the area, and in an opaque
    // bitmap the cleared part reads as black.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cr);
    m_impl->rectangle(rect);
    cairo_fill(cr);
    cairo_restore(cr);
}

void BitmapContext::drawLinearGradient(const Gradient& gradient, Point start, Point end, GradientDrawing drawing)
{
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double lengthSquared = dx * dx + dy * dy;
    // Written as a negation so that a NaN length also returns.
    if (!(lengthSquared > 0)) return;
    cairo_t* cr = m_impl->cr.get();
    // Encloses the band's clip and the pattern source, so neither outlasts the call.
    cairo_save(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    const Color a = gradient.startColor(), b = gradient.endColor();
    cairo_pattern_add_color_stop_rgba(pattern, gradient.startLocation(), a.red, a.green, a.blue, a.alpha);
    cairo_pattern_add_color_stop_rgba(pattern, gradient.endLocation(), b.red, b.green, b.blue, b.alpha);
    const bool before = (uint8_t(drawing) & uint8_t(GradientDrawing::DrawsBeforeStart)) != 0;
    const bool after = (uint8_t(drawing) & uint8_t(GradientDrawing::DrawsAfterEnd)) != 0;
    // Cairo pads both ends or neither; the ends not asked for are cut off by a band across the axis.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (!before || !after) {
        // Far enough to cover any bitmap whatever the transform: the band is built in user space along the
        // axis, from the start (or far before it) to the end (or far after it), and very wide across.
        const double length = std::sqrt(lengthSquared);
        const double ux = dx / length, uy = dy / length;
        const double far = 1e6;
        // Distances along the axis from the start. For (0, 0) to (10, 0) with no extension they
        // are 0 and 10, so the band spans x 0 to 10 and y -1e6 to 1e6; with DrawsAfterEnd it runs
        // on to x 1000010.
        const double from = before ? -far : 0, to = after ? length + far : length;
        const double nx = -uy * far, ny = ux * far;
        const double x0 = start.x + ux * from, y0 = start.y + uy * from;
        const double x1 = start.x + ux * to, y1 = start.y + uy * to;
        cairo_new_path(cr);
        cairo_move_to(cr, x0 + nx, y0 + ny);
        cairo_line_to(cr, x1 + nx, y1 + ny);
        cairo_line_to(cr, x1 - nx, y1 - ny);
        cairo_line_to(cr, x0 - nx, y0 - ny);
        cairo_close_path(cr);
        // Intersects with the clip already set, so the caller's clip still holds.
        cairo_clip(cr);
    }
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    // Drops only this function's reference; the context took its own in cairo_set_source and gives
    // it up at the restore.
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
}

std::vector<uint8_t> BitmapContext::rgbaBytes() const
{
    cairo_surface_t* s = m_impl->surface.get();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    int w = m_impl->width, h = m_impl->height;
    // The top byte of an opaque bitmap is undefined, so it is forced to 255.
    const uint32_t alpha = m_impl->opaque ? 0xff000000u : 0;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t* o = out.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x] | alpha;
            // Shifting the word gives the same bytes on either byte order: 0x80402010 comes out as
            // 0x40, 0x20, 0x10, 0x80.
            o[4 * x] = static_cast<uint8_t>(p >> 16);
            o[4 * x + 1] = static_cast<uint8_t>(p >> 8);
            o[4 * x + 2] = static_cast<uint8_t>(p);
            o[4 * x + 3] = static_cast<uint8_t>(p >> 24);
        }
    }
    return out;
}

const uint8_t* BitmapContext::pixelWords() const
{
    cairo_surface_t* s = m_impl->surface.get();
    cairo_surface_flush(s);
    return cairo_image_surface_get_data(s);
}

std::array<uint8_t, 4> BitmapContext::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_impl->width || y >= m_impl->height) return { 0, 0, 0, 0 };
    cairo_surface_t* s = m_impl->surface.get();
    cairo_surface_flush(s);
    // User y counts from the bottom and memory rows from the top: with height 10, y 0 is row 9.
    int row = m_impl->height - 1 - y;
    const unsigned char* data = cairo_image_surface_get_data(s);
    uint32_t p
        = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row) * cairo_image_surface_get_stride(s))[x];
    if (m_impl->opaque) p |= 0xff000000u;
    return { static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
        static_cast<uint8_t>(p >> 24) };
}

namespace {

// Cairo calls this repeatedly with successive pieces of the PNG; closure is the vector that
// pngData passes, and the pieces are appended in order.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        // No exception may cross Cairo's callback.
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::vector<uint8_t> BitmapContext::pngData() const
{
    std::vector<uint8_t> out;
    cairo_surface_flush(m_impl->surface.get());
    // On failure the bytes gathered so far are discarded, so an empty result is the sign of an
    // error.
    if (cairo_surface_write_to_png_stream(m_impl->surface.get(), appendBytes, &out) != CAIRO_STATUS_SUCCESS) return {};
    return out;
}

bool BitmapContext::writePNG(const std::string& path) const
{
    // The image is encoded before the file is opened, so a failed encoding does not truncate an
    // existing file.
    std::vector<uint8_t> bytes = pngData();
    if (bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // If the file did not open, the stream is already in a failed state: this write does nothing
    // and the result is false.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace lumentra::gfx
