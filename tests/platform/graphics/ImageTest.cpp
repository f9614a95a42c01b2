// Pictures from files (PNG, JPEG, GIF; the "@2x" rule), drawn stretched into rectangles, and stretchable
// pictures whose caps keep their size.
#include "graphics/Image.h"
#include "graphics/BitmapContext.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace lumentra;
using namespace lumentra::gfx;
using Pixel = std::array<uint8_t, 4>;

namespace {

// A picture of `columns` × `rows` blocks, each `block` pixels square, block (i, j) (from the top left) in
// colours[j][i]; written as a PNG at `path`.
void writeBlocks(const std::string& path, const std::vector<std::vector<Color>>& colours, int block)
{
    const int rows = int(colours.size()), columns = int(colours[0].size());
    auto ctx = BitmapContext::create(columns * block, rows * block);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            ctx->setFillColor(colours[j][i]);
            ctx->fillRect({ double(i * block), double((rows - 1 - j) * block), double(block), double(block) });
        }
    }
    ASSERT_TRUE(ctx->writePNG(path));
}

const Color kRed = Color::redColor(), kGreen = Color::greenColor(), kBlue = Color::blueColor(),
            kWhite = Color::whiteColor(), kBlack = Color::blackColor();
const Pixel kRedPixel { 255, 0, 0, 255 }, kGreenPixel { 0, 255, 0, 255 }, kBluePixel { 0, 0, 255, 255 },
    kWhitePixel { 255, 255, 255, 255 }, kBlackPixel { 0, 0, 0, 255 };

} // namespace

TEST(Image, ReadsPNGFilesWithTheDoubleScaleRule)
{
    test::TempDir dir;
    writeBlocks(dir.file("pic.png"), { { kRed, kGreen }, { kBlue, kWhite } }, 3);
    std::filesystem::copy_file(dir.file("pic.png"), dir.file("pic@2x.png"));
    struct Case {
        const char* name;
        double scale;
    } cases[] = { { "pic.png", 1 }, { "pic@2x.png", 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageRef image = Image::contentsOfFile(dir.file(c.name));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 6);
        EXPECT_EQ(image->pixelHeight(), 6);
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_EQ(image->size(), Size(6 / c.scale, 6 / c.scale));
        EXPECT_EQ(image->pixel(0, 0), kRedPixel); // the top-left pixel
        EXPECT_EQ(image->pixel(5, 0), kGreenPixel);
        EXPECT_EQ(image->pixel(0, 5), kBluePixel);
        EXPECT_EQ(image->pixel(6, 0), (Pixel { 0, 0, 0, 0 }));
    }
}

TEST(Image, ABrokenFileGivesNoPicture)
{
    test::TempDir dir;
    writeBlocks(dir.file("good.png"), { { kRed } }, 4);
    const std::string good = test::readFile(dir.file("good.png"));
    const std::pair<const char*, std::string> files[] = {
        { "empty.png", "" },
        { "text.png", "not a picture" },
        { "truncated.png", good.substr(0, good.size() / 2) },
        { "header.jpg", "\xFF\xD8\xFF\xE0" },
    };
    for (const auto& [name, bytes] : files) {
        test::writeFile(dir.file(name), bytes);
        EXPECT_FALSE(Image::contentsOfFile(dir.file(name))) << name;
    }
    EXPECT_FALSE(Image::contentsOfFile(dir.file("missing.png")));
    EXPECT_FALSE(Image::contentsOfFile(dir.path()));
}

// The fuzzing seed small.gif, 3 × 2: its LZW data holds, after the first row's three codes, one that no decoder
// can take (the code size grows one code late). The pixels decoded before it are kept, as browsers keep them, and
// the rest of the picture is clear.
TEST(Image, AGIFWhoseDataBreaksOffKeepsThePixelsBeforeTheBreak)
{
    ImageRef image = Image::contentsOfFile(test::sourceDir() + "/fuzz/seeds/image/small.gif");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 3);
    EXPECT_EQ(image->pixelHeight(), 2);
    EXPECT_EQ(image->pixel(0, 0), kRedPixel);
    EXPECT_EQ(image->pixel(1, 0), kGreenPixel);
    EXPECT_EQ(image->pixel(2, 0), kBluePixel);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image->pixel(x, 1)[3], 0) << x;
}

// The corpus's FB2 features book embeds a JPEG and a GIF: both decode at the sizes their headers state.
TEST(Image, ReadsJPEGAndGIFFiles)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::TempDir dir;
    const std::string script = R"(import base64, re, struct, sys
book = open(sys.argv[1], encoding='utf-8').read()
for ident, name in (('cover.jpg', 'a.jpg'), ('non_planar_animated.gif', 'a.gif')):
    data = base64.b64decode(re.search(r'<binary id="%s"[^>]*>([^<]*)<' % re.escape(ident), book).group(1))
    open(sys.argv[2] + '/' + name, 'wb').write(data)
    if name.endswith('.gif'):
        w, h = struct.unpack('<HH', data[6:10])
    else:
        i = 2
        while data[i + 1] not in (0xC0, 0xC1, 0xC2):
            i += 2 + struct.unpack('>H', data[i + 2:i + 4])[0]
        h, w = struct.unpack('>HH', data[i + 5:i + 9])
    print(name, w, h)
)";
    test::writeFile(dir.file("extract.py"), script);
    std::string sizes;
    ASSERT_EQ(test::run("/usr/bin/python3 " + dir.file("extract.py") + " "
                      + test::shellQuote(test::corpusDir() + "/fb2/en-features-test.fb2") + " " + dir.path(),
                  &sizes),
        0);
    std::string mine;
    for (const char* name : { "a.jpg", "a.gif" }) {
        ImageRef image = Image::contentsOfFile(dir.file(name));
        ASSERT_TRUE(image) << name;
        mine += std::string(name) + " " + std::to_string(image->pixelWidth()) + " "
            + std::to_string(image->pixelHeight()) + "\n";
    }
    EXPECT_EQ(mine, sizes);
}

TEST(Image, DrawsStretchedIntoARectangleTopRowOnTop)
{
    test::TempDir dir;
    writeBlocks(dir.file("pic.png"), { { kRed, kGreen }, { kBlue, kWhite } }, 1);
    ImageRef image = Image::contentsOfFile(dir.file("pic.png"));
    ASSERT_TRUE(image);
    auto ctx = BitmapContext::create(40, 40);
    image->drawInRect(*ctx, { 10, 10, 20, 16 });
    EXPECT_EQ(ctx->pixel(11, 24), kRedPixel); // user space is y up: the top row lies at the rectangle's top
    EXPECT_EQ(ctx->pixel(28, 24), kGreenPixel);
    EXPECT_EQ(ctx->pixel(11, 11), kBluePixel);
    EXPECT_EQ(ctx->pixel(28, 11), kWhitePixel);
    EXPECT_EQ(ctx->pixel(9, 20), (Pixel { 0, 0, 0, 0 }));
    EXPECT_EQ(ctx->pixel(20, 26), (Pixel { 0, 0, 0, 0 }));
    EXPECT_EQ(ctx->pixel(31, 20), (Pixel { 0, 0, 0, 0 }));
}

// Caps keep their size in points, the one column and row after them stretch, and nothing of a neighbouring
// slice bleeds into a stretched one.
TEST(Image, AStretchableImageKeepsItsCaps)
{
    test::TempDir dir;
    // 5 × 5 blocks: caps of 2 on the left and top, the middle column and row, and caps of 2 on the right and
    // bottom; the middle block is white.
    const std::vector<std::vector<Color>> blocks = {
        { kRed, kRed, kGreen, kBlue, kBlue },
        { kRed, kRed, kGreen, kBlue, kBlue },
        { kGreen, kGreen, kWhite, kGreen, kGreen },
        { kBlack, kBlack, kGreen, kRed, kRed },
        { kBlack, kBlack, kGreen, kRed, kRed },
    };
    struct Case {
        const char* name;
        int block; // pixels a point
    } cases[] = { { "caps.png", 1 }, { "caps@2x.png", 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBlocks(dir.file(c.name), blocks, c.block);
        ImageRef image = Image::contentsOfFile(dir.file(c.name));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->size(), Size(5, 5));
        ImageRef stretchable = image->stretchableImage(2, 2);
        EXPECT_EQ(stretchable->leftCapWidth(), 2);
        EXPECT_EQ(stretchable->topCapHeight(), 2);
        auto ctx = BitmapContext::create(60, 50);
        stretchable->drawInRect(*ctx, { 0, 0, 60, 50 });
        EXPECT_EQ(ctx->pixel(0, 49), kRedPixel); // top-left cap
        EXPECT_EQ(ctx->pixel(1, 48), kRedPixel);
        EXPECT_EQ(ctx->pixel(30, 49), kGreenPixel); // the stretched column in the top cap
        EXPECT_EQ(ctx->pixel(58, 48), kBluePixel); // top-right cap, 2 wide
        EXPECT_EQ(ctx->pixel(3, 25), kWhitePixel);
        EXPECT_EQ(ctx->pixel(56, 4), kWhitePixel);
        EXPECT_EQ(ctx->pixel(30, 25), kWhitePixel);
        EXPECT_EQ(ctx->pixel(1, 25), kGreenPixel); // the stretched row in the left cap
        EXPECT_EQ(ctx->pixel(0, 0), kBlackPixel); // bottom-left cap, 2 high
        EXPECT_EQ(ctx->pixel(59, 1), kRedPixel);
    }
}

TEST(Image, ACopyOfABitmapKeepsItsPixels)
{
    auto ctx = BitmapContext::create(3, 2);
    ctx->setFillColor(kRed);
    ctx->fillRect({ 0, 1, 1, 1 });
    ImageRef image = Image::withContext(*ctx);
    ctx->setFillColor(kBlue);
    ctx->fillRect({ 0, 0, 3, 2 });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), Size(3, 2));
    EXPECT_EQ(image->pixel(0, 0), kRedPixel);
    EXPECT_EQ(image->pixel(2, 1), (Pixel { 0, 0, 0, 0 }));
    EXPECT_FALSE(Image::withContext(*ctx, 0));
}

TEST(Image, JpegDataLaysTransparencyOnWhite)
{
    // Left half opaque red, right half clear but for a half-covering blue band along the bottom.
    auto ctx = BitmapContext::create(40, 30);
    ctx->setFillColor(kRed);
    ctx->fillRect({ 0, 0, 20, 30 });
    ctx->setFillColor(kBlue.withAlpha(0.5));
    ctx->fillRect({ 20, 0, 20, 10 });
    ImageRef image = Image::withContext(*ctx);
    ASSERT_TRUE(image);
    const std::vector<uint8_t> best = image->jpegData(1.0);
    ASSERT_FALSE(best.empty());
    EXPECT_LT(image->jpegData(0.1).size(), best.size()) << "a lower quality gives fewer bytes";

    // Debian's own decoder reads it at the picture's size.
    test::TempDir dir;
    const std::string jpeg = dir.path() + "/picture.jpg", ppm = dir.path() + "/picture.ppm";
    {
        std::ofstream out(jpeg, std::ios::binary);
        out.write(reinterpret_cast<const char*>(best.data()), std::streamsize(best.size()));
    }
    std::string output;
    ASSERT_EQ(test::run("djpeg -pnm -outfile '" + ppm + "' '" + jpeg + "'", &output), 0) << output;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    ASSERT_EQ(magic, "P6");
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
    std::vector<uint8_t> rgb(size_t(width * height * 3));
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    struct Probe {
        int x, y;
        std::array<int, 3> expected;
    };
    const Probe probes[] = {
        { 5, 5, { 255, 0, 0 } }, // red
        { 35, 5, { 255, 255, 255 } }, // clear: white
        { 35, 25, { 128, 128, 255 } }, // half blue over white
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(testing::Message() << probe.x << "," << probe.y);
        const uint8_t* pixel = &rgb[size_t((probe.y * width + probe.x) * 3)];
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], probe.expected[size_t(c)], 6);
    }
    EXPECT_TRUE(Image::withData(best.data(), best.size()));
}
