// The springboard's book tiles: a picture of the tile's size at the screen's scale with the cover fitted into
// the square above the text band, the title and (for short titles) the author, and a progress bar while the
// book downloads.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/book/BookDownload.h"
#include "engine/book/EMBook.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "graphics/BitmapContext.h"
#include "library/service/LibraryNotifications.h"
#include "library/service/LibraryTestSupport.h"
#include "library/springboard/epubBookView.h"
#include "support/TestSupport.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/ProgressView.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

// Stands in for a running download without transferring anything. Its progress is whatever the
// test writes into `share`, so a test can move it between two notifications and see whether the
// tile follows.
class FixedDownload : public BookDownload {
public:
    std::string localFileName() const override { return "arriving.epub"; }
    std::string itemId() const override { return "arriving"; }
    float progress() const override { return share; }
    float share = 0.4f;
};

// Helpers shared by the tests that need a whole tile: build a book, put it in a tile, measure the
// painted picture and save it for a person to look at.
class SpringboardTilesTest : public test::LibraryTest {
protected:
    // Builds a book from a record like one the library keeps. The id is b1 for each, so two books
    // made in one test differ only in name, author and cover. An empty `cover` leads to the
    // placeholder picture.
    std::shared_ptr<EMBook> readyBook(const std::string& name, const std::string& author, const std::string& cover = "")
    {
        fnd::Value record = fnd::Value::dictionary();
        record.set("id", "b1");
        record.set("name", name);
        record.set("filename", "b1.epub");
        record.set("format", "epub");
        record.set("cover_path", cover);
        record.set("author", author);
        return EMBook::initWithDictionary(record);
    }
    static std::shared_ptr<epubBookView> tileFor(std::shared_ptr<EMBook> book, gfx::Size size = { 140, 110 })
    {
        auto tile = std::make_shared<epubBookView>("book");
        // The frame goes before the book because the picture takes its size from the tile.
        tile->setFrame({ 0, 0, size.width, size.height });
        tile->setBook(std::move(book));
        return tile;
    }
    // Pixels of the picture with paint in the rows [top, bottom) (pixels from the top).
    static int inkInRows(const gfx::Image& picture, int top, int bottom)
    {
        int ink = 0;
        // Any alpha above zero counts, so faint smoothed edges are ink too. The rows are not
        // clamped: `bottom` may be at most the picture's height in pixels, not in points.
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < picture.pixelWidth(); ++x) ink += picture.pixel(x, y)[3] > 0;
        return ink;
    }
    static void keep(const epubBookView& tile, const std::string& name)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on, with its failure
        // recorded.
        ASSERT_TRUE(tile.cachedImage());
        const std::vector<uint8_t> png = tile.cachedImage()->pngData();
        test::writeFile(
            test::artifactsDir() + "/springboard-tile-" + name + ".png", std::string(png.begin(), png.end()));
    }
};

TEST(SpringboardTileCover, FitsTheCoverIntoItsSquareKeepingItsProportions)
{
    struct Row {
        const char* name;
        gfx::Size cover;
        gfx::Rect expected;
    };
    // The square of a 280 × 220 pixel tile: the text band takes 0.3 × 220 = 66, which leaves 154,
    // and (280 - 154) / 2 = 63 centres it.
    const gfx::Rect box { 63, 0, 154, 154 };
    // The tighter side sets the scale and the slack is halved. For 400 × 300 that is 154 / 400 =
    // 0.385, so the height is 115.5 and the top (154 - 115.5) / 2 = 19.25. The tall cover gets the
    // same 19.25 sideways, added to the box's 63.
    for (const Row& row : std::vector<Row> {
             { "square", { 50, 50 }, box },
             { "wide, 4 × 3", { 400, 300 }, { 63, 19.25, 154, 115.5 } },
             { "tall, 3 × 4", { 300, 400 }, { 82.25, 0, 115.5, 154 } },
         }) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(epubBookView::fitCover(box, row.cover), row.expected);
    }
}

TEST_F(SpringboardTilesTest, DrawsAtTheScreensScaleWithABandOfTextUnderTheCoversSquare)
{
    // The driver comes before the tile, since its profile supplies the screen scale of 2 that the
    // picture is drawn at.
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    // A wide cover: 400 × 300 pixels, in the book's folder where the record's cover is kept.
    std::shared_ptr<EMBook> book = readyBook("Wide", "Painter", "wide.png");
    auto cover = gfx::BitmapContext::create(400, 300);
    cover->setFillColor(gfx::Color(0.2, 0.4, 0.8, 1));
    cover->fillRect({ 0, 0, 400, 300 });
    // The cover has to be on disk before the tile is given the book, and its folder has to exist
    // before the PNG can be written.
    std::filesystem::create_directories(fnd::deletingLastPathComponent(book->coverPath()));
    ASSERT_TRUE(cover->writePNG(book->coverPath()));
    auto tile = tileFor(book);
    ASSERT_TRUE(tile->cachedImage());
    EXPECT_EQ(tile->cachedImage()->pixelWidth(), 280);
    EXPECT_EQ(tile->cachedImage()->pixelHeight(), 220);
    // size() is in points, unlike the pixel counts above: 280 / 2 by 220 / 2.
    EXPECT_EQ(tile->cachedImage()->size(), gfx::Size(140, 110));
    // The band is 66 pixels; the square above it 154 a side, centred: x from 63, y from 0.
    const gfx::Rect drawn = tile->coverRect();
    EXPECT_EQ(drawn.width(), 154);
    EXPECT_LT(drawn.height(), 154) << "a wide cover is shorter than its square";
    EXPECT_NEAR(drawn.midY(), 77, 1e-9) << "centred in the square";
    EXPECT_EQ(drawn.x(), 63);
    EXPECT_GT(inkInRows(*tile->cachedImage(), 154, 220), 0) << "the title in the band";
    EXPECT_EQ(tile->cachedImage()->pixel(140, 4)[3], 0) << "above a wide cover the square stays clear";
    EXPECT_GT(tile->cachedImage()->pixel(140, 77)[3], 0) << "the cover in the square's middle";
    // The glow: 30 points around the cover, from the tile's top.
    EXPECT_EQ(tile->highlightOffset(), gfx::Point(63 / 2.0 - 30, -30));
    // The cover's rectangle is in pixels and the glow in points, hence the halving: 154 / 2 = 77
    // wide, plus 30 on each side. The height follows the fitted cover, although the offset starts
    // from the tile's top.
    EXPECT_EQ(tile->highlightSize(), gfx::Size(77 + 60, drawn.height() / 2 + 60));
    keep(*tile, "wide-cover");
    EXPECT_EQ(tile->description(), "Book view for book: Wide");

    auto plain = tileFor(readyBook("No Cover", "Nobody"));
    EXPECT_GT(plain->cachedImage()->pixel(140, 77)[3], 0) << "the placeholder cover";
    keep(*plain, "coverless");
}

TEST_F(SpringboardTilesTest, ShowsTheAuthorOnlyUnderTitlesShortEnoughCountedInUtf16Units)
{
    struct Row {
        const char* name;
        bool tablet;
        std::string title;
        bool author;
    };
    const auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // The limits are 16 units on a phone and 24 on a tablet, both inclusive. The 16 Cyrillic
    // letters take 32 bytes in UTF-8, so a count of bytes would wrongly drop their author.
    for (const Row& row : std::vector<Row> {
             { "phone, 16 Latin letters", false, repeat("i", 16), true },
             { "phone, 17 Latin letters", false, repeat("i", 17), false },
             { "phone, 16 Cyrillic letters (32 bytes)", false, repeat("г", 16), true },
             { "phone, 17 Cyrillic letters", false, repeat("г", 17), false },
             { "phone, 8 letters outside the basic plane (16 units)", false, repeat("𝐢", 8), true },
             { "tablet, 24 letters", true, repeat("i", 24), true },
             { "tablet, 25 letters", true, repeat("i", 25), false },
         }) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, because the device decides both the title limit and where the
        // author's line begins.
        ui::TestDriver driver(row.tablet ? ui::DeviceProfile::pad() : ui::DeviceProfile::phone());
        const gfx::Size size = row.tablet ? gfx::Size(220, 200) : gfx::Size(140, 110);
        auto tile = tileFor(readyBook(row.title, "Author"), size);
        const double band = size.height * 0.3;
        // On a phone the band is 33 and the author starts at 77 + 16.5 = 93.5, so rows 96 to 109
        // are searched; on a tablet it is 140 + 20 = 160, so 163 to 199. Points are used as pixel
        // rows, which holds only at a scale of 1.
        const double authorTop = size.height - band + (row.tablet ? band / 3 : band / 2);
        // Below the title's line, inside the author's.
        EXPECT_EQ(inkInRows(*tile->cachedImage(), int(authorTop) + 3, int(size.height)) > 0, row.author);
    }
}

TEST_F(SpringboardTilesTest, ADownloadingBookShowsItsTitleAndABarThenItsCoverOnceReady)
{
    ui::TestDriver driver;
    auto download = std::make_shared<FixedDownload>();
    std::shared_ptr<EMBook> book = EMBook::initWithDownload(download);
    book->setBookName("Arriving");
    book->setAuthorName("Courier");
    auto tile = tileFor(book);
    ASSERT_NE(tile->progressView(), nullptr);
    EXPECT_EQ(tile->progressView()->frame(), gfx::Rect(5, 65, 110, ui::ProgressView::kDefaultHeight));
    EXPECT_FLOAT_EQ(tile->progressView()->progress(), 0.4f);
    EXPECT_EQ(tile->progressView()->superview(), tile.get());
    // The bar lies at y 65, inside these rows, yet they are empty: it is a subview and not part of
    // the picture.
    EXPECT_EQ(inkInRows(*tile->cachedImage(), 0, 77), 0) << "no cover yet";
    EXPECT_GT(inkInRows(*tile->cachedImage(), 77, 110), 0) << "title and author";
    keep(*tile, "downloading");

    download->share = 0.75f;
    // The tile is expected to have read the new progress by the time post() returns, as the next
    // line checks it at once.
    fnd::NotificationCenter::defaultCenter().post(kBookInListUpdated, book.get());
    EXPECT_FLOAT_EQ(tile->progressView()->progress(), 0.75f);
    // Both changes are made before the post, so that the tile finds the book finished when it
    // looks at it again.
    book->setLoadOperation(nullptr);
    book->setReady(true);
    fnd::NotificationCenter::defaultCenter().post(kBookInListUpdated, book.get());
    EXPECT_EQ(tile->progressView(), nullptr) << "the bar goes";
    EXPECT_GT(inkInRows(*tile->cachedImage(), 0, 77), 0) << "the cover is drawn";

    // Another book's news changes nothing; a tile given no book keeps no picture of the old one.
    const gfx::ImageRef picture = tile->cachedImage();
    // This download reports the same item id as the first, so the tile has to tell the books apart
    // by the object posted.
    auto other = EMBook::initWithDownload(std::make_shared<FixedDownload>());
    fnd::NotificationCenter::defaultCenter().post(kBookInListUpdated, other.get());
    EXPECT_EQ(tile->cachedImage(), picture);
    tile->setBook(nullptr);
    EXPECT_EQ(tile->progressView(), nullptr);
    EXPECT_EQ(tile->cachedImage(), nullptr);
    EXPECT_EQ(tile->imageView().image(), nullptr);
}

} // namespace
} // namespace lumentra

namespace lumentra {
namespace {

// A found book is on the shelf before its pre-open has read it; the pre-open's news reloads the grid, which sets
// each tile's book again: the tile then shows what the pre-open found.
TEST_F(SpringboardTilesTest, ABookSetAgainAfterItsPreOpenIsDrawnAgain)
{
    ui::TestDriver driver;
    std::shared_ptr<EMBook> book = readyBook("found.epub", "");
    // Cleared before the tile sees the book, so that the first picture is drawn without a cover.
    book->setReady(false);
    auto tile = tileFor(book);
    EXPECT_EQ(inkInRows(*tile->cachedImage(), 0, 77), 0) << "no cover before the pre-open";

    const gfx::ImageRef before = tile->cachedImage();
    // The same book object both times: here nothing in it has changed, while below its name and
    // readiness have. The tile therefore has to compare what it drew, not just the pointer.
    tile->setBook(book);
    EXPECT_EQ(tile->cachedImage(), before) << "nothing changed: the picture stays";

    book->setBookName("Found at last");
    book->setReady(true);
    // No notification is posted in this test, so setBook() alone has to bring about the new
    // picture.
    tile->setBook(book);
    EXPECT_NE(tile->cachedImage(), before);
    EXPECT_GT(inkInRows(*tile->cachedImage(), 0, 77), 0) << "the cover is drawn";
    keep(*tile, "pre-opened");
}

} // namespace
} // namespace lumentra
