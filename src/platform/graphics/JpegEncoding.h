#pragma once
// JPEG bytes of 32-bit premultiplied pixels in the platform's native order (Cairo's ARGB32: B, G, R, A in memory
// on a little-endian machine). JPEG keeps no transparency: what is transparent comes out white, as a picture laid
// on a white page. `quality` runs from 0 (smallest) to 1 (best); outside that it is clamped. Empty on failure.
#include <cstdint>
#include <vector>

namespace lumentra::gfx {

std::vector<uint8_t> encodeJpegOverWhite(const uint8_t* pixels, int width, int height, int stride, double quality);

} // namespace lumentra::gfx
