// The grid shelf's cell content: where the cover, title and author sit on a phone and a tablet, what a view
// without a book does with a frame, and when giving a book again shows it again.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "library/service/LibraryTestSupport.h"
#include "library/service/epubFolder.h"
#include "library/shelf/SingleGridView.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

// Checks a cell view on its own, without a shelf around it: books are built from records in memory
// and given to the view, and the tests read back frames, texts and images. Layout depends on the
// device, so the first test makes a driver for each one before the view. The others look at state:
// a view with no book, the same book given twice, and a folder taking a book's place.
class SingleGridViewTest : public test::LibraryTest {
protected:
    // The name also serves as id and as the stem of the file name. No such file is written, so
    // these books can be shown but not opened.
    static std::shared_ptr<EMBook> makeBook(const std::string& name, const std::string& author)
    {
        fnd::Value record = fnd::Value::dictionary();
        record.set("id", name);
        record.set("name", name);
        record.set("filename", name + ".epub");
        record.set("format", "epub");
        record.set("author", author);
        return EMBook::initWithDictionary(record);
    }
};

TEST_F(SingleGridViewTest, CoverTitleAndAuthorSitByTheDeviceSizes)
{
    // Title and author start at x 0 and span the item's width, so only their y and height are
    // listed.
    struct Row {
        bool tablet;
        gfx::Size item;
        gfx::Rect cover;
        double titleY, titleHeight, authorY, authorHeight;
    };
    // The cover is centred and cut to whole points by rounding: (140 - 60) / 2 = 40 on the phone,
    // (230 - 85) / 2 = 72.5, so 73, on the tablet. Three points separate the parts: on the phone
    // 85 + 3 = 88 for the title and 88 + 9 + 3 = 100 for the author.
    const Row rows[] = {
        { false, { 140, 110 }, { 40, 0, 60, 85 }, 88, 9, 100, 7 },
        { true, { 230, 200 }, { 73, 0, 85, 120 }, 123, 18, 144, 14 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tablet ? "tablet" : "phone");
        ui::TestDriver driver(row.tablet ? ui::DeviceProfile::pad(2) : ui::DeviceProfile::phone(2));
        auto view = std::make_shared<SingleGridView>(gfx::Rect({ 0, 0 }, row.item));
        view->setBook(makeBook("War and Peace", "Tolstoy"));
        EXPECT_EQ(view->bookCover().frame(), row.cover);
        EXPECT_EQ(view->bookTitle().frame(), (gfx::Rect { 0, row.titleY, row.item.width, row.titleHeight }));
        EXPECT_EQ(view->bookAuthor().frame(), (gfx::Rect { 0, row.authorY, row.item.width, row.authorHeight }));
        EXPECT_EQ(view->bookTitle().text(), "War and Peace");
        EXPECT_EQ(view->bookAuthor().text(), "Tolstoy");
        EXPECT_EQ(view->bookTitle().textColor(), gfx::Color::lightGrayColor());
        EXPECT_TRUE(view->bookCover().image()) << "the placeholder for a book without a picture";

        // On the shelf's black: light grey letters, neither white nor lost.
        auto ground = std::make_shared<ui::View>(driver.window().bounds());
        ground->setBackgroundColor(gfx::Color::blackColor());
        driver.window().addSubview(ground);
        view->setFrame({ gfx::Point(20, 40), row.item });
        ground->addSubview(view);
        driver.runPending();
        // Takes the brightest red value in the title's strip, in half-point steps so that thin
        // strokes are not missed. Light grey is about 170, so the bounds of 140 and 200 leave room
        // for softened edges yet rule out white at 255 and letters lost in the black.
        int lightest = 0;
        for (double y = 40 + row.titleY; y < 40 + row.titleY + row.titleHeight; y += 0.5)
            for (double x = 20; x < 20 + row.item.width; x += 0.5)
                lightest = std::max(lightest, int(driver.pixelAt({ x, y })[0]));
        EXPECT_GT(lightest, 140);
        EXPECT_LT(lightest, 200);
        ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/grid-cell-" + (row.tablet ? "tablet" : "phone") + ".png"));
    }
}

TEST_F(SingleGridViewTest, WithoutABookTheSubviewsStayAtZeroSize)
{
    auto view = std::make_shared<SingleGridView>(gfx::Rect(0, 0, 140, 110));
    // A real size and both ways into layout, the pending one and a direct call; neither may give
    // the subviews a frame while there is no book.
    view->setFrame({ 10, 10, 300, 200 });
    view->layoutIfNeeded();
    view->layoutSubviews();
    EXPECT_EQ(view->bookCover().frame(), gfx::Rect());
    EXPECT_EQ(view->bookTitle().frame(), gfx::Rect());
    EXPECT_EQ(view->bookAuthor().frame(), gfx::Rect());
}

TEST_F(SingleGridViewTest, TheSameBookShowsAgainOnlyWhenItsFieldsChanged)
{
    auto view = std::make_shared<SingleGridView>(gfx::Rect(0, 0, 140, 110));
    auto book = makeBook("download1.epub", "");
    view->setBook(book);
    // Given again unchanged: nothing happens, not even a layout.
    view->bookTitle().setFrame({ 1, 2, 3, 4 });
    view->setBook(book);
    // The odd frame is a marker: a layout would have put the title back at y 88.
    EXPECT_EQ(view->bookTitle().frame(), (gfx::Rect { 1, 2, 3, 4 }));

    // A pre-opening filled in the title and author: the reused view shows them.
    book->setBookName("Moby Dick");
    book->setAuthorName("Melville");
    view->setBook(book);
    EXPECT_EQ(view->bookTitle().text(), "Moby Dick");
    EXPECT_EQ(view->bookAuthor().text(), "Melville");
    // Back at 88, so the changed book brought a layout that replaced the marker frame.
    EXPECT_EQ(view->bookTitle().frame().y(), 88);

    // An opening purged the covers: the new image is shown.
    const gfx::ImageRef before = view->bookCover().image();
    book->purgeCache();
    view->setBook(book);
    // After the purge the view must hold the image the book gives now, not one kept from the
    // earlier call.
    EXPECT_EQ(view->bookCover().image(), book->simpleCover());
}

TEST_F(SingleGridViewTest, AFolderShowsItsNameOverTheFolderCover)
{
    auto view = std::make_shared<SingleGridView>(gfx::Rect(0, 0, 140, 110));
    // Starts from a shown book, so that the folder has a book, a title and an author to replace.
    view->setBook(makeBook("Book", "Author"));
    // The folder is empty; its picture comes from the caller and not from a book inside.
    auto folder = std::make_shared<epubFolder>("Poems", std::vector<std::shared_ptr<EMBook>> {});
    auto library = BooksManager::create();
    const gfx::ImageRef cover = library->placeholderCover();
    view->setFolder(folder, cover);
    EXPECT_EQ(view->book(), nullptr);
    EXPECT_EQ(view->folder(), folder);
    EXPECT_EQ(view->bookTitle().text(), "Poems");
    EXPECT_EQ(view->bookAuthor().text(), "");
    EXPECT_EQ(view->bookCover().image(), cover);
    // A rename in place, with the same folder and cover passed again, must still reach the title.
    folder->setName("Verse");
    view->setFolder(folder, cover);
    EXPECT_EQ(view->bookTitle().text(), "Verse");
}

} // namespace
} // namespace lumentra
