#include "graphics/ShrinkingDecoder.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "graphics/PictureShrinker.h"

namespace lumentra::gfx {

namespace {

bool startsWith(const uint8_t* bytes, size_t length, const char* magic, size_t size)
{
    return length >= size && std::memcmp(bytes, magic, size) == 0;
}

// --- JPEG. libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to the
// decoding function. Everything that function keeps lives in a heap object made before the jump point, so
// the jump leaves no C++ object half changed in a register.

struct JpegFailure {
    jpeg_error_mgr manager {};
    std::jmp_buf jump {};
};

void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) { }

// True once the scan's coded data has ended: libjpeg has met a marker other than a restart marker (the end of the
// file, or the end it makes up for a file cut short). Past it libjpeg makes up the rest of the picture in grey, at
// the full cost of decoding it.
bool jpegDataEnded(const jpeg_decompress_struct& info)
{
    constexpr int kRestart0 = 0xD0, kRestart7 = 0xD7;
    return info.unread_marker != 0 && (info.unread_marker < kRestart0 || info.unread_marker > kRestart7);
}

struct JpegState {
    jpeg_decompress_struct info {};
    JpegFailure failure;
    bool created = false;
    std::optional<PictureShrinker> shrinker;
    std::vector<uint8_t> row;
    std::vector<uint8_t> rgba;
    ~JpegState()
    {
        if (created) jpeg_destroy_decompress(&info);
    }
};

// The largest of libjpeg's shrink factors that still gives at least the target's size.
unsigned jpegDenominator(int width, int height, int targetWidth, int targetHeight)
{
    for (unsigned d : { 8u, 4u, 2u }) {
        if ((width + int(d) - 1) / int(d) >= targetWidth && (height + int(d) - 1) / int(d) >= targetHeight) return d;
    }
    return 1;
}

CairoSurfacePtr decodeJpeg(const uint8_t* bytes, size_t length, int targetWidth, int targetHeight)
{
    auto state = std::make_unique<JpegState>();
    JpegState* s = state.get();
    s->info.err = jpeg_std_error(&s->failure.manager);
    s->failure.manager.error_exit = jpegFailed;
    s->failure.manager.emit_message = jpegQuiet;
    if (setjmp(s->failure.jump)) {
        // A picture cut short keeps the rows read before the failure.
        return s->shrinker ? s->shrinker->finish() : nullptr;
    }
    jpeg_create_decompress(&s->info);
    s->created = true;
    jpeg_mem_src(&s->info, bytes, static_cast<unsigned long>(length));
    if (jpeg_read_header(&s->info, TRUE) != JPEG_HEADER_OK) return nullptr;
    const bool cmyk = s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK;
    s->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    s->info.scale_num = 1;
    s->info.scale_denom
        = jpegDenominator(int(s->info.image_width), int(s->info.image_height), targetWidth, targetHeight);
    jpeg_start_decompress(&s->info);
    const int width = int(s->info.output_width);
    const int height = int(s->info.output_height);
    s->shrinker.emplace(width, height, std::min(targetWidth, width), std::min(targetHeight, height));
    if (!s->shrinker->valid()) return nullptr;
    s->row.resize(size_t(width) * 4);
    s->rgba.resize(size_t(width) * 4);
    // A file cut short (or a few hundred bytes declaring a vast picture) is read only as far as its bytes went.
    // Decoding runs at most one band of rows ahead of the rows handed over, so the band after the one being handed
    // over when the data ended is the last that can hold anything read; one grey band more is taken, so that the
    // shrinker, repeating the last row down to the bottom, gives the same grey as decoding it all would. A file of
    // several scans was read whole before its first row, and is handed over whole.
    const int band = std::max(1, s->info.max_v_samp_factor * s->info.min_DCT_scaled_size);
    const bool oneScan = !jpeg_has_multiple_scans(&s->info);
    int lastRow = height;
    while (int(s->info.output_scanline) < lastRow && !s->shrinker->exhausted()) {
        JSAMPROW rows[] = { s->row.data() };
        if (jpeg_read_scanlines(&s->info, rows, 1) != 1) break;
        if (oneScan && lastRow == height && jpegDataEnded(s->info))
            lastRow = std::min(height, (int(s->info.output_scanline - 1) / band + 3) * band);
        if (cmyk) {
            // Adobe writes CMYK inverted, as libjpeg hands it over: each ink times black is the colour.
            for (int x = 0; x < width; ++x) {
                const uint8_t* in = &s->row[size_t(x) * 4];
                uint8_t* out = &s->rgba[size_t(x) * 4];
                for (int c = 0; c < 3; ++c) out[c] = uint8_t((in[c] * in[3] + 127) / 255);
                out[3] = 255;
            }
            s->shrinker->addRow(s->rgba.data());
        } else {
            s->shrinker->addRow(s->row.data());
        }
    }
    if (s->info.output_scanline < s->info.output_height)
        jpeg_abort_decompress(&s->info);
    else
        jpeg_finish_decompress(&s->info);
    return s->shrinker->finish();
}

// --- PNG. libpng jumps back the same way (png_jmpbuf).

struct PngReader {
    const uint8_t* bytes;
    size_t length;
    size_t at = 0;
};

void pngRead(png_structp png, png_bytep out, png_size_t size)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (size > reader->length - reader->at) png_error(png, "picture cut short");
    std::memcpy(out, reader->bytes + reader->at, size);
    reader->at += size;
}

void pngQuiet(png_structp, png_const_charp) { }

void pngFailed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngReader reader {};
    std::optional<PictureShrinker> shrinker;
    std::vector<uint8_t> row;
    ~PngState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

CairoSurfacePtr decodePng(const uint8_t* bytes, size_t length, int targetWidth, int targetHeight)
{
    auto state = std::make_unique<PngState>();
    PngState* s = state.get();
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngQuiet);
    if (!s->png) return nullptr;
    s->info = png_create_info_struct(s->png);
    if (!s->info) return nullptr;
    s->reader = { bytes, length, 0 };
    if (setjmp(png_jmpbuf(s->png))) return s->shrinker ? s->shrinker->finish() : nullptr;
    png_set_read_fn(s->png, &s->reader, pngRead);
    png_read_info(s->png, s->info);
    const int width = int(png_get_image_width(s->png, s->info));
    const int height = int(png_get_image_height(s->png, s->info));
    const bool interlaced = png_get_interlace_type(s->png, s->info) != PNG_INTERLACE_NONE;
    png_set_expand(s->png);
    png_set_strip_16(s->png);
    png_set_gray_to_rgb(s->png);
    png_set_filler(s->png, 0xFF, PNG_FILLER_AFTER);
    // Without interlace handling libpng hands each pass's rows over as they are. The last pass holds every
    // odd row whole, which is all that a picture shrunk this far needs.
    png_read_update_info(s->png, s->info);
    const int sourceHeight = interlaced ? height / 2 : height;
    if (width <= 0 || sourceHeight <= 0) return nullptr;
    s->shrinker.emplace(width, sourceHeight, std::min(targetWidth, width), targetHeight);
    if (!s->shrinker->valid()) return nullptr;
    s->row.resize(std::max<size_t>(png_get_rowbytes(s->png, s->info), size_t(width) * 4));
    if (!interlaced) {
        for (int y = 0; y < height && !s->shrinker->exhausted(); ++y) {
            png_read_row(s->png, s->row.data(), nullptr);
            s->shrinker->addRow(s->row.data());
        }
    } else {
        size_t rows = 0;
        for (int pass = 0; pass < 7; ++pass)
            if (PNG_PASS_COLS(png_uint_32(width), pass) > 0) rows += PNG_PASS_ROWS(png_uint_32(height), pass);
        for (size_t i = 0; i < rows && !s->shrinker->exhausted(); ++i) {
            const int pass = png_get_current_pass_number(s->png);
            png_read_row(s->png, s->row.data(), nullptr);
            if (pass == 6) s->shrinker->addRow(s->row.data());
        }
    }
    return s->shrinker->finish();
}

// --- GIF: the first image of the file, placed on the logical screen as its descriptor says; what it leaves
// uncovered is transparent.

class GifReader {
public:
    GifReader(const uint8_t* bytes, size_t length)
        : m_bytes(bytes)
        , m_length(length)
    {
    }

    CairoSurfacePtr decode(int targetWidth, int targetHeight);

private:
    bool read(size_t count, const uint8_t*& out)
    {
        if (count > m_length - m_at) return false;
        out = m_bytes + m_at;
        m_at += count;
        return true;
    }
    int byte() { return m_at < m_length ? m_bytes[m_at++] : -1; }
    bool skipSubBlocks();
    bool readPalette(int flags, std::array<uint8_t, 768>& palette, int& size);
    // The next LZW code of the image data, or -1 at its end.
    int nextCode(int size);
    void pixel(int index);
    void frameRowDone();
    void emitCanvasRow(const uint8_t* frameRow);
    void emitBlankRowsBefore(int canvasRow);

    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_at = 0;

    int m_width = 0, m_height = 0;
    std::array<uint8_t, 768> m_palette {};
    int m_paletteSize = 0;
    int m_transparent = -1;
    int m_left = 0, m_top = 0, m_frameWidth = 0, m_frameHeight = 0;
    bool m_interlaced = false;

    // Image data: the current sub-block and the bits not yet taken.
    int m_blockLeft = 0;
    uint32_t m_bits = 0;
    int m_bitCount = 0;
    bool m_dataEnded = false;

    // Frame rows as they arrive: the row being filled, its row in the frame, and the interlace pass.
    std::vector<uint8_t> m_frameRow;
    int m_x = 0;
    int m_frameY = 0;
    int m_pass = 0;
    int m_rowsDone = 0;

    // The canvas rows handed on: all of them, or only those one row below an interlaced frame's even rows.
    std::optional<PictureShrinker> m_shrinker;
    std::vector<uint8_t> m_canvasRow;
    int m_nextCanvasRow = 0;
    int m_parity = -1; // the parity of the rows handed on, -1 for all rows
};

constexpr int kPassStart[] = { 0, 4, 2, 1 };
constexpr int kPassStep[] = { 8, 8, 4, 2 };

bool GifReader::skipSubBlocks()
{
    for (;;) {
        const int size = byte();
        if (size < 0) return false;
        if (size == 0) return true;
        const uint8_t* ignored = nullptr;
        if (!read(size_t(size), ignored)) return false;
    }
}

bool GifReader::readPalette(int flags, std::array<uint8_t, 768>& palette, int& size)
{
    if (!(flags & 0x80)) return true;
    size = 2 << (flags & 7);
    const uint8_t* colours = nullptr;
    if (!read(size_t(size) * 3, colours)) return false;
    std::memcpy(palette.data(), colours, size_t(size) * 3);
    return true;
}

int GifReader::nextCode(int size)
{
    while (m_bitCount < size) {
        if (m_blockLeft == 0) {
            const int block = m_dataEnded ? 0 : byte();
            if (block <= 0) {
                m_dataEnded = true;
                return -1;
            }
            m_blockLeft = block;
        }
        const int b = byte();
        if (b < 0) {
            m_dataEnded = true;
            return -1;
        }
        --m_blockLeft;
        m_bits |= uint32_t(b) << m_bitCount;
        m_bitCount += 8;
    }
    const int code = int(m_bits & ((1u << size) - 1));
    m_bits >>= size;
    m_bitCount -= size;
    return code;
}

void GifReader::emitCanvasRow(const uint8_t* frameRow)
{
    std::fill(m_canvasRow.begin(), m_canvasRow.end(), 0);
    if (frameRow) {
        const int from = std::max(0, m_left);
        const int to = std::min(m_width, m_left + m_frameWidth);
        if (to > from)
            std::memcpy(&m_canvasRow[size_t(from) * 4], frameRow + size_t(from - m_left) * 4, size_t(to - from) * 4);
    }
    m_shrinker->addRow(m_canvasRow.data());
}

void GifReader::emitBlankRowsBefore(int canvasRow)
{
    const int end = std::min(canvasRow, m_height);
    if (end <= m_nextCanvasRow) return;
    // The rows handed on among [m_nextCanvasRow, end): all, or those of one parity.
    int rows = end - m_nextCanvasRow;
    if (m_parity >= 0) {
        const int first = m_nextCanvasRow + ((m_nextCanvasRow & 1) == m_parity ? 0 : 1);
        rows = first < end ? (end - first + 1) / 2 : 0;
    }
    m_shrinker->addTransparentRows(rows);
    m_nextCanvasRow = end;
}

void GifReader::frameRowDone()
{
    const int canvasRow = m_top + m_frameY;
    const bool wanted = !m_interlaced || m_pass == 3;
    if (wanted && canvasRow >= m_nextCanvasRow && canvasRow < m_height) {
        emitBlankRowsBefore(canvasRow);
        emitCanvasRow(m_frameRow.data());
        m_nextCanvasRow = canvasRow + 1;
    }
    ++m_rowsDone;
    m_x = 0;
    if (!m_interlaced) {
        ++m_frameY;
        return;
    }
    m_frameY += kPassStep[m_pass];
    while (m_frameY >= m_frameHeight && m_pass < 3) {
        ++m_pass;
        m_frameY = kPassStart[m_pass];
    }
}

void GifReader::pixel(int index)
{
    if (m_rowsDone >= m_frameHeight) return;
    uint8_t* out = &m_frameRow[size_t(m_x) * 4];
    if (index == m_transparent || index >= m_paletteSize) {
        std::fill(out, out + 4, 0);
        if (index != m_transparent) out[3] = 255;
    } else {
        std::memcpy(out, &m_palette[size_t(index) * 3], 3);
        out[3] = 255;
    }
    if (++m_x == m_frameWidth) frameRowDone();
}

CairoSurfacePtr GifReader::decode(int targetWidth, int targetHeight)
{
    const uint8_t* header = nullptr;
    if (!read(13, header)) return nullptr;
    m_width = header[6] | header[7] << 8;
    m_height = header[8] | header[9] << 8;
    if (!readPalette(header[10], m_palette, m_paletteSize)) return nullptr;
    for (;;) {
        const int block = byte();
        if (block == 0x21) {
            const int label = byte();
            const uint8_t* control = nullptr;
            if (label == 0xF9 && m_at < m_length && m_bytes[m_at] == 4 && read(6, control)) {
                if (control[1] & 1) m_transparent = control[4];
                if (control[5] != 0) return nullptr;
            } else if (label < 0 || !skipSubBlocks()) {
                return nullptr;
            }
        } else if (block == 0x2C) {
            break;
        } else {
            return nullptr; // the trailer or damage before any image
        }
    }
    const uint8_t* descriptor = nullptr;
    if (!read(9, descriptor)) return nullptr;
    m_left = descriptor[0] | descriptor[1] << 8;
    m_top = descriptor[2] | descriptor[3] << 8;
    m_frameWidth = descriptor[4] | descriptor[5] << 8;
    m_frameHeight = descriptor[6] | descriptor[7] << 8;
    m_interlaced = descriptor[8] & 0x40;
    if (!readPalette(descriptor[8], m_palette, m_paletteSize)) return nullptr;
    const int minimumCodeSize = byte();
    if (minimumCodeSize < 2 || minimumCodeSize > 8 || m_width <= 0 || m_height <= 0) return nullptr;

    // An interlaced frame hands on only its last pass: every other row, whole.
    int sourceHeight = m_height;
    if (m_interlaced) {
        m_parity = (m_top + 1) & 1;
        sourceHeight = (m_height + (m_parity ? 0 : 1)) / 2;
    }
    if (sourceHeight <= 0) return nullptr;
    m_shrinker.emplace(m_width, sourceHeight, std::min(targetWidth, m_width), targetHeight);
    if (!m_shrinker->valid()) return nullptr;
    m_canvasRow.assign(size_t(m_width) * 4, 0);
    m_frameRow.assign(size_t(std::max(m_frameWidth, 1)) * 4, 0);

    if (m_frameWidth > 0 && m_frameHeight > 0) {
        const int clear = 1 << minimumCodeSize;
        std::vector<uint16_t> prefix(4096);
        std::vector<uint8_t> suffix(4096);
        std::vector<uint8_t> first(4096);
        std::vector<uint8_t> stack(4097);
        for (int c = 0; c < clear; ++c) {
            suffix[size_t(c)] = uint8_t(c);
            first[size_t(c)] = uint8_t(c);
        }
        int size = minimumCodeSize + 1;
        int next = clear + 2;
        int old = -1;
        while (m_rowsDone < m_frameHeight && !m_shrinker->exhausted()) {
            const int code = nextCode(size);
            if (code < 0 || code == clear + 1) break;
            if (code == clear) {
                size = minimumCodeSize + 1;
                next = clear + 2;
                old = -1;
                continue;
            }
            if (old < 0) {
                if (code >= clear) break;
                pixel(code);
                old = code;
                continue;
            }
            if (code > next || (code == next && next >= 4096)) break;
            int emitted = code;
            size_t depth = 0;
            if (code == next) {
                stack[depth++] = first[size_t(old)];
                emitted = old;
            }
            for (int c = emitted; depth < stack.size(); c = prefix[size_t(c)]) {
                stack[depth++] = suffix[size_t(c)];
                if (c < clear) break;
            }
            if (next < 4096) {
                prefix[size_t(next)] = uint16_t(old);
                suffix[size_t(next)] = first[size_t(emitted)];
                first[size_t(next)] = first[size_t(old)];
                ++next;
                if (next == (1 << size) && size < 12) ++size;
            }
            while (depth > 0) pixel(stack[--depth]);
            old = code;
        }
    }
    emitBlankRowsBefore(m_height);
    return m_shrinker->finish();
}

} // namespace

CairoSurfacePtr ShrinkingDecoder::decode(
    const uint8_t* bytes, size_t length, int width, int height, int targetWidth, int targetHeight)
{
    if (!bytes || width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0) return nullptr;
    if (startsWith(bytes, length, "\x89PNG\r\n\x1a\n", 8)) return decodePng(bytes, length, targetWidth, targetHeight);
    if (startsWith(bytes, length, "\xFF\xD8", 2)) return decodeJpeg(bytes, length, targetWidth, targetHeight);
    if (startsWith(bytes, length, "GIF87a", 6) || startsWith(bytes, length, "GIF89a", 6))
        return GifReader(bytes, length).decode(targetWidth, targetHeight);
    return nullptr;
}

} // namespace lumentra::gfx
