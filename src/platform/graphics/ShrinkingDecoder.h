#pragma once
// Decodes a picture too large to hold whole (a book's 16384 × 16384 cover) straight into a smaller size: the
// file is read row by row (JPEG through libjpeg, which also shrinks by 2, 4 or 8 while decoding; PNG through
// libpng; GIF by its own small reader) and each row goes to a PictureShrinker. Memory stays within the result,
// a row or two of the source and the decoder's own state. Platform-internal (graphics only).
#include <cstddef>
#include <cstdint>

#include "graphics/CairoHandle.h"

namespace lumentra::gfx {

class ShrinkingDecoder {
public:
    // The picture in `bytes` (PNG, JPEG or GIF, its first frame), `width` × `height` as its header says, shrunk
    // to `targetWidth` × `targetHeight` (no larger than the picture, at least 1 on each side). Null when the
    // bytes hold no such picture or the decoder fails before any row; a picture cut short keeps what was read.
    static CairoSurfacePtr decode(
        const uint8_t* bytes, size_t length, int width, int height, int targetWidth, int targetHeight);
};

} // namespace lumentra::gfx
