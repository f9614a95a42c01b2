// What the reader shares reaches the presenter whole: the passage or the picture, with the book.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "engine/chapter/epubImage.h"
#include "graphics/BitmapContext.h"
#include "share/book/BookShareElement.h"
#include "share/book/BookSharer.h"
#include "share/core/RecordingPresenter.h"
#include "support/TestSupport.h"
#include "ui/core/View.h"

using namespace lumentra;

TEST(BookSharer, HandsEachElementToThePresenterWithItsView)
{
    auto recording = std::make_shared<test::RecordingPresenter>();
    BookSharePresenter::install(recording);
    BookSharer sharer;
    // Done before anything is shared, so the elements below can reach the recording only through
    // the presenter that the sharer already holds. It also keeps the recording out of sharers made
    // later.
    BookSharePresenter::install(nullptr);
    EXPECT_EQ(sharer.presenter(), recording) << "a sharer keeps the presenter in force when it was made";
    EXPECT_NE(BookSharer().presenter(), recording);

    ui::View view;
    // The test compares only the image's identity, so the path need not lead to a picture.
    auto image = epubImage::imageWithSrc("/nowhere/picture.png", 12);
    sharer.shareElement(BookShareElement::elementWithText(u"a passage", nullptr), view);
    sharer.shareElement(BookShareElement::elementWithImage(image, nullptr), view);
    // A null element must be dropped without reaching the presenter: three calls, two recorded
    // elements.
    sharer.shareElement(nullptr, view);

    // Stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(recording->elements.size(), 2u);
    EXPECT_EQ(recording->elements[0]->selectedText(), u"a passage");
    EXPECT_EQ(recording->elements[0]->selectedImage(), nullptr);
    EXPECT_EQ(recording->elements[1]->selectedImage(), image);
    EXPECT_TRUE(recording->elements[1]->selectedText().empty());
    // Compares addresses: the presenter must get the caller's own view, not a copy.
    EXPECT_EQ(recording->views[0], &view);
}

TEST(BookSharerItems, APassageCarriesTheCoverAndTheSiteAPictureItsOwnImage)
{
    test::TempDir folder;
    const std::string picturePath = folder.path() + "/picture.png";
    {
        // The picture is 30 pixels wide so that the width check below can tell that the item's
        // image was read from this file.
        auto context = gfx::BitmapContext::create(30, 20);
        context->setFillColor(gfx::Color { 0, 0, 1, 1 });
        context->fillRect(gfx::Rect { 0, 0, 30, 20 });
        ASSERT_TRUE(gfx::Image::withContext(*context)->writePNG(picturePath));
    }
    auto book = EMBook::initWithDictionary(fnd::Value::dictionary({ { "name", fnd::Value("Война и мир") } }));
    ASSERT_TRUE(book);
    const std::string site = BookSharer::publisherSiteRoot();
    EXPECT_TRUE(site.ends_with("/"));

    // An empty optional means that the item must lack that field, not hold an empty string. An
    // imageWidth of 0 leaves the width unchecked, as for the passage, whose image comes with the
    // book: the same kind of element without a book has none. A missing picture file costs the
    // item its image but not its title. The passage's angle brackets and ampersand must arrive
    // unescaped, converted from UTF-16 to UTF-8.
    const struct {
        const char* name;
        std::shared_ptr<BookShareElement> element;
        bool image;
        std::optional<std::string> title, text, url;
        double imageWidth;
    } rows[] = {
        { "a passage", BookShareElement::elementWithText(u"Все счастливые <семьи> & дети", book), true, "Война и мир",
            "Все счастливые <семьи> & дети", site, 0 },
        { "a picture", BookShareElement::elementWithImage(epubImage::imageWithSrc(picturePath, 1), book), true,
            "Война и мир", std::nullopt, std::nullopt, 30 },
        { "a picture whose file is gone",
            BookShareElement::elementWithImage(epubImage::imageWithSrc(folder.path() + "/gone.png", 1), book), false,
            "Война и мир", std::nullopt, std::nullopt, 0 },
        { "a passage without a book", BookShareElement::elementWithText(u"text", nullptr), false, std::nullopt, "text",
            site, 0 },
        { "a chapter", BookShareElement::elementWithChapter("chapter 2", book), false, std::nullopt, std::nullopt,
            std::nullopt, 0 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The conversion is static, so the rows need neither a sharer nor an installed presenter.
        const SHRItem item = BookSharer::SHRItemFromBookShareElement(*row.element);
        EXPECT_EQ(item.shareType, SHRShareTypeUndefined);
        EXPECT_EQ(item.image != nullptr, row.image);
        // The null test guards the size call, as some rows expect no image.
        if (item.image && row.imageWidth > 0) {
            EXPECT_EQ(item.image->size().width, row.imageWidth);
        }
        EXPECT_EQ(item.title, row.title);
        EXPECT_EQ(item.text, row.text);
        // A missing URL becomes an empty optional, so it compares with the row like the other
        // fields.
        EXPECT_EQ(item.URL ? std::optional(item.URL->absoluteString()) : std::nullopt, row.url);
    }
    // The chapter's item carries no title, text or URL, so the element itself is asked whether it
    // kept its chapter and book.
    EXPECT_EQ(BookShareElement::elementWithChapter("chapter 2", book)->readingChapter(), "chapter 2");
    EXPECT_EQ(BookShareElement::elementWithChapter("chapter 2", book)->selectedBook(), book);
}
