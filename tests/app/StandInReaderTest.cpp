// The application's stand-in for the reading screen keeps the marks the surface asks for: a new bookmark goes
// to the notes manager and onto its page, a removed one leaves both and the button, and the library button and
// closing save them to the book folder with the reading position.
#include <gtest/gtest.h>

#include "StandInReader.h"
#include "app/stage/BookStage.h"
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/marks/epubNotesManager.h"
#include "foundation/PropertyList.h"
#include "renderer/support/RendererTestSupport.h"

namespace lumentra {
namespace {

class StandInReaderTest : public test::RendererTest { };

TEST_F(StandInReaderTest, KeepsTheMarksTheSurfaceAsksForAndSavesThemWithThePosition)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    app::StandInReader reader(*book.cache);
    app::BookStage::Failure failure;
    std::unique_ptr<app::BookStage> stage
        = app::BookStage::create(driver.window(), book.book, *book.cache, &reader, failure);
    ASSERT_TRUE(stage) << failure.message;
    reader.setStage(stage.get());
    ASSERT_TRUE(test::pumpUntil([&] { return stage->loaded(); }));
    driver.runPending();

    EMEAGLBookView& view = stage->surface();
    EMEAGLPageView& sheet = *view.middlePage();
    const DIZIdaPageRef page = sheet.page(0);
    sheet.bookmarkButton()->perform(sheet);
    EXPECT_EQ(book.cache->notes()->allMarks().size(), 1u);
    EXPECT_EQ(page->bookmarks().size(), 1u);
    EXPECT_TRUE(sheet.bookmarkButton()->toggled());

    sheet.bookmarkButton()->perform(sheet);
    EXPECT_TRUE(book.cache->notes()->allMarks().empty());
    EXPECT_TRUE(page->bookmarks().empty());
    EXPECT_FALSE(sheet.bookmarkButton()->toggled());

    sheet.bookmarkButton()->perform(sheet);
    stage->goToPage(3);
    sheet.libraryButton()->perform(sheet);
    const std::string marks = book.book->bookFolder() + "/marks.plist";
    std::optional<fnd::Value> saved = fnd::readPropertyListFile(marks);
    ASSERT_TRUE(saved && saved->isArray());
    EXPECT_EQ(saved->count(), 1u);

    reader.saveBookState();
    std::shared_ptr<epubContentsElement> entry;
    long offset = 0;
    ASSERT_TRUE(stage->pager().getCurrentChapterDescription(entry, offset));
    EXPECT_EQ(book.book->symbolOffset(), offset);
    EXPECT_EQ(book.book->chapterNumber(), entry->readOrder());
    EXPECT_GT(offset + book.book->chapterNumber(), 0) << "page 3 lies past the start";
}

} // namespace
} // namespace lumentra
