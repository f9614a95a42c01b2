#pragma once
// What a context's colour renderbuffer takes its storage from and presents into: the layer of a GL-backed
// view, or anything else that wants the rendered pixels (tests, tools).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lumentra::gles {

// Pixels read back from a colour renderbuffer: RGBA, 8 bits a component, exactly as rendered (the alpha is what
// blending left there). Valid only during Drawable::present.
struct RenderedPixels {
    int width = 0;
    int height = 0;
    // As GL reads them: the bottom row first, width × 4 bytes a row.
    const uint8_t* bottomRowFirst = nullptr;

    // Row `y` counted from the top.
    const uint8_t* row(int y) const { return bottomRowFirst + size_t(height - 1 - y) * size_t(width) * 4; }
};

// Memory a drawable offers to have the pixels read straight into: 32-bit words 0xAARRGGBB in the machine's byte
// order (Cairo's and the window's pixels), `stride` bytes a row, the renderbuffer's row 0 (GL's bottom row)
// first, the alpha as rendered.
struct PixelDestination {
    uint8_t* data = nullptr;
    size_t stride = 0;
    // The memory still holds, untouched, the last frame read into it from the same renderbuffer: a frame that
    // changed only an area needs only that area read.
    bool holdsLastFrame = false;
};

// An area of a renderbuffer in pixels, from its row 0 and column 0.
struct PixelArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelArea&, const PixelArea&) = default;
};

class Drawable {
public:
    virtual ~Drawable() = default;

    // The storage size that Context::renderbufferStorage gives the renderbuffer, in pixels.
    virtual int drawableWidth() const = 0;
    virtual int drawableHeight() const = 0;
    // Where to read a frame of `width` × `height` pixels straight into, saving a copy; none (the default) has
    // the pixels handed to present(). Called on the context's thread as it presents.
    virtual PixelDestination destination(int /*width*/, int /*height*/) { return {}; }
    // The frame is in the memory destination() gave.
    virtual void presentedInPlace() { }
    // Only `changed` of the frame was read into that memory; the rest of it is the last frame's, as it was.
    virtual void presentedInPlace(const PixelArea& /*changed*/) { presentedInPlace(); }
    // The same for several areas (none empty): by default the drawable hears of the least area holding them.
    virtual void presentedInPlace(std::span<const PixelArea> changed)
    {
        if (changed.empty()) return presentedInPlace(PixelArea {});
        int left = changed[0].x, top = changed[0].y, right = left, bottom = top;
        for (const PixelArea& area : changed) {
            left = std::min(left, area.x);
            top = std::min(top, area.y);
            right = std::max(right, area.x + area.width);
            bottom = std::max(bottom, area.y + area.height);
        }
        presentedInPlace(PixelArea { left, top, right - left, bottom - top });
    }
    // Receives the renderbuffer's pixels when the context presents it and the drawable gave no destination.
    // Called on the context's thread.
    virtual void present(const RenderedPixels& pixels) = 0;
};

} // namespace lumentra::gles
