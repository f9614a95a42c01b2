#pragma once
// A drawing context over an RGBA bitmap: 8 bits a component, premultiplied alpha, device RGB. User space has
// its origin at the bottom left with the y axis pointing up, as layout and the page bitmaps are drawn; memory
// row 0 is the top row. A new bitmap is fully transparent.
//
// The graphics state (current transform, fill and stroke colour, line width) is saved and restored with
// saveGState/restoreGState. The text position and text matrix are not part of it, as on the platform.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/AffineTransform.h"
#include "graphics/Color.h"
#include "graphics/Rect.h"

namespace lumentra::gfx {

class Path;
class Gradient;
struct BitmapContextAccess;

// Whether a linear gradient also paints beyond its end points, with the colour of the nearer stop.
enum class GradientDrawing : uint8_t { NoExtension = 0, DrawsBeforeStart = 1, DrawsAfterEnd = 2, DrawsBoth = 3 };

class BitmapContext {
public:
    // Null when a side is not positive or the bitmap would be larger than 16384 pixels a side.
    static std::unique_ptr<BitmapContext> create(int width, int height);
    // An opaque bitmap: each pixel is a 32-bit word 0xXXRRGGBB in the machine's byte order whose top byte is
    // not kept, so that pixels written straight into its memory with any alpha show opaque. Black when new.
    static std::unique_ptr<BitmapContext> createOpaque(int width, int height);
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    int width() const;
    int height() const;
    bool isOpaque() const;
    // Makes the bitmap as a new one of its size: fully transparent, with a new context's graphics state, text
    // position and text matrix. Keeps the pixel memory, for a bitmap that is drawn again and again.
    void reset();

    void saveGState();
    // Does nothing without a matching saveGState.
    void restoreGState();
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double radians);
    void concatCTM(const AffineTransform& transform);
    // User space to bitmap space (pixels, y up).
    AffineTransform ctm() const;

    void setFillColor(const Color& color);
    Color fillColor() const;
    void setStrokeColor(const Color& color);
    void setLineWidth(double width);

    void setTextPosition(Point position);
    Point textPosition() const;
    void setTextMatrix(const AffineTransform& matrix);
    AffineTransform textMatrix() const;

    void fillRect(const Rect& rect);
    void fillPath(const Path& path);
    void strokeRect(const Rect& rect);
    // Makes the area fully transparent.
    void clearRect(const Rect& rect);
    // Paints `gradient` along the axis from `start` to `end` (user space) over the whole bitmap: every point
    // takes the colour of its projection on the axis; points whose projection falls before `start` or after
    // `end` are left alone unless `drawing` asks for them. Nothing is painted when the two points coincide.
    void drawLinearGradient(const Gradient& gradient, Point start, Point end, GradientDrawing drawing);

    // The bitmap's bytes, RGBA premultiplied (alpha 255 in an opaque one), top row first, width × 4 bytes a row.
    std::vector<uint8_t> rgbaBytes() const;
    // The bitmap's own memory, for reading without a copy: 32-bit words 0xAARRGGBB (premultiplied; the alpha
    // byte not kept in an opaque bitmap) in the machine's byte order, top row first, width × 4 bytes a row.
    // Valid until the bitmap is drawn into or goes.
    const uint8_t* pixelWords() const;
    // One pixel's RGBA (premultiplied), with (0, 0) the bottom-left pixel; zeros outside the bitmap.
    std::array<uint8_t, 4> pixel(int x, int y) const;

    std::vector<uint8_t> pngData() const;
    // False when the file cannot be written.
    bool writePNG(const std::string& path) const;

private:
    struct Impl;
    static std::unique_ptr<BitmapContext> make(int width, int height, bool opaque);
    explicit BitmapContext(std::unique_ptr<Impl> impl);
    friend struct BitmapContextAccess;
    std::unique_ptr<Impl> m_impl;
};

} // namespace lumentra::gfx
