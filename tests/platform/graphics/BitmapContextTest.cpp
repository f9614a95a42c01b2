/*
 * Fills and strokes small bitmaps, then reads them back as single pixels, as bytes, as 32-bit
 * words and as a PNG. The tests make their own contexts and share nothing. Within a context the
 * order of calls matters: a fill uses the colour and transform set before it. pixel() counts y
 * upwards from the bottom as drawing does, while rgbaBytes() begins with the top row, so the two
 * index the same pixel differently.
 */
#include "graphics/BitmapContext.h"
#include "graphics/Path.h"

#include <array>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace lumentra::gfx;
using Pixel = std::array<uint8_t, 4>;

TEST(BitmapContext, RejectsImpossibleSizes)
{
    EXPECT_EQ(BitmapContext::create(0, 10), nullptr);
    EXPECT_EQ(BitmapContext::create(10, -1), nullptr);
    // Only 200,000 pixels in all, so it is the long side that is refused, not the area.
    EXPECT_EQ(BitmapContext::create(20000, 10), nullptr);
    auto ctx = BitmapContext::create(3, 2);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->pixel(0, 0), (Pixel { 0, 0, 0, 0 })); // starts transparent
}

TEST(BitmapContext, UserSpaceHasYUpAndMemoryRowZeroOnTop)
{
    auto ctx = BitmapContext::create(4, 3);
    ctx->setFillColor(Color::redColor());
    ctx->fillRect({ 0, 0, 1, 1 }); // bottom-left pixel
    EXPECT_EQ(ctx->pixel(0, 0), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(ctx->pixel(0, 2), (Pixel { 0, 0, 0, 0 }));
    std::vector<uint8_t> bytes = ctx->rgbaBytes();
    ASSERT_EQ(bytes.size(), 4u * 3 * 4);
    // Row 2, times 4 pixels, times 4 bytes: offset 32. The size of 48 checked above shows that
    // rows are packed without padding.
    size_t lastRow = 2 * 4 * 4;
    EXPECT_EQ(bytes[lastRow], 255); // memory row 2 is the bottom row
    EXPECT_EQ(bytes[lastRow + 3], 255);
    EXPECT_EQ(bytes[3], 0);
}

TEST(BitmapContext, StoresPremultipliedRGBA)
{
    auto ctx = BitmapContext::create(2, 2);
    ctx->setFillColor({ 0, 0, 1, 0.5 });
    ctx->fillRect({ 0, 0, 2, 2 });
    Pixel p = ctx->pixel(1, 1);
    EXPECT_EQ(p[0], 0);
    // Half of 255 is 127.5, so 127 and 128 both pass. A colour stored without premultiplying would
    // give 255 here.
    EXPECT_NEAR(p[2], 128, 1);
    EXPECT_NEAR(p[3], 128, 1);
}

TEST(BitmapContext, AnOpaqueBitmapShowsEveryPixelOpaqueWhateverItsMemorySays)
{
    // Words written straight into its memory keep whatever top byte they came with (here 0, as GL leaves a
    // cleared area); the bitmap reads, and is drawn, opaque. Its own words are those of rgbaBytes, reordered.
    auto ctx = BitmapContext::createOpaque(2, 1);
    ASSERT_NE(ctx, nullptr);
    EXPECT_TRUE(ctx->isOpaque());
    EXPECT_FALSE(BitmapContext::create(2, 1)->isOpaque());
    EXPECT_EQ(ctx->pixel(1, 0), (Pixel { 0, 0, 0, 255 })) << "black when new";
    // The words are read-only to callers; the cast lets the test write as GL would. The reads
    // below depend on this being the bitmap's live memory and not a copy.
    auto* words = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(ctx->pixelWords()));
    // From the top byte down: ignored, red ff, green 80, blue 00, which reads as 255, 128, 0. The
    // next word carries 40 in its top byte, and that must not show either.
    words[0] = 0x00ff8000u;
    words[1] = 0x400000ffu;
    EXPECT_EQ(ctx->pixel(0, 0), (Pixel { 255, 128, 0, 255 }));
    EXPECT_EQ(ctx->pixel(1, 0), (Pixel { 0, 0, 255, 255 }));
    EXPECT_EQ(ctx->rgbaBytes(), (std::vector<uint8_t> { 255, 128, 0, 255, 0, 0, 255, 255 }));
    auto plain = BitmapContext::create(1, 1);
    plain->setFillColor(Color(1, 0, 0, 0.5));
    plain->fillRect({ 0, 0, 1, 1 });
    uint32_t word = 0;
    std::memcpy(&word, plain->pixelWords(), 4);
    EXPECT_EQ(word, 0x80800000u) << "premultiplied, as rgbaBytes gives it";
    EXPECT_EQ(plain->rgbaBytes(), (std::vector<uint8_t> { 128, 0, 0, 128 }));
}

TEST(BitmapContext, GraphicsStateSavesTransformAndColoursButNotTheTextPosition)
{
    auto ctx = BitmapContext::create(20, 20);
    ctx->setFillColor(Color::blueColor());
    ctx->saveGState();
    ctx->translateCTM(10, 5);
    ctx->scaleCTM(2, 2);
    // The scale comes after the move, so the offset stays 10, 5 and is not doubled. The unit
    // square then covers x 10 to 12 and y 5 to 7.
    EXPECT_EQ(ctx->ctm(), (AffineTransform { 2, 0, 0, 2, 10, 5 }));
    ctx->setFillColor(Color::greenColor());
    ctx->fillRect({ 0, 0, 1, 1 }); // pixels 10-11 x 5-6
    ctx->setTextPosition({ 3, 4 });
    ctx->restoreGState();
    ctx->restoreGState(); // unbalanced: ignored
    EXPECT_TRUE(ctx->ctm().isIdentity());
    EXPECT_EQ(ctx->fillColor(), Color::blueColor());
    // Set after the save, yet still there after the restore: the text position is not part of the
    // saved state.
    EXPECT_EQ(ctx->textPosition(), Point(3, 4));
    EXPECT_EQ(ctx->pixel(11, 6), (Pixel { 0, 255, 0, 255 }));
    EXPECT_EQ(ctx->pixel(12, 6), (Pixel { 0, 0, 0, 0 }));
    EXPECT_EQ(ctx->pixel(9, 5), (Pixel { 0, 0, 0, 0 }));

    // The transform is the identity again, so this is exactly one pixel. Clearing makes it
    // transparent whatever the fill colour is.
    ctx->clearRect({ 10, 5, 1, 1 });
    EXPECT_EQ(ctx->pixel(10, 5), (Pixel { 0, 0, 0, 0 }));
    EXPECT_EQ(ctx->pixel(11, 5), (Pixel { 0, 255, 0, 255 }));
}

TEST(BitmapContext, FillsPathsAndStrokesRectangles)
{
    auto ctx = BitmapContext::create(20, 20);
    Path path;
    path.addRect({ 0, 0, 5, 5 });
    path.addRect({ 3, 3, 5, 5 }); // overlapping: filled once, not cut out
    ctx->setFillColor(Color::blackColor());
    ctx->fillPath(path);
    // This pixel lies in both squares; an even-odd fill would leave it empty.
    EXPECT_EQ(ctx->pixel(4, 4)[3], 255);
    EXPECT_EQ(ctx->pixel(7, 7)[3], 255);
    // Inside the path's bounding box but in neither square.
    EXPECT_EQ(ctx->pixel(1, 7)[3], 0);

    ctx->setStrokeColor(Color::redColor());
    ctx->setLineWidth(2);
    ctx->strokeRect({ 10, 10, 8, 8 }); // a 2-wide line centred on the edge: pixels 9-10
    EXPECT_EQ(ctx->pixel(9, 14), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(ctx->pixel(14, 14)[3], 0);
}

TEST(BitmapContext, WritesPNG)
{
    auto ctx = BitmapContext::create(7, 5);
    ctx->setFillColor(Color::orangeColor());
    ctx->fillRect({ 0, 0, 7, 5 });
    std::vector<uint8_t> png = ctx->pngData();
    // The signature takes 8 bytes and the IHDR length and type 8 more, so width fills bytes 16-19
    // and height 20-23. The assertion keeps the indexing below within the data.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_EQ(png[19], 7); // IHDR width and height, big-endian
    EXPECT_EQ(png[23], 5);
    std::string path = lumentra::test::artifactsDir() + "/graphics-orange.png";
    ASSERT_TRUE(ctx->writePNG(path));
    EXPECT_EQ(lumentra::test::readFile(path).size(), png.size());
    // A file that cannot be opened is reported by the result.
    EXPECT_FALSE(ctx->writePNG("/nonexistent-folder/x.png"));
}
