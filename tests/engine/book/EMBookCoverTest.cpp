// The cover images of a library item on phones and tablets at screen scales 1 and 2: the framed cover of a
// picture, the placeholder with the title for a book without one, a picture too narrow to show, and the
// repairs of the cover path on the way. The framed covers are written under build/test-artifacts/covers/.
#include <cmath>
#include <filesystem>

#include "BookTestSupport.h"
#include "engine/book/EMBook.h"
#include "foundation/DeviceProfile.h"
#include "foundation/Text.h"
#include "graphics/BitmapContext.h"
#include "graphics/Image.h"
#include "ui/core/Device.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using Pixel = std::array<uint8_t, 4>;

struct Device {
    const char* name;
    ui::UserInterfaceIdiom idiom;
    double screenScale;
    double coverScale;
};
const Device kDevices[] = {
    { "phone-1x", ui::UserInterfaceIdiom::Phone, 1, 1 },
    { "phone-2x", ui::UserInterfaceIdiom::Phone, 2, 2 },
    { "tablet-1x", ui::UserInterfaceIdiom::Pad, 1, 2 },
    { "tablet-2x", ui::UserInterfaceIdiom::Pad, 2, 2 },
};

// A picture of one colour, `width` × `height` pixels, as a PNG file.
void writePicture(const std::string& path, int width, int height)
{
    auto ctx = gfx::BitmapContext::create(width, height);
    ctx->setFillColor({ 0.1, 0.5, 0.6, 1 });
    ctx->fillRect({ 0, 0, double(width), double(height) });
    ASSERT_TRUE(ctx->writePNG(path));
}

bool isPictureColour(Pixel p)
{
    return std::abs(p[0] - 26) <= 2 && std::abs(p[1] - 128) <= 2 && std::abs(p[2] - 153) <= 2 && p[3] == 255;
}

class EMBookCoverTest : public test::BookTest {
protected:
    void TearDown() override { fnd::setDeviceProfile(fnd::DeviceProfile()); }
    void use(const Device& device) { fnd::setDeviceProfile({ device.idiom, device.screenScale }); }
    // An FB2 record "name.fb2" with its book folder, titled `title`.
    std::shared_ptr<EMBook> book(const std::string& name, const std::string& title)
    {
        test::writeFile(caches() + "/" + name + ".fb2", "");
        auto record = EMBook::initWithFilePath(name + ".fb2");
        fs::create_directories(record->bookFolder());
        record->setBookName(title);
        return record;
    }
    static void keep(const gfx::Image& image, const std::string& name)
    {
        fs::create_directories(test::artifactsDir() + "/covers");
        EXPECT_TRUE(image.writePNG(test::artifactsDir() + "/covers/" + name + ".png"));
    }
};

TEST_F(EMBookCoverTest, APictureIsFittedIntoTheFrame)
{
    for (const Device& device : kDevices) {
        SCOPED_TRACE(device.name);
        use(device);
        auto record = book("picture", "With a Picture");
        writePicture(record->bookFolder() + "/cover.png", 300, 400);
        record->setCoverPath(record->bookFolder() + "/cover.png");
        gfx::ImageRef cover = record->cover();
        ASSERT_TRUE(cover);
        keep(*cover, std::string("300x400-") + device.name);
        // 300 × 400 into 110 s × 142 s: at s = 1, 106.5 × 142 on a canvas of 113 × 147; at s = 2, 213 × 284
        // on 225 × 294.
        const gfx::Size expected = device.coverScale == 1 ? gfx::Size(113, 147) : gfx::Size(225, 294);
        EXPECT_EQ(cover->size(), expected);
        EXPECT_EQ(record->coverPath(), record->bookFolder() + "/cover.png");

        auto at = [&](double x, double yFromTop) { return cover->pixel(int(x), int(yFromTop)); };
        const double s = device.coverScale, w = expected.width, h = expected.height;
        EXPECT_TRUE(isPictureColour(at(w / 2, h / 2))) << "the picture shows through the frame";
        EXPECT_TRUE(isPictureColour(at(w - 6 * s - 3, h - 3)));
        EXPECT_EQ(at(1, 1)[3], 0) << "no pages above the spine";
        EXPECT_EQ(at(w - 2, h - 2)[3], 0) << "no pages below the cover's top";
        const Pixel page = at(w - 3 * s, h / 2);
        EXPECT_EQ(page[3], 255);
        EXPECT_GT(page[0], 150) << "the pages on the right are light";
        const Pixel spine = at(1, h / 2);
        EXPECT_LT(spine[0], 26) << "the spine darkens the picture";
        fs::remove_all(record->bookFolder());
    }
}

TEST_F(EMBookCoverTest, ABookWithoutAPictureGetsThePlaceholderWithItsTitle)
{
    for (const Device& device : kDevices) {
        SCOPED_TRACE(device.name);
        use(device);
        auto record = book("plain", "A Book Without a Picture of Its Own");
        gfx::ImageRef cover = record->cover();
        ASSERT_TRUE(cover);
        keep(*cover, std::string("placeholder-") + device.name);
        const double s = device.coverScale;
        EXPECT_EQ(cover->size(), gfx::Size(116 * s, 147 * s));
        EXPECT_EQ(record->coverPath(), "");

        // Dark ink in the title's rectangle (6 s to 51 s across, 27 s to 70 s down), none outside the label.
        int ink = 0;
        for (int y = int(27 * s); y < int(70 * s); ++y)
            for (int x = int(6 * s); x < int(51 * s); ++x)
                if (Pixel p = cover->pixel(x, y); p[0] < 90 && p[1] < 90 && p[2] < 90 && p[3] == 255) ++ink;
        EXPECT_GT(ink, 40 * s * s);
        const Pixel label = cover->pixel(int(8 * s), int(28 * s));
        EXPECT_GT(label[0], 200);
        EXPECT_GT(label[2], 180);

        // The placeholder of this device's cover scale, in points as the shelves show it.
        gfx::ImageRef simple = record->simpleCover();
        ASSERT_TRUE(simple);
        EXPECT_EQ(simple->size(), gfx::Size(110, 142));
        EXPECT_EQ(simple->scale(), s);
        fs::remove_all(record->bookFolder());
    }
}

TEST_F(EMBookCoverTest, APictureTooNarrowToShowIsDropped)
{
    for (const Device& device : kDevices) {
        SCOPED_TRACE(device.name);
        use(device);
        auto record = book("narrow", "Narrow");
        writePicture(record->bookFolder() + "/cover.png", 24, 300);
        record->setCoverPath(record->bookFolder() + "/cover.png");
        gfx::ImageRef cover = record->cover();
        ASSERT_TRUE(cover);
        keep(*cover, std::string("24x300-") + device.name);
        EXPECT_EQ(cover->size(), gfx::Size(116 * device.coverScale, 147 * device.coverScale));
        EXPECT_EQ(record->coverPath(), "");

        record->setCoverPath(record->bookFolder() + "/cover.png");
        gfx::ImageRef simple = record->simpleCover();
        ASSERT_TRUE(simple);
        EXPECT_EQ(simple->size(), gfx::Size(110, 142));
        EXPECT_EQ(record->coverPath(), "");
        fs::remove_all(record->bookFolder());
    }
}

// The corpus's FB2 features book embeds its cover as "cover.jpg".
TEST_F(EMBookCoverTest, TheFeaturesBooksCover)
{
    LUMENTRA_REQUIRE_CORPUS();
    for (const Device& device : kDevices) {
        SCOPED_TRACE(device.name);
        use(device);
        auto record = book("features", "Test book");
        const std::string jpeg = record->bookFolder() + "/cover.jpg";
        const std::string size = test::plistPython("import base64, re, struct\n"
                                                   "book = open('"
                + test::corpusDir()
                + "/fb2/en-features-test.fb2', encoding='utf-8').read()\n"
                  "data = base64.b64decode(re.search(r'<binary id=\"cover.jpg\"[^>]*>([^<]*)<', book).group(1))\n"
                  "open(path, 'wb').write(data)\n"
                  "i = 2\n"
                  "while data[i + 1] not in (0xC0, 0xC1, 0xC2): i += 2 + struct.unpack('>H', data[i + 2:i + 4])[0]\n"
                  "h, w = struct.unpack('>HH', data[i + 5:i + 9])\nprint(w, h)\n",
            jpeg);
        double width = 0, height = 0;
        ASSERT_EQ(std::sscanf(size.c_str(), "%lf %lf", &width, &height), 2) << size;
        record->setCoverPath(jpeg);
        gfx::ImageRef cover = record->cover();
        ASSERT_TRUE(cover);
        keep(*cover, std::string("en-features-test-") + device.name);
        const double s = device.coverScale, fit = std::min(110 * s / width, 142 * s / height);
        EXPECT_EQ(cover->size(),
            gfx::Size(std::round(std::round(width * fit) + 6 * s), std::round(std::round(height * fit) + 5 * s)));
        EXPECT_EQ(record->coverPath(), jpeg);
        fs::remove_all(record->bookFolder());
    }
}

TEST_F(EMBookCoverTest, TheCoverPathIsRepairedOnTheWay)
{
    // A path of the documents folder now lives in the caches folder.
    auto record = book("moved", "Moved");
    writePicture(record->bookFolder() + "/cover.png", 60, 80);
    const std::string old = fnd::replaceAll(record->bookFolder(), "/Library/Caches/", "/Documents/") + "/cover.png";
    ASSERT_NE(old, record->bookFolder() + "/cover.png");
    record->setCoverPath(old);
    gfx::ImageRef picture = record->simpleCover();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), gfx::Size(60, 80));
    EXPECT_EQ(record->coverPath(), record->bookFolder() + "/cover.png");

    // A path that no longer loads is searched again.
    record->setCoverPath(record->bookFolder() + "/gone.png");
    picture = record->simpleCover();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), gfx::Size(60, 80));
    EXPECT_EQ(record->coverPath(), record->bookFolder() + "/cover.png");

    // A bundle picture by name.
    record->setCoverPath("$BUNDLE$/book_cover.png");
    picture = record->simpleCover();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), gfx::Size(110, 142));
    EXPECT_EQ(record->coverPath(), "$BUNDLE$/book_cover.png");

    // Nothing to find: the placeholder, and no path.
    fs::remove(record->bookFolder() + "/cover.png");
    record->setCoverPath(record->bookFolder() + "/gone.png");
    picture = record->simpleCover();
    ASSERT_TRUE(picture);
    EXPECT_EQ(record->coverPath(), "");
}

TEST_F(EMBookCoverTest, DrawnImagesAreKeptUntilPurgedOrTheTitleChanges)
{
    auto record = EMBook::initWithFilePath("kept.epub");
    record->setBookName("Kept");
    auto canvas = gfx::BitmapContext::create(4, 4);
    const gfx::ImageRef cover = gfx::Image::withContext(*canvas);
    const gfx::ImageRef image = gfx::Image::withContext(*canvas);
    auto fill = [&] {
        record->setCachedCover(cover);
        record->setCachedImage(image);
    };
    auto kept = [&] { return record->cachedCover() == cover && record->cachedImage() == image; };
    auto empty = [&] { return !record->cachedCover() && !record->cachedImage(); };

    fill();
    EXPECT_TRUE(kept());
    record->setBookName("Kept");
    EXPECT_TRUE(kept()) << "the same title keeps what was drawn for it";
    record->setBookName("Renamed");
    EXPECT_TRUE(empty()) << "a new title needs new images";
    fill();
    record->purgeCache();
    EXPECT_TRUE(empty());
}

TEST_F(EMBookCoverTest, CoversAreMadeOnceUntilPurgedOrThePictureChanges)
{
    auto record = book("once", "Once");
    writePicture(record->bookFolder() + "/cover.png", 60, 80);
    record->setCoverPath(record->bookFolder() + "/cover.png");
    const gfx::ImageRef simple = record->simpleCover();
    const gfx::ImageRef cover = record->cover();
    ASSERT_TRUE(simple && cover);
    // The picture's file going away does not matter to the kept images: no second decoding.
    fs::remove(record->bookFolder() + "/cover.png");
    EXPECT_EQ(record->simpleCover(), simple);
    EXPECT_EQ(record->cover(), cover);

    // An opening purges them: the next use looks at the files again and finds none.
    record->purgeCache();
    EXPECT_NE(record->simpleCover(), simple);
    EXPECT_EQ(record->coverPath(), "");

    // A new cover path (a pre-opening found the picture) drops what was drawn without it.
    writePicture(record->bookFolder() + "/cover.png", 60, 80);
    const gfx::ImageRef placeholder = record->simpleCover();
    EXPECT_EQ(placeholder->size(), gfx::Size(110, 142));
    record->setCoverPath(record->bookFolder() + "/cover.png");
    EXPECT_EQ(record->simpleCover()->size(), gfx::Size(60, 80));
    fs::remove_all(record->bookFolder());
}

} // namespace
} // namespace lumentra
