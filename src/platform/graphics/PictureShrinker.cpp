/*
 * Shrinks a picture by averaging blocks of source pixels. The constructor assigns each source
 * column to a result column; addRow and addTransparentRows then take source rows, top first, into
 * one row of sums, which emitRow turns into pixels once the source passes on to another result
 * row. finish comes last: it writes the pending row, fills the rows below it and gives the surface
 * away, after which the shrinker is no longer valid.
 */
#include "graphics/PictureShrinker.h"

#include <algorithm>
#include <cstring>

namespace lumentra::gfx {

PictureShrinker::PictureShrinker(int sourceWidth, int sourceHeight, int width, int height)
    : m_sourceWidth(sourceWidth)
    , m_sourceHeight(sourceHeight)
    , m_width(width)
    , m_height(height)
{
    // A result wider than its source is refused, as a column without source pixels would make
    // emitRow divide by zero. A taller one is accepted, since missing rows are repeated. An early
    // return leaves m_surface null, which is what `valid` tests.
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0 || width > sourceWidth) return;
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    cairo_surface_flush(surface.get());
    m_pixels = cairo_image_surface_get_data(surface.get());
    m_stride = cairo_image_surface_get_stride(surface.get());
    m_surface = std::move(surface);
    m_columnOf.resize(size_t(sourceWidth));
    m_columnCount.assign(size_t(width), 0);
    for (int x = 0; x < sourceWidth; ++x) {
        // Five source columns into two give 0, 0, 0, 1, 1, so the counts are 3 and 2. The product
        // is 64-bit to avoid overflow.
        const int column = int(int64_t(x) * width / sourceWidth);
        m_columnOf[size_t(x)] = column;
        ++m_columnCount[size_t(column)];
    }
    m_sums.assign(size_t(width) * 4, 0);
}

void PictureShrinker::addRow(const uint8_t* rgba)
{
    if (!m_surface || m_sourceRow >= m_sourceHeight || exhausted()) return;
    m_sourcePixels += m_sourceWidth;
    const int row = int(int64_t(m_sourceRow) * m_height / m_sourceHeight);
    if (row != m_row) {
        // emitRow writes to m_row, so it must run before m_row moves on.
        if (m_rowsSummed > 0) emitRow();
        m_row = row;
    }
    for (int x = 0; x < m_sourceWidth; ++x, rgba += 4) {
        uint64_t* sum = &m_sums[size_t(m_columnOf[size_t(x)]) * 4];
        const uint32_t alpha = rgba[3];
        // Weighted by alpha, so the hidden colour of a transparent pixel does not tint the mean.
        sum[0] += rgba[0] * alpha;
        sum[1] += rgba[1] * alpha;
        sum[2] += rgba[2] * alpha;
        sum[3] += alpha;
    }
    ++m_rowsSummed;
    ++m_sourceRow;
    s_rowsTaken.fetch_add(1, std::memory_order_relaxed);
}

void PictureShrinker::addTransparentRows(int count)
{
    if (!m_surface) return;
    count = std::min(count, m_sourceHeight - m_sourceRow);
    while (count > 0) {
        const int row = int(int64_t(m_sourceRow) * m_height / m_sourceHeight);
        if (row != m_row) {
            if (m_rowsSummed > 0) emitRow();
            m_row = row;
        }
        // The source rows up to the first that belongs to the next result row add nothing but their number.
        const int nextRowStart = int((int64_t(row + 1) * m_sourceHeight + m_height - 1) / m_height);
        // nextRowStart is rounded up: with 10 source rows into 4, result row 1 starts at source
        // row 3, so three rows are taken from row 0. At least one is taken, so the loop ends.
        const int taken = std::max(1, std::min(count, nextRowStart - m_sourceRow));
        m_rowsSummed += taken;
        m_sourceRow += taken;
        count -= taken;
    }
}

void PictureShrinker::emitRow()
{
    // Rows that no source row reached repeat the last row made.
    for (; m_rowsMade < m_row; ++m_rowsMade) {
        if (m_rowsMade > 0)
            std::memcpy(m_pixels + size_t(m_rowsMade) * m_stride, m_pixels + size_t(m_rowsMade - 1) * m_stride,
                size_t(m_width) * 4);
    }
    auto* out = reinterpret_cast<uint32_t*>(m_pixels + size_t(m_row) * m_stride);
    for (int x = 0; x < m_width; ++x) {
        uint64_t* sum = &m_sums[size_t(x) * 4];
        // Not zero, as callers emit only with rows summed and no column is empty. An opaque pixel
        // of red 255 averaged with a clear one gives (65025 + 255) / 510 = 128 for red and (255 +
        // 1) / 2 = 128 for alpha, already premultiplied.
        const uint64_t count = uint64_t(m_columnCount[size_t(x)]) * uint64_t(m_rowsSummed);
        // Colours were summed times 255 (multiplied by an alpha of 0..255).
        auto colour = [&](int c) { return uint32_t((sum[c] + count * 255 / 2) / (count * 255)); };
        const uint32_t alpha = uint32_t((sum[3] + count / 2) / count);
        out[x] = alpha << 24 | colour(0) << 16 | colour(1) << 8 | colour(2);
        std::fill(sum, sum + 4, 0);
    }
    m_rowsSummed = 0;
    m_rowsMade = m_row + 1;
}

CairoSurfacePtr PictureShrinker::finish()
{
    if (!m_surface) return nullptr;
    if (m_rowsSummed > 0) emitRow();
    if (m_rowsMade > 0) {
        for (; m_rowsMade < m_height; ++m_rowsMade)
            std::memcpy(m_pixels + size_t(m_rowsMade) * m_stride, m_pixels + size_t(m_rowsMade - 1) * m_stride,
                size_t(m_width) * 4);
    }
    // Cairo must be told that the pixels were written directly, not through its drawing calls.
    cairo_surface_mark_dirty(m_surface.get());
    return std::move(m_surface);
}

} // namespace lumentra::gfx
