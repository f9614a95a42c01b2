/*
 * Checks picture measuring at two levels: the header reader, which finds the pixel size in the
 * leading bytes of a file, and epubImage, which turns that size into a layout size and shrinks it
 * to fit a page. Headers built by the tests cover exact and damaged input, and the corpus pictures
 * are measured against stb_image.
 */
#include "engine/chapter/epubImage.h"
#include "engine/chapter/ImageHeader.h"
#include "foundation/DeviceProfile.h"

#include "ChapterTestSupport.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>

namespace lumentra {
namespace {

TEST(ImageHeader, SizesComeFromTheHeaderAlone)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::optional<gfx::Size> size;
    };
    // Cut and patched in the rows below. Bytes 12 to 15 hold the chunk name, so replacing them
    // with IDAT removes the header chunk; 20 bytes end just after the width, with no height. The
    // cut JPEG's 200 bytes end inside its 304-byte APP1 segment, before any frame.
    std::string png = test::pngHeader(640, 480);
    const Row rows[] = {
        { "png", png, gfx::Size(640, 480) },
        { "gif", test::gifHeader(300, 2), gfx::Size(300, 2) },
        { "jpeg", test::jpegHeader(1200, 900), gfx::Size(1200, 900) },
        { "png without IHDR", png.substr(0, 12) + "IDAT" + png.substr(16), std::nullopt },
        { "truncated png", png.substr(0, 20), std::nullopt },
        { "zero width", test::pngHeader(0, 10), std::nullopt },
        { "truncated jpeg", test::jpegHeader(10, 10).substr(0, 200), std::nullopt },
        { "jpeg scan before frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), std::nullopt },
        { "svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", std::nullopt },
        { "empty", "", std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(imagePixelSize(row.bytes), row.size);
    }
}

TEST(ImageHeader, CorpusPicturesMeasureAsStbImageMeasuresThem)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::TempDir dir;
    int pictures = 0;
    for (const auto& book : std::filesystem::directory_iterator(test::corpusDir() + "/epub")) {
        std::string folder = dir.file(book.path().stem().string());
        ASSERT_EQ(
            test::run("unzip -q -o " + test::shellQuote(book.path().string()) + " -d " + test::shellQuote(folder)), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".jpg" && ext != ".jpeg" && ext != ".png" && ext != ".gif") continue;
            SCOPED_TRACE(entry.path().string());
            int width = 0, height = 0, components = 0;
            // stb_info reads the same file on its own and gives the expected size; a picture it
            // cannot read stops the test, as there would be nothing to compare with.
            ASSERT_TRUE(stbi_info(entry.path().c_str(), &width, &height, &components));
            EXPECT_EQ(imagePixelSizeOfFile(entry.path().string()), gfx::Size(width, height));
            ++pictures;
        }
    }
    EXPECT_GT(pictures, 20);
}

// The device profile is global, so it is put back after each test; otherwise a scale of 2 would
// double the picture sizes in later ones.
class epubImageTest : public ::testing::Test {
protected:
    void TearDown() override { fnd::setDeviceProfile(fnd::DeviceProfile()); }
    test::TempDir m_dir;
};

TEST_F(epubImageTest, SizeIsPixelsTimesScreenScale)
{
    test::writeFile(m_dir.file("p.png"), test::pngHeader(100, 50));
    fnd::setDeviceProfile(fnd::DeviceProfile::phone(2));
    epubImage image(m_dir.file("p.png"), 7);
    // 100 x 50 pixels at scale 2 give 200 x 100.
    EXPECT_EQ(image.size(), gfx::Size(200, 100));
    EXPECT_EQ(image.textPosition(), 7u);
    EXPECT_EQ(image.drawPosition(), -1);
    EXPECT_EQ(image.floating(), 0);
}

TEST_F(epubImageTest, UnreadablePictureHasNoSize)
{
    test::writeFile(m_dir.file("bad.png"), "not a picture");
    EXPECT_EQ(epubImage(m_dir.file("bad.png"), 0).size(), gfx::Size());
    EXPECT_EQ(epubImage(m_dir.file("missing.png"), 0).size(), gfx::Size());
    // The path of a folder counts as unreadable too, and gives an empty size like a missing file.
    EXPECT_EQ(epubImage(m_dir.path(), 0).size(), gfx::Size());
}

TEST_F(epubImageTest, FittingOnlyShrinksAndKeepsProportions)
{
    // The file does not exist; the size is set by hand, so the fitting is tested without any
    // header or screen scale.
    epubImage image(m_dir.file("none"), 0);
    image.setSize(gfx::Size(200, 100));
    image.fitWidth(300);
    EXPECT_EQ(image.size(), gfx::Size(200, 100));
    // 100 / 200 halves both sides, giving 100 x 50. The height limit of 50 that follows is already
    // met, so it changes nothing.
    image.fitWidth(100);
    EXPECT_EQ(image.size(), gfx::Size(100, 50));
    image.fitHeight(50);
    EXPECT_EQ(image.size(), gfx::Size(100, 50));
    // 10 / 50 is a fifth, so the width goes from 100 to 20.
    image.fitHeight(10);
    EXPECT_EQ(image.size(), gfx::Size(20, 10));
}

} // namespace
} // namespace lumentra
