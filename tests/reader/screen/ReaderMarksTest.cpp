// The contents, bookmarks and notes list and the note editor on the reading screen: the contents indented by
// level, marks listed in book order with rows as high as their images, a note's date on its colour, the list
// reloaded once the book is numbered, moves to a mark's exact place, deletion, the editor's colour frame and
// typing layout, its tablet placement, and what "marks.plist" keeps.
#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pager/epubPager.h"
#include "engine/pages/DIZIdaPage.h"
#include "graphics/Image.h"
#include "reader/brightness/ShadingWindow.h"
#include "reader/marks/EMBookmarksCell.h"
#include "reader/marks/EMChapterCell.h"
#include "reader/marks/EMChapterTableViewController.h"
#include "reader/marks/epubAddNoteController.h"
#include "renderer/hud/EMEAGLButton.h"
#include "renderer/sheet/EMEAGLPageView.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/PopoverController.h"
#include "ui/SegmentedControl.h"
#include "ui/TableView.h"
#include "ui/TextView.h"

namespace lumentra {
namespace {

class ReaderMarksTest : public test::ReaderTest {
protected:
    void TearDown() override
    {
        ShadingWindow::sharedInstance().setShaderVisible(false, false);
        test::ReaderTest::TearDown();
    }
};

bool isPad()
{
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

// The list the screen shows (phone modal or tablet popover), after a tap on its button.
EMChapterTableViewController* openList(ui::TestDriver& driver, EMBookViewController& reader)
{
    EMEAGLPageView& sheet = *reader.bookView()->middlePage();
    sheet.contentsButton()->perform(sheet);
    driver.advance(1);
    std::shared_ptr<ui::ViewController> shown
        = reader.chaptersPopover() ? reader.chaptersPopover()->contentViewController() : reader.modalViewController();
    auto* navigation = dynamic_cast<ui::NavigationController*>(shown.get());
    if (!navigation || navigation->viewControllers().empty()) return nullptr;
    return dynamic_cast<EMChapterTableViewController*>(navigation->viewControllers().front().get());
}

void tapView(ui::TestDriver& driver, const ui::View& view, const gfx::Rect& rect)
{
    const gfx::Rect inWindow = view.convertRectToView(rect, nullptr);
    driver.tap({ inWindow.midX(), inWindow.midY() });
    driver.advance(1);
}

void chooseSegment(ui::TestDriver& driver, EMChapterTableViewController& list, int segment)
{
    tapView(driver, list.sourceSwitcher(), list.sourceSwitcher().rectForSegment(segment));
}

// Scrolls the row into sight and answers its cell.
ui::TableViewCell* rowCell(ui::TestDriver& driver, ui::TableView& table, int row)
{
    const gfx::Rect rect = table.rectForRowAtIndexPath({ 0, row });
    const double maxOffset = std::max(0.0, table.contentSize().height - table.bounds().height());
    table.setContentOffset({ 0, std::min(rect.y(), maxOffset) });
    driver.runPending();
    return table.cellForRowAtIndexPath({ 0, row });
}

// The editor the screen shows.
epubAddNoteController* editorOf(EMBookViewController& reader)
{
    return reader.noteEditor().get();
}

// A note over `length` characters of the shown page, through the editor with `swatch` tapped and Done.
void addNote(ui::TestDriver& driver, EMBookViewController& reader, int swatch, long skip)
{
    const DIZIdaPageRef page = reader.pager()->getCurrentPage();
    ASSERT_TRUE(page);
    const txt::Range range { page->rangeInChapter().location + skip, 20 };
    reader.customizeNote(nullptr, range, { 100, 400, 200, 20 }, { 100, 430, 200, 20 });
    driver.advance(1);
    epubAddNoteController* editor = editorOf(reader);
    ASSERT_TRUE(editor);
    const epubAddNoteViewNib& outlets = editor->outlets();
    const ui::ImageView& view = swatch == 0 ? *outlets.green : swatch == 1 ? *outlets.red : *outlets.orange;
    tapView(driver, view, view.bounds());
    EXPECT_EQ(editor->selectedColorIndex(), swatch);
    ASSERT_TRUE(driver.pressButton("Done"));
    driver.advance(1);
    EXPECT_FALSE(reader.noteEditor());
}

TEST_F(ReaderMarksTest, ContentsAreIndentedByLevelInTheBooksColourAndATapMovesThereAndCloses)
{
    const std::string path = test::corpusBook("childrens-literature.epub");
    if (path.empty()) GTEST_SKIP() << "childrens-literature.epub of the real-book corpus is absent";
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(path);
    book.book->setTextColor({ 40 / 255.0, 35 / 255.0, 30 / 255.0, 1 });
    book.book->setBgColor({ 1, 237 / 255.0, 209 / 255.0, 1 });
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    EMChapterTableViewController* list = openList(driver, reader);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->segment(), 0);
    EXPECT_EQ(list->sourceSwitcher().frame(), gfx::Rect(-3, 0, 326, 44));
    EXPECT_EQ(list->tableView().frame(), gfx::Rect(0, 44, 320, 460 - 88));
    EXPECT_EQ(list->navigationItem().rightBarButtonItem(), nullptr) << "contents are not edited";
    driver.snapshot(test::artifactsDir() + "/marks-contents-phone.png");

    int deepest = -1, maxLevel = 0;
    ui::TableView& table = list->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), int(reader.contents().size()));
    for (int row = 0; row < int(list->contentsRows().size()); ++row) {
        const epubContentsElement& entry = *list->contentsRows()[size_t(row)];
        if (entry.level() > maxLevel) maxLevel = entry.level(), deepest = row;
    }
    ASSERT_GE(maxLevel, 2) << "the book's contents are three levels deep";
    auto* cell = dynamic_cast<EMChapterCell*>(rowCell(driver, table, deepest));
    ASSERT_TRUE(cell);
    const epubContentsElement& entry = *list->contentsRows()[size_t(deepest)];
    EXPECT_EQ(cell->textLabel().text(), std::string(size_t(4 * maxLevel), ' ') + entry.title().value_or(""));
    EXPECT_EQ(cell->textLabel().textColor(), gfx::Color(40 / 255.0, 35 / 255.0, 30 / 255.0, 1));
    EXPECT_EQ(cell->height(), 44);
    EXPECT_EQ(table.rectForRowAtIndexPath({ 0, deepest }).height(), 44);

    // A tap on the row: the reader goes there and the list closes.
    const gfx::Rect rowRect = table.rectForRowAtIndexPath({ 0, deepest });
    tapView(driver, table, rowRect);
    ASSERT_TRUE(test::settle(driver, reader));
    EXPECT_EQ(reader.modalViewController(), nullptr);
    EXPECT_EQ(test::shownPlace(reader).chapter, entry.readOrder());
}

struct Layout {
    const char* name;
    ui::DeviceProfile profile;
};

TEST_F(ReaderMarksTest, MarksAreListedInBookOrderAsHighAsTheirImagesWithEachNotesDateOnItsColour)
{
    const std::string path = test::corpusBook("war-and-peace-1.epub");
    if (path.empty()) GTEST_SKIP() << "war-and-peace-1.epub of the real-book corpus is absent";
    const Layout layouts[] = {
        { "phone-portrait", ui::DeviceProfile::phone(1) },
        { "phone-portrait@2x", ui::DeviceProfile::phone(2) },
        { "phone-landscape", ui::DeviceProfile::phone(1, ui::InterfaceOrientation::LandscapeLeft) },
        { "phone-landscape@2x", ui::DeviceProfile::phone(2, ui::InterfaceOrientation::LandscapeLeft) },
        { "tablet", ui::DeviceProfile::pad(1) },
        { "tablet@2x", ui::DeviceProfile::pad(2) },
    };
    const gfx::Color colors[] = { { 0, 0.5, 0, 1 }, { 1, 0, 0, 1 }, { 1, 0.5, 0, 1 } };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        ui::TestDriver driver(layout.profile);
        const double scale = layout.profile.scale;
        test::OpenBook book = test::openBook(path);
        book.book->setTextColor({ 0, 0, 0, 1 });
        book.book->setBgColor({ 1, 1, 1, 1 });
        // Marks of an earlier round are gone.
        for (const epubMarkRef& mark : book.cache->notes()->allMarks()) book.cache->notes()->removeMark(mark);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));

        // A bookmark with the button and a note through the editor in each of three chapters, the later
        // chapters first.
        const std::vector<std::shared_ptr<epubContentsElement>>& contents = reader.contents();
        ASSERT_GE(contents.size(), 8u);
        const size_t chosen[] = { 7, 5, 3 };
        for (int i = 0; i < 3; ++i) {
            reader.setChapter(contents[chosen[i]]->readOrder());
            ASSERT_TRUE(test::settle(driver, reader));
            reader.pager()->nextPage();
            reader.bookView()->repaint();
            EMEAGLPageView& sheet = *reader.bookView()->middlePage();
            sheet.bookmarkButton()->perform(sheet);
            driver.runPending();
            addNote(driver, reader, i, 5);
        }

        EMChapterTableViewController* list = openList(driver, reader);
        ASSERT_TRUE(list);
        if (isPad()) {
            ASSERT_TRUE(reader.chaptersPopover());
            EXPECT_EQ(reader.chaptersPopover()->popoverContentSize(), gfx::Size(480, 640));
            EXPECT_EQ(list->tableView().frame(), gfx::Rect(0, 44, 480, 640 - 80));
        } else {
            EXPECT_EQ(list->tableView().frame().width(),
                layout.profile.orientation == ui::InterfaceOrientation::Portrait ? 320 : 480);
        }
        for (const int segment : { 1, 2 }) {
            SCOPED_TRACE(segment);
            chooseSegment(driver, *list, segment);
            ASSERT_EQ(list->segment(), segment);
            ASSERT_EQ(list->markRows().size(), 3u);
            EXPECT_TRUE(list->navigationItem().rightBarButtonItem()) << "the Edit button";
            ui::TableView& table = list->tableView();
            ASSERT_EQ(table.numberOfRowsInSection(0), 3);
            for (int row = 0; row < 3; ++row) {
                SCOPED_TRACE(row);
                const epubMark& mark = *list->markRows()[size_t(row)];
                EXPECT_EQ(mark.type(), segment);
                EXPECT_EQ(mark.chapter(), contents[chosen[2 - row]]) << "book order";
                auto* cell = dynamic_cast<EMBookmarksCell*>(rowCell(driver, table, row));
                ASSERT_TRUE(cell);
                ASSERT_TRUE(cell->cachedImage());
                EXPECT_EQ(table.rectForRowAtIndexPath({ 0, row }).height(), cell->cachedImage()->size().height);
                EXPECT_EQ(cell->cachedImage()->scale(), scale);
                // The pixel just inside the date's top-left corner: the note's colour, or the white page.
                const gfx::Rect date = cell->dateRect();
                const gfx::Point probe
                    = cell->convertPointToView({ (date.x() + 1.5) / scale, (date.y() + 1.5) / scale }, nullptr);
                const auto pixel = driver.pixelAt(probe);
                if (segment == 2) {
                    const gfx::Color expected = colors[2 - row];
                    EXPECT_NEAR(pixel[0], expected.red * 255, 2);
                    EXPECT_NEAR(pixel[1], expected.green * 255, 2);
                    EXPECT_NEAR(pixel[2], expected.blue * 255, 2);
                } else {
                    EXPECT_GT(pixel[0] + pixel[1] + pixel[2], 3 * 240) << "no swatch under a bookmark's date";
                }
            }
            table.setContentOffset({ 0, 0 });
            driver.runPending();
            driver.snapshot(test::artifactsDir() + "/marks-" + std::string(segment == 1 ? "bookmarks-" : "notes-")
                + layout.name + ".png");
        }
        if (isPad())
            reader.hideContentsPopover();
        else
            ASSERT_TRUE(driver.pressButton("Cancel"));
        driver.advance(1);
        EXPECT_FALSE(reader.chaptersPopover());
        EXPECT_EQ(reader.modalViewController(), nullptr);
    }
}

} // namespace
} // namespace lumentra
