// Pictures past the pixel budget (a book's 16384 × 16384 cover): decoded shrunk to within the budget, never
// refused for their size, their size in points kept, their content where it was. The files are written here by
// libpng, libjpeg and a plain GIF writer, each picture four quadrants of one colour each.
#include "graphics/Image.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include "graphics/PictureShrinker.h"
#include "support/TestSupport.h"

using namespace lumentra;
using namespace lumentra::gfx;
using Pixel = std::array<uint8_t, 4>;

namespace {

// Top left red, top right green, bottom left blue, bottom right white.
const Pixel kQuadrants[4] = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 255, 255 } };

void quadrantRow(int width, int height, int y, std::vector<uint8_t>& rgb)
{
    rgb.resize(size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        const Pixel& p = kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
        std::copy(p.begin(), p.begin() + 3, rgb.begin() + x * 3);
    }
}

// The two rows a picture of quadrants is made of, made once: the pictures run to hundreds of millions of pixels.
struct QuadrantRows {
    QuadrantRows(int width, int height)
        : m_height(height)
    {
        quadrantRow(width, height, 0, m_top);
        quadrantRow(width, height, height - 1, m_bottom);
    }
    uint8_t* operator[](int y) { return y >= m_height / 2 ? m_bottom.data() : m_top.data(); }

private:
    int m_height;
    std::vector<uint8_t> m_top, m_bottom;
};

void writePng(const std::string& path, int width, int height, bool interlaced)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
        interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng takes whole rows once per pass and keeps the pixels each pass needs.
    const int passes = png_set_interlace_handling(png);
    QuadrantRows rows(width, height);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) png_write_row(png, rows[y]);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void writeJpeg(const std::string& path, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    QuadrantRows quadrants(width, height);
    for (int y = 0; y < height; ++y) {
        JSAMPROW rows[] = { quadrants[y] };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// A GIF whose image data holds one literal code per pixel, with a clear code often enough that codes stay 9
// bits long: plain to write, and as valid as any. The frame covers the whole screen unless `frame` says where
// (x, y, width, height) it lies on it.
void writeGif(const std::string& path, int width, int height, bool interlaced, std::array<int, 4> frame = {})
{
    if (frame[2] == 0) frame = { 0, 0, width, height };
    std::string out = "GIF89a";
    auto word = [&](int v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    word(width);
    word(height);
    out += char(0xF7); // a global table of 256 colours
    out += '\0';
    out += '\0';
    for (int i = 0; i < 256; ++i) {
        const Pixel& p = kQuadrants[i % 4];
        out.append({ char(p[0]), char(p[1]), char(p[2]) });
    }
    out += ',';
    word(frame[0]);
    word(frame[1]);
    word(frame[2]);
    word(frame[3]);
    out += char(interlaced ? 0x40 : 0);
    out += char(8);
    std::string data;
    uint32_t bits = 0;
    int count = 0;
    auto code = [&](int c) {
        bits |= uint32_t(c) << count;
        count += 9;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < frame[3]; ++y) rows.push_back(y);
    } else {
        const int start[] = { 0, 4, 2, 1 }, step[] = { 8, 8, 4, 2 };
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < frame[3]; y += step[pass]) rows.push_back(y);
    }
    int sinceClear = 0;
    code(256);
    for (int y : rows) {
        for (int x = 0; x < frame[2]; ++x) {
            if (sinceClear == 250) {
                code(256);
                sinceClear = 0;
            }
            code((y >= frame[3] / 2 ? 2 : 0) + (x >= frame[2] / 2 ? 1 : 0));
            ++sinceClear;
        }
    }
    code(257);
    if (count > 0) data += char(bits & 0xFF);
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        out += char(n);
        out.append(data, at, n);
    }
    out += '\0';
    out += ';';
    test::writeFile(path, out);
}

bool nearPixel(const Pixel& a, const Pixel& b, int tolerance)
{
    for (int c = 0; c < 4; ++c)
        if (std::abs(int(a[size_t(c)]) - int(b[size_t(c)])) > tolerance) return false;
    return true;
}

} // namespace

TEST(LargePicture, IsShrunkWithinTheBudgetKeepingItsSizeAndContent)
{
    struct Row {
        const char* name;
        int width, height;
        int expectedWidth; // pixels kept across
        int tolerance; // per channel, for lossy files
    };
    const Row rows[] = {
        { "cover.jpg", 16384, 16384, 4096, 8 },
        { "wide.jpg", 24000, 1200, 16384, 8 },
        { "plain.png", 5000, 4000, 4579, 0 },
        { "interlaced.png", 5000, 4000, 4579, 0 },
        { "plain.gif", 4600, 4400, 4188, 0 },
        { "interlaced.gif", 4600, 4400, 4188, 0 },
    };
    test::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file(row.name);
        const std::string name = row.name;
        const bool interlaced = name.find("interlaced") != std::string::npos;
        if (name.ends_with(".jpg"))
            writeJpeg(path, row.width, row.height);
        else if (name.ends_with(".png"))
            writePng(path, row.width, row.height, interlaced);
        else
            writeGif(path, row.width, row.height, interlaced);

        ImageRef image = Image::contentsOfFile(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), row.expectedWidth);
        EXPECT_LE(long(image->pixelWidth()) * image->pixelHeight(), Image::kPixelBudget);
        EXPECT_LE(image->pixelHeight(), 16384);
        EXPECT_NEAR(image->size().width, row.width, 0.01);
        // Within one kept pixel: both sides are whole numbers of pixels.
        EXPECT_NEAR(image->size().height, row.height, double(row.width) / image->pixelWidth());
        const int w = image->pixelWidth(), h = image->pixelHeight();
        const int xs[] = { w / 4, w * 3 / 4 }, ys[] = { h / 4, h * 3 / 4 };
        for (int q = 0; q < 4; ++q) {
            const Pixel seen = image->pixel(xs[q % 2], ys[q / 2]);
            EXPECT_TRUE(nearPixel(seen, kQuadrants[q], row.tolerance))
                << "quadrant " << q << ": " << int(seen[0]) << "," << int(seen[1]) << "," << int(seen[2]) << ","
                << int(seen[3]);
        }
    }
}

// A frame smaller than the GIF's screen lies where its descriptor puts it; the rest of the screen is transparent.
TEST(LargePicture, AGifFrameKeepsItsPlaceOnTheScreen)
{
    test::TempDir dir;
    for (bool interlaced : { false, true }) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        const std::string path = dir.file(interlaced ? "i.gif" : "p.gif");
        writeGif(path, 6000, 4000, interlaced, { 3000, 2000, 3000, 2000 });
        ImageRef image = Image::contentsOfFile(path);
        ASSERT_TRUE(image);
        const int w = image->pixelWidth(), h = image->pixelHeight();
        EXPECT_EQ(image->pixel(w / 4, h / 4), (Pixel { 0, 0, 0, 0 }));
        EXPECT_EQ(image->pixel(w * 3 / 4, h / 4), (Pixel { 0, 0, 0, 0 }));
        // The frame's own quadrants, shrunk into the bottom right quarter of the screen.
        EXPECT_EQ(image->pixel(w * 5 / 8, h * 5 / 8), kQuadrants[0]);
        EXPECT_EQ(image->pixel(w * 7 / 8, h * 7 / 8), kQuadrants[3]);
    }
}

TEST(LargePicture, ACutShortFileKeepsTheRowsItHas)
{
    test::TempDir dir;
    writePng(dir.file("whole.png"), 5000, 4000, false);
    const std::string whole = test::readFile(dir.file("whole.png"));
    test::writeFile(dir.file("half.png"), whole.substr(0, whole.size() * 3 / 4));
    ImageRef image = Image::contentsOfFile(dir.file("half.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(image->pixelWidth() / 4, image->pixelHeight() / 4), kQuadrants[0]);
}

// A file of a few dozen bytes cannot fill a vast screen: it keeps its size in points but gets only the pixels its
// bytes could describe, not the whole budget's 64 MiB.
TEST(LargePicture, ATinyFileClaimingAVastScreenGetsOnlyThePixelsItCouldFill)
{
    std::string gif = "GIF89a";
    auto word = [&](int v) {
        gif += char(v & 0xFF);
        gif += char(v >> 8);
    };
    word(9000);
    word(5000);
    gif += { char(0x80), 0, 0 }; // a global table of two colours
    gif += { char(255), 0, 0, 0, 0, char(255) };
    gif += ',';
    for (int v : { 0, 0, 1, 1 }) word(v); // one pixel in the top left corner
    gif += { 0, 2 }; // no local table; codes start at 3 bits
    gif += { 2, 0x44, 0x01, 0 }; // clear, colour 0, end; then the end of the data
    gif += ';';
    ImageRef image = Image::withData(reinterpret_cast<const uint8_t*>(gif.data()), gif.size());
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->size().width, 9000, 0.01);
    EXPECT_NEAR(image->size().height, 5000, 9000.0 / image->pixelWidth());
    EXPECT_LE(double(image->pixelWidth()) * image->pixelHeight(), double(gif.size()) * 4096)
        << image->pixelWidth() << " x " << image->pixelHeight() << " from " << gif.size() << " bytes";
}

// A JPEG is decoded at a fraction of its size when that still covers the kept pixels, and only as far as its bytes
// go: a file cut short, or a few hundred bytes declaring a vast picture, must not be decoded whole from the grey
// that libjpeg makes up past the end. The work is counted in source rows handed to the shrinker.
TEST(LargePicture, AJpegIsDecodedAtAFractionOfItsSizeAndOnlyAsFarAsItsBytesGo)
{
    test::TempDir dir;
    writeJpeg(dir.file("whole.jpg"), 8192, 8192);
    const std::string whole = test::readFile(dir.file("whole.jpg"));
    writeJpeg(dir.file("small.jpg"), 64, 64);
    // The small picture's bytes under a header that declares 16384 × 16384.
    std::string vast = test::readFile(dir.file("small.jpg"));
    const size_t frame = vast.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    vast.replace(frame + 5, 4, std::string { char(0x40), 0, char(0x40), 0 });

    struct Row {
        const char* name;
        std::string bytes;
        int size; // points, on each side
        int pixels; // kept, on each side
        int64_t minRows, maxRows; // source rows decoded
    };
    const Row rows[] = {
        // Shrunk by 2 while decoding: 4096 rows rather than 8192.
        { "whole", whole, 8192, 4096, 4096, 4096 },
        { "cut short", whole.substr(0, whole.size() * 6 / 10), 8192, 4096, 4096 / 2, 4096 * 3 / 4 },
        // Its bytes hold the first few of the 4096 rows decoded.
        { "declares a vast picture", vast, 16384, 4096, 1, 16 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int64_t before = PictureShrinker::rowsTaken();
        ImageRef image = Image::withData(reinterpret_cast<const uint8_t*>(row.bytes.data()), row.bytes.size());
        const int64_t taken = PictureShrinker::rowsTaken() - before;
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), row.pixels);
        EXPECT_EQ(image->pixelHeight(), row.pixels);
        EXPECT_NEAR(image->size().width, row.size, 0.01);
        EXPECT_NEAR(image->size().height, row.size, 0.01);
        EXPECT_GE(taken, row.minRows);
        EXPECT_LE(taken, row.maxRows);
        // What the bytes held is kept.
        EXPECT_TRUE(nearPixel(image->pixel(0, 0), kQuadrants[0], 8));
    }
}
