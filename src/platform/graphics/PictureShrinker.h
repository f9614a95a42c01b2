#pragma once
// Shrinks a picture that arrives row by row into a smaller Cairo surface (ARGB32, premultiplied): each pixel
// made is the mean of the source pixels it covers, taken over premultiplied colours, so that only one row of
// sums is ever held besides the result. Platform-internal (graphics only).
#include <atomic>
#include <cstdint>
#include <vector>

#include "graphics/CairoHandle.h"

namespace lumentra::gfx {

class PictureShrinker {
public:
    // A reader stops once it has handed over this many source pixels (a 16384 × 16384 picture is a quarter of
    // it): past it the work, not the memory, would grow without bound, as a small file can unpack to any size.
    static constexpr int64_t kMaxSourcePixels = int64_t(1) << 30;

    // `width` × `height` is at most the source's size on either side, both at least 1; check `valid` before use.
    PictureShrinker(int sourceWidth, int sourceHeight, int width, int height);

    bool valid() const { return m_surface != nullptr; }

    // The next source row, top first: `sourceWidth` pixels of straight (not premultiplied) RGBA. Rows past the
    // source's height are ignored.
    void addRow(const uint8_t* rgba);
    // The next `count` source rows, transparent, at the cost of the rows they make rather than of their pixels.
    void addTransparentRows(int count);
    // True once kMaxSourcePixels were handed over: further rows are ignored.
    bool exhausted() const { return m_sourcePixels >= kMaxSourcePixels; }
    // The source rows that every shrinker of the process has taken through addRow so far: the work the readers
    // did, which tests check.
    static int64_t rowsTaken() { return s_rowsTaken.load(std::memory_order_relaxed); }
    // The shrunk picture. Rows of it that no source row reached (a source cut short, or a source with fewer
    // rows than the result) repeat the row above them; with no row at all the picture is transparent.
    CairoSurfacePtr finish();

private:
    void emitRow();

    int m_sourceWidth;
    int m_sourceHeight;
    int m_width;
    int m_height;
    CairoSurfacePtr m_surface;
    uint8_t* m_pixels = nullptr;
    int m_stride = 0;
    std::vector<int> m_columnOf; // the result column of each source column
    std::vector<uint32_t> m_columnCount; // source columns per result column
    std::vector<uint64_t> m_sums; // premultiplied RGBA sums of the row being made
    int m_sourceRow = 0; // rows taken so far
    int64_t m_sourcePixels = 0; // pixels of the rows handed over by addRow
    int m_row = 0; // the result row being summed
    int m_rowsSummed = 0; // source rows in it
    int m_rowsMade = 0; // result rows written
    static inline std::atomic<int64_t> s_rowsTaken { 0 };
};

} // namespace lumentra::gfx
