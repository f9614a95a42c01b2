#include "graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <stb_image.h>

#include "foundation/FileManager.h"
#include "graphics/BitmapContext.h"
#include "graphics/BitmapContextAccess.h"
#include "graphics/CairoHandle.h"
#include "graphics/JpegEncoding.h"
#include "graphics/ShrinkingDecoder.h"

namespace lumentra::gfx {

namespace {

constexpr int kMaxImageSide = 16384;

struct StbPixels {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// Cairo's pixels are native-endian 32-bit words, alpha in the high byte, premultiplied.
uint32_t packPremultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

uint8_t premultiply(uint8_t c, uint8_t a)
{
    return uint8_t((c * a + 127) / 255);
}

CairoSurfacePtr newSurface(int width, int height)
{
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

// Stored as decoded: RGBA rows, top first, the colours not yet multiplied by the alpha.
CairoSurfacePtr surfaceFromRGBA(const uint8_t* rgba, int width, int height)
{
    CairoSurfacePtr surface = newSurface(width, height);
    if (!surface) return nullptr;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        const uint8_t* in = rgba + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x, in += 4) {
            const uint8_t a = in[3];
            row[x] = packPremultiplied(premultiply(in[0], a), premultiply(in[1], a), premultiply(in[2], a), a);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

bool hasDoubleScaleName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return name.size() >= 3 && name.compare(name.size() - 3, 3, "@2x") == 0;
}

cairo_status_t appendPngBytes(void* closure, const unsigned char* data, unsigned int length)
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

// Draws the pixels `source` (x, y, width, height; y down) of `surface` over `dest` (user space, y up), the
// slice's edge pixels repeated outward so that no neighbouring pixel bleeds into a stretched slice.
void drawSlice(cairo_t* cr, cairo_surface_t* surface, const Rect& source, const Rect& dest)
{
    if (source.width() <= 0 || source.height() <= 0 || dest.width() <= 0 || dest.height() <= 0) return;
    CairoSurfacePtr slice(
        cairo_surface_create_for_rectangle(surface, source.x(), source.y(), source.width(), source.height()));
    cairo_save(cr);
    cairo_rectangle(cr, dest.x(), dest.y(), dest.width(), dest.height());
    cairo_clip(cr);
    cairo_translate(cr, dest.x(), dest.y() + dest.height());
    cairo_scale(cr, dest.width() / source.width(), -dest.height() / source.height());
    cairo_set_source_surface(cr, slice.get(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The three spans of one direction: the source spans in pixels and the destination spans in user units.
struct Spans {
    double source[4]; // boundaries
    double dest[4];
};

// `cap` and `size` in points; `scale` pixels a point; `start` and `length` the destination.
Spans spans(int cap, double size, double scale, int pixels, double start, double length)
{
    Spans s {};
    if (cap <= 0) {
        s.source[0] = 0, s.source[1] = 0, s.source[2] = pixels, s.source[3] = pixels;
        s.dest[0] = start, s.dest[1] = start, s.dest[2] = start + length, s.dest[3] = start + length;
        return s;
    }
    const double middle = std::min(1.0, std::max(0.0, size - cap));
    const double end = std::max(0.0, size - cap - middle);
    s.source[0] = 0;
    s.source[1] = std::min<double>(pixels, std::round(cap * scale));
    s.source[2] = std::min<double>(pixels, std::round((cap + middle) * scale));
    s.source[3] = pixels;
    // Caps keep their size; when they do not fit, they share the length in proportion and nothing stretches.
    const double caps = cap + end;
    const double shrink = caps > length ? length / caps : 1;
    s.dest[0] = start;
    s.dest[1] = start + cap * shrink;
    s.dest[3] = start + length;
    s.dest[2] = s.dest[3] - end * shrink;
    return s;
}

// The most pixels that `length` bytes of a picture can fill, whatever its header declares: a small file that claims
// a vast picture is given as many pixels as it could fill, not the whole budget. A GIF's 12-bit code repeats at
// most 4,091 pixels (the longest entry of a full table); PNG's deflate expands at most 1,032 times and a pixel
// takes at least one bit. JPEG has no bound worth the name (an arithmetic-coded blank block costs next to nothing)
// and keeps the whole budget.
bool isGif(const uint8_t* bytes, size_t length)
{
    return length >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
}

double pixelsWithin(const uint8_t* bytes, size_t length)
{
    constexpr double kGifPixelsPerByte = 4091 / 1.5;
    constexpr double kPngPixelsPerByte = 1032 * 8;
    if (isGif(bytes, length)) return double(length) * kGifPixelsPerByte;
    if (length >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0) return double(length) * kPngPixelsPerByte;
    return double(Image::kPixelBudget);
}

} // namespace

struct Image::Impl {
    CairoSurfacePtr surface;
    int width = 0;
    int height = 0;
    double scale = 1;
    int leftCap = 0;
    int topCap = 0;
};

Image::Image(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

Image::~Image() = default;

ImageRef Image::withData(const uint8_t* bytes, size_t length, double scale)
{
    if (!bytes || length == 0 || length > size_t(INT32_MAX) || !(scale > 0)) return nullptr;
    int width = 0, height = 0, components = 0;
    // The header tells the size, before any pixel is decoded.
    if (!stbi_info_from_memory(bytes, int(length), &width, &height, &components) || width <= 0 || height <= 0)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    const double pixels = double(width) * double(height);
    const double budget = std::min(double(kPixelBudget), pixelsWithin(bytes, length));
    if (pixels <= budget && width <= kMaxImageSide && height <= kMaxImageSide) {
        std::unique_ptr<stbi_uc, StbPixels> decoded(
            stbi_load_from_memory(bytes, int(length), &width, &height, &components, 4));
        if (decoded) {
            impl->surface = surfaceFromRGBA(decoded.get(), width, height);
        } else if (isGif(bytes, length)) {
            // stb_image gives up the whole GIF at the first code its LZW data should not hold; browsers, and the
            // GIF reader of our own, keep the rows decoded before it and leave the rest clear.
            impl->surface = ShrinkingDecoder::decode(bytes, length, width, height, width, height);
        }
        impl->width = width;
        impl->height = height;
    } else {
        // Shrunk as it is read, to the largest size within the budget and the longest side; the size in points
        // stays the file's.
        const double factor = std::min(1.0, std::sqrt(budget / pixels));
        int64_t shrunkWidth = int64_t(std::floor(width * factor));
        int64_t shrunkHeight = int64_t(std::floor(height * factor));
        if (shrunkWidth > kMaxImageSide) {
            shrunkHeight = int64_t(height) * kMaxImageSide / width;
            shrunkWidth = kMaxImageSide;
        }
        if (shrunkHeight > kMaxImageSide) {
            shrunkWidth = int64_t(width) * kMaxImageSide / height;
            shrunkHeight = kMaxImageSide;
        }
        impl->width = int(std::clamp<int64_t>(shrunkWidth, 1, width));
        impl->height = int(std::clamp<int64_t>(shrunkHeight, 1, height));
        impl->surface = ShrinkingDecoder::decode(bytes, length, width, height, impl->width, impl->height);
        scale *= double(impl->width) / double(width);
    }
    if (!impl->surface) return nullptr;
    impl->scale = scale;
    return std::make_shared<const Image>(std::move(impl));
}

ImageRef Image::contentsOfFile(const std::string& path)
{
    std::error_code error;
    // Only a regular file: a device or a pipe could be read without end.
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    const std::optional<fnd::Data> bytes = fnd::FileManager::defaultManager().contentsAtPath(path);
    if (!bytes) return nullptr;
    return withData(bytes->data(), bytes->size(), hasDoubleScaleName(path) ? 2 : 1);
}

ImageRef Image::withContext(const BitmapContext& context, double scale)
{
    if (!(scale > 0)) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->surface = newSurface(context.width(), context.height());
    if (!impl->surface) return nullptr;
    // Both are Cairo surfaces of one format: the pixels are copied row by row as they are. Reading the
    // context's pixels changes nothing of it; Cairo only wants the handle.
    cairo_surface_t* source = cairo_get_target(BitmapContextAccess::cairo(const_cast<BitmapContext&>(context)));
    cairo_surface_flush(source);
    cairo_surface_flush(impl->surface.get());
    const unsigned char* from = cairo_image_surface_get_data(source);
    unsigned char* to = cairo_image_surface_get_data(impl->surface.get());
    const int fromStride = cairo_image_surface_get_stride(source);
    const int toStride = cairo_image_surface_get_stride(impl->surface.get());
    for (int y = 0; y < context.height(); ++y)
        std::memcpy(to + size_t(y) * toStride, from + size_t(y) * fromStride, size_t(context.width()) * 4);
    cairo_surface_mark_dirty(impl->surface.get());
    impl->width = context.width();
    impl->height = context.height();
    impl->scale = scale;
    return std::make_shared<const Image>(std::move(impl));
}

Size Image::size() const
{
    return { m_impl->width / m_impl->scale, m_impl->height / m_impl->scale };
}

double Image::scale() const
{
    return m_impl->scale;
}

int Image::pixelWidth() const
{
    return m_impl->width;
}

int Image::pixelHeight() const
{
    return m_impl->height;
}

ImageRef Image::stretchableImage(int leftCapWidth, int topCapHeight) const
{
    auto impl = std::make_unique<Impl>();
    // The pixels are immutable: the copy shares them.
    impl->surface.reset(cairo_surface_reference(m_impl->surface.get()));
    impl->width = m_impl->width;
    impl->height = m_impl->height;
    impl->scale = m_impl->scale;
    const Size points = size();
    impl->leftCap = std::clamp(leftCapWidth, 0, int(points.width));
    impl->topCap = std::clamp(topCapHeight, 0, int(points.height));
    return std::make_shared<const Image>(std::move(impl));
}

int Image::leftCapWidth() const
{
    return m_impl->leftCap;
}

int Image::topCapHeight() const
{
    return m_impl->topCap;
}

void Image::drawInRect(BitmapContext& context, const Rect& rect) const
{
    if (rect.width() <= 0 || rect.height() <= 0) return;
    cairo_t* cr = BitmapContextAccess::cairo(context);
    const Size points = size();
    const Spans across = spans(m_impl->leftCap, points.width, m_impl->scale, m_impl->width, rect.x(), rect.width());
    // Rows run down from the top edge in the picture and up in user space: the top cap ends at the top.
    const Spans down = spans(m_impl->topCap, points.height, m_impl->scale, m_impl->height, 0, rect.height());
    const double top = rect.y() + rect.height();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const Rect source(across.source[column], down.source[row],
                across.source[column + 1] - across.source[column], down.source[row + 1] - down.source[row]);
            const Rect dest(across.dest[column], top - down.dest[row + 1],
                across.dest[column + 1] - across.dest[column], down.dest[row + 1] - down.dest[row]);
            drawSlice(cr, m_impl->surface.get(), source, dest);
        }
    }
}

std::array<uint8_t, 4> Image::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_impl->width || y >= m_impl->height) return { 0, 0, 0, 0 };
    cairo_surface_t* surface = m_impl->surface.get();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const uint32_t word
        = reinterpret_cast<const uint32_t*>(data + size_t(y) * cairo_image_surface_get_stride(surface))[x];
    return { uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), uint8_t(word >> 24) };
}

std::vector<uint8_t> Image::pngData() const
{
    std::vector<uint8_t> out;
    if (cairo_surface_write_to_png_stream(m_impl->surface.get(), appendPngBytes, &out) != CAIRO_STATUS_SUCCESS)
        return {};
    return out;
}

std::vector<uint8_t> Image::jpegData(double quality) const
{
    cairo_surface_t* surface = m_impl->surface.get();
    cairo_surface_flush(surface);
    return encodeJpegOverWhite(cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
        cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface), quality);
}

bool Image::writePNG(const std::string& path) const
{
    std::vector<uint8_t> bytes = pngData();
    if (bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

} // namespace lumentra::gfx
