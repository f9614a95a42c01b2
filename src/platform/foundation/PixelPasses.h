#pragma once
// A tally of the passes made over whole pictures on their way to the screen: a page painted, its bytes copied
// and uploaded, a frame drawn by GL, read back, reordered, the window's damaged area filled with black and
// composited into the window. Each pass adds the
// pixels it touched, so that the benchmarks can say how many frames' worth of memory a frame walks. Any thread;
// the counts are process-wide.
#include <cstdint>

namespace lumentra::fnd {

enum class PixelPass : uint8_t { Paint, Copy, Upload, Draw, ReadBack, Swizzle, Fill, Composite, Convert };
constexpr int kPixelPassKinds = 9;

void countPixelPass(PixelPass pass, int64_t pixels);
// The pixels counted for `pass` since the process started.
int64_t pixelPassTotal(PixelPass pass);
// A short lower-case name ("read back").
const char* pixelPassName(PixelPass pass);

} // namespace lumentra::fnd
