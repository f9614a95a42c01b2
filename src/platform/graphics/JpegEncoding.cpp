/*
 * Compresses premultiplied pixels to JPEG in memory with libjpeg, laying each row over white just
 * before it is written. encodeJpegOverWhite checks the arguments and sets up the JpegEncoder, then
 * encode makes the library's calls in the order they require. A fatal library error jumps back
 * into encode, which returns false, and the caller gets an empty vector.
 */
#include "graphics/JpegEncoding.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace lumentra::gfx {

namespace {
// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to encode(). What
// encode() keeps across the jump lives in this heap object, made before the jump point.
struct EncoderFailure {
    // Must stay the first member: encoderFailed casts the jpeg_error_mgr pointer that libjpeg
    // holds back to the EncoderFailure around it.
    jpeg_error_mgr manager {};
    std::jmp_buf jump {};
};

struct JpegEncoder {
    jpeg_compress_struct info {};
    EncoderFailure failure;
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    std::vector<uint8_t> row;
    bool created = false;

    ~JpegEncoder()
    {
        if (created) jpeg_destroy_compress(&info);
        std::free(output);
    }
};

void encoderFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<EncoderFailure*>(info->err)->jump, 1);
}

// Replaces libjpeg's own handler, which would print warnings to stderr.
void encoderQuiet(j_common_ptr, int) { }

// One row to RGB over white: a premultiplied channel c of alpha a shows c + (255 − a) on white.
void rowOverWhite(const uint8_t* source, int width, uint8_t* rgb)
{
    for (int x = 0; x < width; ++x, source += 4, rgb += 3) {
        // Read as a native word, so the shifts hold on either byte order. Black at alpha 128 gives
        // 0 + 127 = 127. The min keeps a channel larger than its alpha from wrapping past 255.
        uint32_t pixel;
        std::memcpy(&pixel, source, 4);
        const uint32_t a = pixel >> 24, r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        const uint32_t white = 255 - a;
        rgb[0] = uint8_t(std::min<uint32_t>(255, r + white));
        rgb[1] = uint8_t(std::min<uint32_t>(255, g + white));
        rgb[2] = uint8_t(std::min<uint32_t>(255, b + white));
    }
}

bool encode(JpegEncoder& e, const uint8_t* pixels, int width, int height, int stride, int quality)
{
    e.info.err = jpeg_std_error(&e.failure.manager);
    e.failure.manager.error_exit = encoderFailed;
    e.failure.manager.emit_message = encoderQuiet;
    // Set before the first library call that can fail. A longjmp runs no destructors, so the code
    // below must not hold locals that own memory; the row buffer sits in `e` for that reason.
    if (setjmp(e.failure.jump)) return false;
    jpeg_create_compress(&e.info);
    e.created = true;
    jpeg_mem_dest(&e.info, &e.output, &e.outputSize);
    e.info.image_width = JDIMENSION(width);
    e.info.image_height = JDIMENSION(height);
    e.info.input_components = 3;
    e.info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
    // jpeg_set_quality comes after.
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, quality, TRUE);
    jpeg_start_compress(&e.info, TRUE);
    while (e.info.next_scanline < e.info.image_height) {
        rowOverWhite(pixels + size_t(e.info.next_scanline) * size_t(stride), width, e.row.data());
        JSAMPROW rows[1] = { e.row.data() };
        jpeg_write_scanlines(&e.info, rows, 1);
    }
    jpeg_finish_compress(&e.info);
    return true;
}
} // namespace

std::vector<uint8_t> encodeJpegOverWhite(const uint8_t* pixels, int width, int height, int stride, double quality)
{
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4 || width > JPEG_MAX_DIMENSION
        || height > JPEG_MAX_DIMENSION)
        return {};
    // The platform's 0…1 scale onto libjpeg's 1…100.
    const int scaled = int(std::lround(std::clamp(std::isnan(quality) ? 1.0 : quality, 0.0, 1.0) * 100));
    // A quality of 0.8 becomes 80 and NaN becomes 100; 0 is raised to 1 in the call to encode.
    auto encoder = std::make_unique<JpegEncoder>();
    encoder->row.resize(size_t(width) * 3);
    if (!encode(*encoder, pixels, width, height, stride, std::max(1, scaled))) return {};
    return std::vector<uint8_t>(encoder->output, encoder->output + encoder->outputSize);
}

} // namespace lumentra::gfx
