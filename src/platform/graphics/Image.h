#pragma once
// An immutable picture: decoded pixels (RGBA, premultiplied) with a scale, the pixels a point. A file whose name
// ends in "@2x" before its extension has scale 2, so that its size in points is half its size in pixels, as the
// platform reads its high-density images. Safe to share between threads.
//
// A stretchable copy keeps its caps at their size when drawn larger and stretches only the one column after
// the left cap and the one row after the top cap; the right cap is the rest of the width after that column,
// the bottom cap the rest of the height after that row. A cap of 0 stretches the whole picture that way.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Rect.h"
#include "graphics/Size.h"

namespace lumentra::gfx {

class BitmapContext;
class Image;
using ImageRef = std::shared_ptr<const Image>;

class Image {
public:
    // No picture keeps more pixels than this. A larger file (a 16384 × 16384 cover) is shrunk while it is decoded
    // to the largest size within the budget (and within 16384 pixels a side), never holding its full size in
    // memory; its size in points stays what the file says, its scale grows to match. A GIF or PNG file too small to
    // fill the budget has only as many pixels as its bytes could describe.
    static constexpr long kPixelBudget = 4096L * 4096L;

    // A PNG, JPEG or GIF file (a GIF's first frame). Null when the file is missing or holds no such picture.
    static ImageRef contentsOfFile(const std::string& path);
    // The same from bytes in memory, at `scale`.
    static ImageRef withData(const uint8_t* bytes, size_t length, double scale = 1);
    // A copy of the bitmap's pixels, at `scale`. Null for a scale that is not positive.
    static ImageRef withContext(const BitmapContext& context, double scale = 1);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // In points.
    Size size() const;
    double scale() const;
    int pixelWidth() const;
    int pixelHeight() const;

    // Caps in points, each clamped to the picture; never returns null.
    ImageRef stretchableImage(int leftCapWidth, int topCapHeight) const;
    int leftCapWidth() const;
    int topCapHeight() const;

    // Draws the picture stretched over `rect` of `context` (user space, y up, under the current transform),
    // its top row along the rectangle's top edge; a stretchable picture keeps its caps (shrunk in proportion
    // only when the rectangle is smaller than they are).
    void drawInRect(BitmapContext& context, const Rect& rect) const;

    // One pixel's RGBA (premultiplied), with (0, 0) the top-left pixel; zeros outside the picture.
    std::array<uint8_t, 4> pixel(int x, int y) const;
    std::vector<uint8_t> pngData() const;
    // JPEG bytes at `quality` (0 to 1), transparent areas white; empty on failure.
    std::vector<uint8_t> jpegData(double quality) const;
    // False when the file cannot be written.
    bool writePNG(const std::string& path) const;

    struct Impl;
    explicit Image(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace lumentra::gfx
