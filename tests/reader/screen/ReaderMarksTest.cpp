// The contents, bookmarks and notes list and the note editor on the reading screen: the contents indented by
// level, marks listed in book order with rows as high as their images, a note's date on its colour, the list
// reloaded once the book is numbered, moves to a mark's exact place, deletion, the editor's colour frame and
// typing layout, its tablet placement, and what "marks.plist" keeps.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/epub/EpubTestSupport.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pager/epubPager.h"
#include "engine/pages/DIZIdaPage.h"
#include "foundation/Text.h"
#include "graphics/Image.h"
#include "reader/brightness/ShadingWindow.h"
#include "reader/marks/EMBookmarksCell.h"
#include "reader/marks/EMChapterCell.h"
#include "reader/marks/EMChapterTableViewController.h"
#include "reader/marks/epubAddNoteController.h"
#include "renderer/hud/EMEAGLButton.h"
#include "renderer/sheet/EMEAGLPageView.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "support/LoaderGate.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TableView.h"
#include "ui/core/TextDrawing.h"
#include "ui/presentation/PopoverController.h"
#include "ui/textinput/TextView.h"

namespace lumentra {
namespace {

// The shading window is one shared object, so it is hidden after each test before the base fixture
// takes the screen down; a test that left it visible would otherwise affect the next.
class ReaderMarksTest : public test::ReaderTest {
protected:
    void TearDown() override
    {
        ShadingWindow::sharedInstance().setShaderVisible(false, false);
        test::ReaderTest::TearDown();
    }
};

// Asks the current device and not a profile, so it is meant for use after the test has made its
// driver.
bool isPad()
{
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

// The list the screen shows (phone modal or tablet popover), after a tap on its button.
EMChapterTableViewController* openList(ui::TestDriver& driver, EMBookViewController& reader)
{
    // The button on the middle sheet is performed directly instead of being touched, so the result
    // does not depend on where the button is drawn.
    EMEAGLPageView& sheet = *reader.bookView()->middlePage();
    sheet.contentsButton()->perform(sheet);
    driver.advance(1);
    // The tablet shows the list in a popover and the phone as a modal screen, so the popover is
    // tried first. With neither, the pointer is null and the function answers nullptr.
    std::shared_ptr<ui::ViewController> shown
        = reader.chaptersPopover() ? reader.chaptersPopover()->contentViewController() : reader.modalViewController();
    auto* navigation = dynamic_cast<ui::NavigationController*>(shown.get());
    if (!navigation || navigation->viewControllers().empty()) return nullptr;
    // The list is the root of the navigation stack, hence front(). The raw pointer lasts only
    // while the reader keeps the list on screen; callers fetch it again after each closing.
    return dynamic_cast<EMChapterTableViewController*>(navigation->viewControllers().front().get());
}

void tapView(ui::TestDriver& driver, const ui::View& view, const gfx::Rect& rect)
{
    // The rectangle is in the view's own coordinates and is converted to the window's, where the
    // driver touches; the touch falls on its centre. The time advanced afterwards lets animations
    // and closings finish.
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
    // A table has cells only for the rows in sight, so the row is scrolled to before its cell is
    // asked for. The result may still be null, and callers check it.
    const gfx::Rect rect = table.rectForRowAtIndexPath({ 0, row });
    // The last rows cannot be brought to the top. With content 1000 high in bounds of 372 the
    // offset stops at 628, even for a row at 880; content shorter than the bounds gives 0 and not
    // a negative offset.
    const double maxOffset = std::max(0.0, table.contentSize().height - table.bounds().height());
    table.setContentOffset({ 0, std::min(rect.y(), maxOffset) });
    // The new offset has to be laid out before the cell is asked for.
    driver.runPending();
    return table.cellForRowAtIndexPath({ 0, row });
}

// The editor the screen shows.
epubAddNoteController* editorOf(EMBookViewController& reader)
{
    // The reader owns the editor; the pointer is null when none is open and must not be used after
    // Done or Cancel.
    return reader.noteEditor().get();
}

// A note over `length` characters of the shown page, through the editor with `swatch` tapped and Done.
void addNote(ui::TestDriver& driver, EMBookViewController& reader, int swatch, long skip)
{
    // Works on the page now shown, so the chapter and page must be set beforehand. An assertion
    // that fails here ends only this helper, not the test that called it.
    const DIZIdaPageRef page = reader.pager()->getCurrentPage();
    ASSERT_TRUE(page);
    // The length is fixed at 20 characters; `skip` counts from the page's first character, while
    // the range itself counts from the chapter's. A page starting at 900 with skip 5 gives the
    // range from 905 to 925.
    const txt::Range range { page->rangeInChapter().location + skip, 20 };
    // A null note asks for a new one; the tests of editing pass an existing note instead.
    reader.customizeNote(nullptr, range, { 100, 400, 200, 20 }, { 100, 430, 200, 20 });
    driver.advance(1);
    epubAddNoteController* editor = editorOf(reader);
    ASSERT_TRUE(editor);
    const epubAddNoteViewNib& outlets = editor->outlets();
    // The text has the keyboard as the editor opens; on a phone it covers the colours until it is put away.
    if (outlets.textView->isFirstResponder()) {
        ASSERT_TRUE(driver.pressEscape());
        driver.advance(1);
    }
    // The swatch numbers are the editor's own colour indexes, 0 green, 1 red and 2 orange, which
    // is why selectedColorIndex is compared with the same number.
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
    // The book's colours are set before the reader is pushed, so that the list opened from it
    // takes them up; the label's colour is compared with this one below.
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
    // The table's rows and contentsRows must match one for one, since the loop below uses an index
    // into the rows as a table row.
    ASSERT_EQ(table.numberOfRowsInSection(0), int(reader.contents().size()));
    for (int row = 0; row < int(list->contentsRows().size()); ++row) {
        const epubContentsElement& entry = *list->contentsRows()[size_t(row)];
        // The comparison is strict, so of several equally deep entries the first is kept.
        if (entry.level() > maxLevel) maxLevel = entry.level(), deepest = row;
    }
    // Levels count from zero, so a level of 2 means three levels. A flatter book would leave the
    // indent untested.
    ASSERT_GE(maxLevel, 2) << "the book's contents are three levels deep";
    auto* cell = dynamic_cast<EMChapterCell*>(rowCell(driver, table, deepest));
    ASSERT_TRUE(cell);
    const epubContentsElement& entry = *list->contentsRows()[size_t(deepest)];
    // Each level is four spaces in front of the trimmed title, so an entry at level 2 starts with
    // eight. An entry without a title counts as an empty one.
    EXPECT_EQ(cell->textLabel().text(),
        std::string(size_t(4 * maxLevel), ' ') + fnd::trimWhitespace(entry.title().value_or("")));
    EXPECT_EQ(cell->textLabel().textColor(), gfx::Color(40 / 255.0, 35 / 255.0, 30 / 255.0, 1));
    EXPECT_EQ(cell->height(), 44);
    EXPECT_EQ(table.rectForRowAtIndexPath({ 0, deepest }).height(), 44);

    // A tap on the row: the reader goes there and the list closes.
    const gfx::Rect rowRect = table.rectForRowAtIndexPath({ 0, deepest });
    // rowCell has scrolled the row into sight already; otherwise the touch would land outside the
    // table.
    tapView(driver, table, rowRect);
    ASSERT_TRUE(test::settle(driver, reader));
    EXPECT_EQ(reader.modalViewController(), nullptr);
    // Places are named by the entry's read order and not by its row in the contents, so the two
    // are compared in that measure.
    EXPECT_EQ(test::shownPlace(reader).chapter, entry.readOrder());
}

// How far the label's text is indented: the width its leading spaces take.
double indentOf(const ui::Label& label)
{
    // A label of nothing but spaces, or an empty one, finds no other character, and substr then
    // takes the whole text.
    const std::string& text = label.text();
    const std::string spaces = text.substr(0, text.find_first_not_of(' '));
    // An "x" follows the spaces because a measurement may leave out spaces at the end of a text;
    // the width of the "x" alone is then taken off again.
    return ui::sizeWithFont(spaces + "x", label.font()).width - ui::sizeWithFont("x", label.font()).width;
}

// An FB2 book's contents nine levels deep, their titles written over several indented lines: each title reads as
// one line, and each level indents further only while the title keeps at least half the row.
TEST_F(ReaderMarksTest, DeepContentsIndentNoFurtherThanHalfTheRow)
{
    const std::string path = test::corpusDir() + "/fb2/en-features-test.fb2";
    if (test::corpusDir().empty() || !std::filesystem::exists(path))
        GTEST_SKIP() << "en-features-test.fb2 of the real-book corpus is absent";
    // Text widths can differ between the scales, so the limit on the indent is checked at both.
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        ui::TestDriver driver(ui::DeviceProfile::phone(scale));
        test::OpenBook book = test::openBook(path);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        EMChapterTableViewController* list = openList(driver, reader);
        ASSERT_TRUE(list);
        ui::TableView& table = list->tableView();
        int deepest = 0;
        const int rows = int(list->contentsRows().size());
        // Starts from row 0 and moves only to a strictly deeper entry, so the first of the deepest
        // rows is used.
        for (int row = 0; row < rows; ++row)
            if (list->contentsRows()[size_t(row)]->level() > list->contentsRows()[size_t(deepest)]->level())
                deepest = row;
        // Level 8 is the ninth, counting from zero.
        ASSERT_GE(list->contentsRows()[size_t(deepest)]->level(), 8) << "the book's contents are nine levels deep";
        for (int row = 0; row < rows; ++row) {
            SCOPED_TRACE(row);
            auto* cell = dynamic_cast<EMChapterCell*>(rowCell(driver, table, row));
            ASSERT_TRUE(cell);
            const ui::Label& label = cell->textLabel();
            const std::string& text = label.text();
            const size_t spaces = text.find_first_not_of(' ');
            EXPECT_EQ(text.find('\n'), std::string::npos) << text;
            // The indent is made of whole levels of four spaces even where it was cut short.
            EXPECT_EQ(spaces % 4, 0u) << text;
            // A row may show fewer levels than it has, when the limit stopped it, but not more.
            EXPECT_LE(long(spaces / 4), long(list->contentsRows()[size_t(row)]->level())) << text;
            // The label's own frame is the measure, not the row's, since the label is narrower
            // than the cell by its margins.
            EXPECT_LE(indentOf(label), label.frame().width() / 2) << text;
        }
        // The loop has left the table at its last row, so the deepest one is scrolled back into
        // sight for the picture.
        rowCell(driver, table, deepest);
        driver.snapshot(test::artifactsDir() + "/marks-contents-deep-phone@" + std::to_string(int(scale)) + "x.png");
    }

    // Deeper than a phone's row holds: the indent stops at whole levels within half the label.
    EMChapterCell cell(EMChapterCell::kDarkRowIdentifier);
    // The cell stands alone here, with no table to size it, so it is given a phone's row width by
    // hand.
    cell.setFrame({ 0, 0, 320, EMChapterCell::kHeight });
    cell.textLabel().setFont(ui::systemFontOfSize(16));
    // Forty levels in full would be 160 spaces, far wider than the label, so the limit is sure to
    // act.
    cell.setTitle("Deep", 40);
    // The label has its final frame only after layout, and the limit is measured against that
    // frame.
    cell.layoutIfNeeded();
    const ui::Label& label = cell.textLabel();
    // The width of one level, taken the same way as indentOf takes the whole indent.
    const double level = ui::sizeWithFont("    x", label.font()).width - ui::sizeWithFont("x", label.font()).width;
    // The two bounds together ask for the largest number of whole levels that fits in half the
    // label. With a label of 300 and levels 16 wide the indent must lie above 134 and not above
    // 150, which only nine levels, 144, satisfy.
    EXPECT_GT(indentOf(label), label.frame().width() / 2 - level);
    EXPECT_LE(indentOf(label), label.frame().width() / 2);
    EXPECT_EQ(label.text().substr(label.text().find_first_not_of(' ')), "Deep");
}

// The name goes into the snapshot file names, and the test's own name is derived from it.
struct Layout {
    const char* name;
    ui::DeviceProfile profile;
};

// One layout a test, so that the program's entries share the layouts out (cmake PARTS).
class ReaderMarksLayoutTest : public ReaderMarksTest, public ::testing::WithParamInterface<Layout> { };

TEST_P(ReaderMarksLayoutTest, MarksAreListedInBookOrderAsHighAsTheirImagesWithEachNotesDateOnItsColour)
{
    const std::string path = test::corpusBook("war-and-peace-1.epub");
    if (path.empty()) GTEST_SKIP() << "war-and-peace-1.epub of the real-book corpus is absent";
    const Layout& layout = GetParam();
    // In the order of the editor's swatches, so that index i is both the swatch tapped and the
    // colour expected for it.
    const gfx::Color colors[] = { { 0, 0.5, 0, 1 }, { 1, 0, 0, 1 }, { 1, 0.5, 0, 1 } };
    SCOPED_TRACE(layout.name);
    ui::TestDriver driver(layout.profile);
    const double scale = layout.profile.scale;
    test::OpenBook book = test::openBook(path);
    // Black on white, so that the pixels probed below are either a note's colour or plain page.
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
    // The highest entry used is number 7.
    ASSERT_GE(contents.size(), 8u);
    // The marks are made in the reverse of book order, so a list that kept the order of creation
    // would fail below. Chapter 7 gets the green note, 5 the red one and 3 the orange one.
    const size_t chosen[] = { 7, 5, 3 };
    for (int i = 0; i < 3; ++i) {
        reader.setChapter(contents[chosen[i]]->readOrder());
        ASSERT_TRUE(test::settle(driver, reader));
        reader.pager()->nextPage();
        // The page was turned in the pager directly, so the view has to be redrawn before its
        // middle sheet is used for that page.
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
        // A rotation keeps the popover's width: no third of it left empty.
        list->correctViewForInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft);
        EXPECT_EQ(list->tableView().frame(), gfx::Rect(0, 44, 480, 640 - 80));
    } else {
        EXPECT_EQ(list->tableView().frame().width(),
            layout.profile.orientation == ui::InterfaceOrientation::Portrait ? 320 : 480);
    }
    // The segment number is also the type of the marks it lists: 1 for bookmarks, 2 for notes.
    for (const int segment : { 1, 2 }) {
        SCOPED_TRACE(segment);
        chooseSegment(driver, *list, segment);
        ASSERT_EQ(list->segment(), segment);
        // There are six marks in the book, one bookmark and one note in each chapter, so three
        // rows show that the other kind is left out.
        ASSERT_EQ(list->markRows().size(), 3u);
        EXPECT_TRUE(list->navigationItem().rightBarButtonItem()) << "the Edit button";
        ui::TableView& table = list->tableView();
        ASSERT_EQ(table.numberOfRowsInSection(0), 3);
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            const epubMark& mark = *list->markRows()[size_t(row)];
            EXPECT_EQ(mark.type(), segment);
            // Row 0 is the earliest chapter, made last: 2 - 0 picks chosen[2], which is entry 3.
            // The entries are compared by pointer, so the mark must refer to the reader's own
            // entry.
            EXPECT_EQ(mark.chapter(), contents[chosen[2 - row]]) << "book order";
            auto* cell = dynamic_cast<EMBookmarksCell*>(rowCell(driver, table, row));
            ASSERT_TRUE(cell);
            ASSERT_TRUE(cell->cachedImage());
            // Row heights and image sizes are both in points, so they agree at either scale; the
            // image's pixels are checked through its scale on the next line.
            EXPECT_EQ(table.rectForRowAtIndexPath({ 0, row }).height(), cell->cachedImage()->size().height);
            EXPECT_EQ(cell->cachedImage()->scale(), scale);
            // The pixel just inside the date's top-left corner: the note's colour, or the white page.
            const gfx::Rect date = cell->dateRect();
            // The date's rectangle is in image pixels, so it is divided by the scale. Adding 1.5
            // aims at the middle of the second pixel in: a left edge at 20 at scale 2 gives 10.75
            // points, which is pixel 21.
            const gfx::Point probe
                = cell->convertPointToView({ (date.x() + 1.5) / scale, (date.y() + 1.5) / scale }, nullptr);
            const auto pixel = driver.pixelAt(probe);
            if (segment == 2) {
                // The same reversal as for the chapters: the top row has the orange note, made
                // last.
                const gfx::Color expected = colors[2 - row];
                // A tolerance of 2 allows for rounding, as half of 255 is no whole number.
                EXPECT_NEAR(pixel[0], expected.red * 255, 2);
                EXPECT_NEAR(pixel[1], expected.green * 255, 2);
                EXPECT_NEAR(pixel[2], expected.blue * 255, 2);
            } else {
                // The sum for pure white is 765, and more than 720 is asked for. Any of the note
                // colours stays far below that.
                EXPECT_GT(pixel[0] + pixel[1] + pixel[2], 3 * 240) << "no swatch under a bookmark's date";
            }
        }
        table.setContentOffset({ 0, 0 });
        driver.runPending();
        driver.snapshot(test::artifactsDir() + "/marks-" + std::string(segment == 1 ? "bookmarks-" : "notes-")
            + layout.name + ".png");
    }
    // The popover is hidden through the reader, while the phone's modal list is closed with its
    // own button.
    if (isPad())
        reader.hideContentsPopover();
    else
        ASSERT_TRUE(driver.pressButton("Cancel"));
    driver.advance(1);
    EXPECT_FALSE(reader.chaptersPopover());
    EXPECT_EQ(reader.modalViewController(), nullptr);
}

const Layout kLayouts[] = {
    { "phone-portrait", ui::DeviceProfile::phone(1) },
    { "phone-portrait@2x", ui::DeviceProfile::phone(2) },
    { "phone-landscape", ui::DeviceProfile::phone(1, ui::InterfaceOrientation::LandscapeLeft) },
    { "phone-landscape@2x", ui::DeviceProfile::phone(2, ui::InterfaceOrientation::LandscapeLeft) },
    { "tablet", ui::DeviceProfile::pad(1) },
    { "tablet@2x", ui::DeviceProfile::pad(2) },
};

// GoogleTest takes only letters, digits and underscores in a parameter's name, and the names must
// differ. Dropping the rest turns "phone-portrait@2x" into "phoneportrait2x", still distinct from
// "phoneportrait".
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReaderMarksLayoutTest, ::testing::ValuesIn(kLayouts), [](const ::testing::TestParamInfo<Layout>& info) {
        std::string name;
        // The cast to unsigned char is needed because isalnum is undefined for negative values
        // other than EOF.
        for (const char* c = info.param.name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// Deletes the row through the table's edit mode: the delete control, then the confirming button.
void deleteRow(ui::TestDriver& driver, EMChapterTableViewController& list, int row)
{
    ui::TableView& table = list.tableView();
    ui::TableViewCell* cell = rowCell(driver, table, row);
    // The delete control exists only in edit mode, so Edit has to be pressed before this is
    // called.
    ASSERT_TRUE(cell && cell->editingControl());
    tapView(driver, *cell->editingControl(), cell->editingControl()->bounds());
    // The first tap only brings up the confirming button; the row is removed by the second.
    ASSERT_TRUE(cell->deleteConfirmationButton());
    tapView(driver, *cell->deleteConfirmationButton(), cell->deleteConfirmationButton()->bounds());
}

TEST_F(ReaderMarksTest, OnceNumberedTheListReloadsAMarkMovesTheReaderToItsPlaceAndTheFileKeepsWhatIsLeft)
{
    const std::string path = test::corpusBook("war-and-peace-1.epub");
    if (path.empty()) GTEST_SKIP() << "war-and-peace-1.epub of the real-book corpus is absent";
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(path);
    for (const epubMarkRef& mark : book.cache->notes()->allMarks()) book.cache->notes()->removeMark(mark);
    // The book stays unnumbered until the list is open: the list must see it numbered afterwards.
    test::LoaderGate gate;
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    const std::vector<std::shared_ptr<epubContentsElement>>& contents = reader.contents();
    // Entries 5, 3 and, later, 1 are used.
    ASSERT_GE(contents.size(), 6u);

    // A bookmark two pages into a chapter, and a red note there; a green note in a later chapter.
    reader.setChapter(contents[5]->readOrder());
    ASSERT_TRUE(test::settle(driver, reader));
    // Green, 40 characters into the page. Being in the later chapter, it will be the second row of
    // the notes although it is made first.
    addNote(driver, reader, 0, 40);
    reader.setChapter(contents[3]->readOrder());
    ASSERT_TRUE(test::settle(driver, reader));
    reader.pager()->nextPage();
    reader.pager()->nextPage();
    // The pager was turned twice without the view, so the view is redrawn before the button on its
    // sheet is used.
    reader.bookView()->repaint();
    EMEAGLPageView& sheet = *reader.bookView()->middlePage();
    sheet.bookmarkButton()->perform(sheet);
    addNote(driver, reader, 1, 10);
    // The place is that of the page's first character. It is read after the note was added, which
    // did not turn the page, so it is still the page the bookmark was set on.
    const test::Place bookmarked { contents[3]->readOrder(),
        reader.pager()->getCurrentPage()->rangeInChapter().location };
    // An offset of 0 would be the chapter's first page, and the later check that a tap leads to
    // the exact place would prove nothing.
    ASSERT_GT(bookmarked.offset, 0);

    EMChapterTableViewController* list = openList(driver, reader);
    ASSERT_TRUE(list);
    chooseSegment(driver, *list, 1);
    ASSERT_EQ(list->markRows().size(), 1u);
    auto* row = dynamic_cast<EMBookmarksCell*>(rowCell(driver, list->tableView(), 0));
    ASSERT_TRUE(row);
    // The part that follows needs a book still being numbered. If it is numbered already, the
    // other branch reports a failure, so that the test cannot pass without having seen the reload.
    if (!reader.pager()->loadingComplete()) {
        EXPECT_TRUE(list->observesParser());
        EXPECT_TRUE(row->activityIndicator()) << "the book is not numbered yet";
        EXPECT_EQ(row->pageLabel(), "");
        driver.snapshot(test::artifactsDir() + "/marks-spinner-phone.png");
        // From here the loader may go on, and the numbering finishes while the list is open.
        gate.open();
        ASSERT_TRUE(driver.runUntil([&] { return reader.pager()->loadingComplete(); }, 600));
        // A finished pager does not mean that the list has reloaded yet, so the label itself is
        // waited for. The cell is fetched anew on each try, because a reload may put another cell
        // in the row.
        ASSERT_TRUE(driver.runUntil(
            [&] {
                auto* cell = dynamic_cast<EMBookmarksCell*>(list->tableView().cellForRowAtIndexPath({ 0, 0 }));
                return cell && !cell->pageLabel().empty();
            },
            30))
            << "the list reloads on \"parserLoaded\"";
        // The pointer from before the reload may belong to a cell no longer in the row.
        row = dynamic_cast<EMBookmarksCell*>(list->tableView().cellForRowAtIndexPath({ 0, 0 }));
    } else {
        ADD_FAILURE() << "the pager finished loading before the list opened: the reload went unseen";
    }
    ASSERT_TRUE(row);
    // The page the bookmark was made on, whose first character it holds: the number shown on that page.
    const DIZIdaPageRef page
        = reader.pager()->chapterForEntry(*contents[3])->pageHoldingLocation(long(bookmarked.offset));
    ASSERT_TRUE(page);
    // Asserts that the page has a number now, or the label below would be compared with a
    // meaningless one.
    EXPECT_GT(page->pageNumberInBook(), 0);
    EXPECT_EQ(row->pageLabel(), "Page " + std::to_string(page->pageNumberInBook()));
    EXPECT_EQ(row->activityIndicator(), nullptr);
    driver.runPending();
    driver.snapshot(test::artifactsDir() + "/marks-numbered-phone.png");

    // A tap on the bookmark: the reader shows the bookmarked page, not the chapter's first.
    reader.setChapter(contents[1]->readOrder());
    // The reader is taken to another chapter first, so that arriving at the bookmark takes a real
    // move.
    ASSERT_TRUE(test::settle(driver, reader));
    tapView(driver, list->tableView(), list->tableView().rectForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(test::settle(driver, reader));
    EXPECT_EQ(reader.modalViewController(), nullptr);
    // Asks for the character and not only the chapter, which the chapter's first page would
    // satisfy too.
    EXPECT_TRUE(test::showsCharacter(reader, bookmarked));
    EXPECT_EQ(reader.pager()->currentPageInBook(), page->pageNumberInBook()) << "the list names the page it opens";

    // The red note edited: the editor opens framed on red, the text changes and the date stays.
    std::shared_ptr<epubLocalNote> red;
    // The bookmark fails the cast. An orange note would have a full red component as well, but
    // only a green and a red note exist here, so this test of one component is enough.
    for (const epubMarkRef& mark : book.cache->notes()->allMarks())
        if (auto note = std::dynamic_pointer_cast<epubLocalNote>(mark); note && note->selectionColor().red == 1)
            red = note;
    ASSERT_TRUE(red);
    // A copy of the date, kept to compare with the saved file after the edit.
    const fnd::Date created = red->date();
    reader.customizeNote(red, red->textRange(), { 100, 400, 200, 20 }, { 100, 430, 200, 20 });
    driver.advance(1);
    epubAddNoteController* editor = editorOf(reader);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->selectedColorIndex(), epubAddNoteController::Red);
    // The colour frame reaches 10 beyond the swatch on each side, so its width and height are the
    // swatch's plus 20.
    const gfx::Rect redFrame = editor->outlets().red->frame();
    EXPECT_EQ(editor->outlets().selection->frame(),
        gfx::Rect(redFrame.x() - 10, redFrame.y() - 10, redFrame.width() + 20, redFrame.height() + 20));
    tapView(driver, *editor->outlets().textView, editor->outlets().textView->bounds());
    // The words go in after the existing text, as the saved description is expected to show.
    ASSERT_TRUE(driver.typeText(" Seen again."));
    ASSERT_TRUE(driver.pressButton("Done"));
    driver.advance(1);
    EXPECT_EQ(driver.window().keyboardFrame(), gfx::Rect()) << "the keyboard goes with the editor";

    // The green note deleted from the list; the red one keeps the Edit button.
    list = openList(driver, reader);
    // The earlier list was closed by the tap on the bookmark, so its pointer may not be used any
    // more and a new one is fetched.
    ASSERT_TRUE(list);
    chooseSegment(driver, *list, 2);
    ASSERT_EQ(list->markRows().size(), 2u);
    ASSERT_TRUE(driver.pressButton("Edit"));
    // Notes stand in book order: the red one of entry 3 is row 0 and the green one of entry 5 is
    // row 1.
    deleteRow(driver, *list, 1);
    driver.advance(1);
    EXPECT_EQ(list->markRows().size(), 1u);
    EXPECT_EQ(list->tableView().numberOfRowsInSection(0), 1);
    // The Edit button stays as long as the segment has a mark left; it goes with the last one.
    EXPECT_TRUE(list->navigationItem().rightBarButtonItem());
    ASSERT_TRUE(driver.pressButton("Cancel"));
    driver.advance(1);

    // Library: the file keeps the bookmark and the edited note, with its old date.
    const std::string marksPath = book.cache->notes()->marksPath();
    EMEAGLPageView& shownSheet = *reader.bookView()->middlePage();
    // The file is read only after the reader has been left through the library button.
    shownSheet.libraryButton()->perform(shownSheet);
    driver.advance(1);
    // The file is read by Python's plistlib and not by the program's own reader, so a mistake
    // shared by its writer and reader would still show. Each mark becomes one line; a "-" stands
    // for a key that is absent, and "lenght" is the key as the file spells it.
    const std::string saved = test::plistPython(
        "marks = plistlib.load(open(path, 'rb'))\n"
        "for m in marks:\n"
        "    print(m['type'], m['chapter'], m['location'], m.get('lenght', '-'), m.get('description', '-'),\n"
        "          isinstance(m.get('color'), bytes), int(m['date']))\n",
        marksPath);
    // Cut to whole seconds, as int() does in the script.
    const long createdSeconds = long(created.secondsSinceReferenceDate);
    // The object `red` still holds the words from before the edit, so the typed text is appended
    // here. The 20 is the length addNote gives each note, and True says the colour was stored as
    // bytes.
    const std::string expectedNote = "2 " + std::to_string(red->chapterNumber()) + " " + std::to_string(red->location())
        + " 20 " + red->markDescription().value_or("") + " Seen again. True ";
    EXPECT_NE(saved.find(expectedNote), std::string::npos) << saved;
    EXPECT_NE(saved.find(std::to_string(createdSeconds)), std::string::npos) << "the old date: " << saved;
    // A bookmark has neither length, description nor colour. One in chapter 4 at character 900
    // would print as "1 4 900 - - False".
    EXPECT_NE(
        saved.find("1 " + std::to_string(bookmarked.chapter) + " " + std::to_string(bookmarked.offset) + " - - False"),
        std::string::npos)
        << saved;
    // One line for the bookmark and one for the red note; a third would be the deleted green note
    // or the old version of the red one.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2) << "no deleted mark: " << saved;
}

TEST_F(ReaderMarksTest, ABookmarkOnALongChaptersOpeningPagesShowsAtOnce)
{
    const std::string path = test::corpusBook("war-and-peace-1.epub");
    if (path.empty()) GTEST_SKIP() << "war-and-peace-1.epub of the real-book corpus is absent";
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(path);
    for (const epubMarkRef& mark : book.cache->notes()->allMarks()) book.cache->notes()->removeMark(mark);
    // The loader is held, so a long chapter is shown from its opening pages until the reader leaves them.
    test::LoaderGate gate;
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));

    const std::vector<std::shared_ptr<epubContentsElement>>& contents = reader.contents();
    std::shared_ptr<epubContentsElement> opened;
    // Looks for a chapter that the pager shows without holding it whole: chapterForEntry finds
    // nothing for it although there is a current chapter. Which one that is depends on the lengths
    // of the book's chapters, so it is searched for.
    for (const auto& entry : contents) {
        // A chapter already laid out whole cannot show the case, so it is passed over without
        // being opened.
        if (reader.pager()->chapterForEntry(*entry)) continue;
        reader.setChapter(entry->readOrder());
        ASSERT_TRUE(test::settle(driver, reader));
        if (!reader.pager()->chapterForEntry(*entry) && reader.pager()->currentChapter()) {
            opened = entry;
            break;
        }
    }
    // Without such a chapter the rest would check only the ordinary way of showing a bookmark.
    ASSERT_TRUE(opened) << "no chapter of the book was shown from its opening pages";

    EMEAGLPageView& sheet = *reader.bookView()->middlePage();
    sheet.bookmarkButton()->perform(sheet);
    driver.advance(1);
    ASSERT_EQ(book.cache->notes()->allMarks().size(), 1u);
    const DIZIdaPageRef shown = reader.pager()->getCurrentPage();
    ASSERT_TRUE(shown);
    // The page object itself must have the bookmark, without the chapter being laid out again.
    EXPECT_EQ(shown->bookmarks().size(), 1u) << "the page on screen shows the bookmark just added";

    // The whole chapter, once shown, has it on the same page.
    reader.pager()->nextPage();
    // Turning on and back leaves the opening pages, so the page fetched next comes from the whole
    // chapter.
    reader.pager()->previousPage();
    const DIZIdaPageRef whole = reader.pager()->getCurrentPage();
    ASSERT_TRUE(whole);
    // The page must begin at the same character in both layouts, or the bookmark could fall on
    // another page.
    EXPECT_EQ(whole->rangeInChapter().location, shown->rangeInChapter().location);
    EXPECT_EQ(whole->bookmarks().size(), 1u);
    // Opened only at the end: a loader set free earlier could have laid the chapter out whole, and
    // its opening pages would not have been seen.
    gate.open();
}

TEST_F(ReaderMarksTest, ThePhoneEditorOpensOnGreenNamingTheChapterTypesAboveTheKeyboardAndCancelStoresNothing)
{
    const std::string path = test::corpusBook("war-and-peace-1.epub");
    if (path.empty()) GTEST_SKIP() << "war-and-peace-1.epub of the real-book corpus is absent";
    for (const double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        const std::string suffix = scale == 2 ? "@2x" : "";
        ui::TestDriver driver(ui::DeviceProfile::phone(scale));
        SCOPED_TRACE("phone");
        test::OpenBook book = test::openBook(path);
        for (const epubMarkRef& mark : book.cache->notes()->allMarks()) book.cache->notes()->removeMark(mark);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        const std::shared_ptr<epubContentsElement> entry = reader.contents()[3];
        reader.setChapter(entry->readOrder());
        ASSERT_TRUE(test::settle(driver, reader));

        // The range starts at character 10 of the chapter and is 20 long. The null note makes it a
        // new one, which opens on green.
        reader.customizeNote(nullptr, { 10, 20 }, { 100, 400, 200, 20 }, { 100, 430, 200, 20 });
        driver.advance(1);
        epubAddNoteController* editor = editorOf(reader);
        ASSERT_TRUE(editor);
        // A reference into the editor, usable until Cancel closes it below.
        const epubAddNoteViewNib& outlets = editor->outlets();
        EXPECT_EQ(editor->selectedColorIndex(), epubAddNoteController::Green);
        // The name of the chapter is put in curly quotes; an entry without a title would give
        // empty ones.
        EXPECT_EQ(outlets.textView->text(), "Note in “" + entry->title().value_or("") + "”");
        // The text has the keyboard from the start: typing goes in at once.
        ASSERT_TRUE(outlets.textView->isFirstResponder());
        // While typing, the container of the colours shrinks to nothing, which leaves its room to
        // the text.
        EXPECT_EQ(outlets.topContainer->frame(), gfx::Rect(0, 0, 0, 0));
        // Escape puts the keyboard away and gives the colours back; a tap on the text takes the keyboard again.
        ASSERT_TRUE(driver.pressEscape());
        driver.advance(1);
        EXPECT_FALSE(outlets.textView->isFirstResponder());
        EXPECT_EQ(outlets.topContainer->frame(), gfx::Rect(0, 0, 320, 110));
        const gfx::Rect green = outlets.green->frame();
        // The swatch is 44 wide and the frame adds 10 on each side, which makes 64.
        EXPECT_EQ(outlets.selection->frame(), gfx::Rect(green.x() - 10, green.y() - 10, 64, 64));
        EXPECT_EQ(green, gfx::Rect(58, 50, 44, 44)) << "the swatches stand where they stood";
        driver.snapshot(test::artifactsDir() + "/note-editor-phone" + suffix + ".png");

        tapView(driver, *outlets.textView, outlets.textView->bounds());
        driver.advance(1);
        ASSERT_TRUE(outlets.textView->isFirstResponder());
        // The keyboard stands at the foot of the 480 high window, so its top is at 264.
        EXPECT_EQ(driver.window().keyboardFrame(), gfx::Rect(0, 480 - 216, 320, 216));
        EXPECT_EQ(outlets.topContainer->frame(), gfx::Rect(0, 0, 0, 0));
        EXPECT_EQ(outlets.bottomContainer->frame(), gfx::Rect(0, 0, 320, 200));
        ASSERT_TRUE(driver.typeText(" typed"));
        driver.snapshot(test::artifactsDir() + "/note-editor-phone-typing" + suffix + ".png");

        ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::LandscapeLeft));
        driver.advance(1);
        EXPECT_TRUE(outlets.textView->isFirstResponder());
        // After the rotation the container takes the new width and a lower height, since the
        // keyboard now begins at 158 in a window 320 high.
        EXPECT_EQ(outlets.bottomContainer->frame(), gfx::Rect(0, 0, 480, 105));
        EXPECT_EQ(driver.window().keyboardFrame(), gfx::Rect(0, 320 - 162, 480, 162));
        driver.snapshot(test::artifactsDir() + "/note-editor-phone-typing-landscape" + suffix + ".png");

        ASSERT_TRUE(driver.pressButton("Cancel"));
        driver.advance(1);
        EXPECT_FALSE(reader.noteEditor());
        EXPECT_TRUE(book.cache->notes()->allMarks().empty()) << "Cancel stores nothing";
        // An empty rectangle means no keyboard: cancelling while the text is being edited must put
        // it away too.
        EXPECT_EQ(driver.window().keyboardFrame(), gfx::Rect());
        // Turned back so that the note and the list below are handled in portrait again.
        ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::Portrait));
        driver.advance(1);

        // One note through Done, then deleted: the Edit button goes with the last note.
        addNote(driver, reader, 2, 5);
        ASSERT_EQ(book.cache->notes()->allMarks().size(), 1u);
        EMChapterTableViewController* list = openList(driver, reader);
        ASSERT_TRUE(list);
        chooseSegment(driver, *list, 2);
        ASSERT_TRUE(driver.pressButton("Edit"));
        driver.snapshot(test::artifactsDir() + "/marks-edit-phone" + suffix + ".png");
        // The table's deletion as its confirming button hands it on.
        list->tableViewCommitEditingStyle(list->tableView(), ui::TableViewCellEditingStyle::Delete, { 0, 0 });
        driver.advance(1);
        EXPECT_TRUE(list->markRows().empty());
        // With no row left there is nothing to edit, so the button goes although the table is
        // still in edit mode.
        EXPECT_EQ(list->navigationItem().rightBarButtonItem(), nullptr);
        EXPECT_TRUE(book.cache->notes()->allMarks().empty());
        ASSERT_TRUE(driver.pressButton("Cancel"));
        driver.advance(1);
    }
}

// The placement is a static function of two rectangles and a height, so it is tested without a
// driver, a book or a reader.
TEST(NotePopoverPlacement, FollowsTheSelectionsRectangles)
{
    struct Case {
        const char* what;
        gfx::Rect top;
        gfx::Rect bottom;
        bool anchorIsTop;
        uint32_t arrows;
    };
    // Left and right are allowed in addition to the preferred side, so the popover may still stand
    // beside the selection.
    constexpr uint32_t sideways = ui::PopoverArrowDirectionLeft | ui::PopoverArrowDirectionRight;
    // The editor is 300 high. A top at 500 leaves room above, and exactly 300 does not count as
    // enough. Below, a selection ending at 150 leaves 854 of 1004, while one ending at 710 leaves
    // 294. That last one may point anywhere and is anchored to its top rectangle.
    const Case cases[] = {
        { "low selection: above", { 100, 500, 300, 20 }, { 100, 560, 300, 20 }, true,
            ui::PopoverArrowDirectionDown | sideways },
        { "top at 300 exactly: not above", { 100, 300, 300, 20 }, { 100, 320, 300, 20 }, false,
            ui::PopoverArrowDirectionUp | sideways },
        { "high selection with room below: below", { 100, 100, 300, 20 }, { 100, 130, 300, 20 }, false,
            ui::PopoverArrowDirectionUp | sideways },
        { "high and tall: anywhere", { 100, 100, 300, 20 }, { 100, 690, 300, 20 }, true, ui::PopoverArrowDirectionAny },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto placement = EMBookViewController::notePopoverPlacement(c.top, c.bottom, 1004);
        // Above and anywhere anchor to the selection's first rectangle, below to its last, so the
        // popover does not cover the text between them.
        EXPECT_EQ(placement.anchor, c.anchorIsTop ? c.top : c.bottom);
        EXPECT_EQ(placement.arrows, c.arrows);
    }
}

TEST_F(ReaderMarksTest, TheTabletEditorShowsInAPopoverAboveBelowOrAnywhereByTheSelection)
{
    const std::string path = test::corpusBook("war-and-peace-1.epub");
    if (path.empty()) GTEST_SKIP() << "war-and-peace-1.epub of the real-book corpus is absent";
    for (const double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        const std::string suffix = scale == 2 ? "@2x" : "";
        ui::TestDriver driver(ui::DeviceProfile::pad(scale));
        test::OpenBook book = test::openBook(path);
        for (const epubMarkRef& mark : book.cache->notes()->allMarks()) book.cache->notes()->removeMark(mark);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        reader.setChapter(reader.contents()[3]->readOrder());
        ASSERT_TRUE(test::settle(driver, reader));
        addNote(driver, reader, 1, 5);
        // Shows that the note was stored before it is edited, and lets front() be used on the
        // list.
        ASSERT_EQ(book.cache->notes()->allMarks().size(), 1u);
        auto red = std::dynamic_pointer_cast<epubLocalNote>(book.cache->notes()->allMarks().front());
        ASSERT_TRUE(red);

        // An arrow of 0 means that the direction is left open and not checked, since "anywhere"
        // lets the popover controller choose.
        struct Case {
            const char* name;
            gfx::Rect top;
            gfx::Rect bottom;
            uint32_t arrow;
        };
        const Case cases[] = {
            { "above", { 200, 600, 300, 20 }, { 200, 640, 300, 20 }, ui::PopoverArrowDirectionDown },
            { "below", { 200, 100, 300, 20 }, { 200, 140, 300, 20 }, ui::PopoverArrowDirectionUp },
            { "anywhere", { 200, 100, 300, 20 }, { 200, 900, 300, 20 }, 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The same note is opened again in each turn, which works only because a touch outside
            // stores nothing.
            reader.customizeNote(red, red->textRange(), c.top, c.bottom);
            driver.advance(1);
            ASSERT_TRUE(reader.noteCustomizer());
            ui::PopoverController& popover = *reader.noteCustomizer();
            EXPECT_EQ(popover.popoverContentSize(), gfx::Size(300, 300));
            if (c.arrow) {
                EXPECT_EQ(popover.popoverArrowDirection(), c.arrow);
            }
            epubAddNoteController* editor = editorOf(reader);
            ASSERT_TRUE(editor);
            EXPECT_EQ(editor->selectedColorIndex(), epubAddNoteController::Red) << "a red note opens on red";
            EXPECT_TRUE(editor->outlets().textView->isFirstResponder()) << "the text takes typing at once";
            driver.snapshot(test::artifactsDir() + "/note-editor-tablet-" + c.name + suffix + ".png");
            // A touch outside: the popover goes and nothing is stored.
            driver.tap({ 740, 990 });
            driver.advance(1);
            EXPECT_FALSE(reader.noteCustomizer());
            // The reader must also let go of the note being edited, or the next editor could be
            // taken for an edit of this one.
            EXPECT_FALSE(reader.note());
            ASSERT_EQ(book.cache->notes()->allMarks().size(), 1u);
            // Compared by pointer: the very same object is in the list, not an equal copy stored
            // in its place.
            EXPECT_EQ(book.cache->notes()->allMarks().front(), red);
        }
    }
}

// A book whose second and third entries share a file and the third's anchor is missing from it: neither can be
// laid out. Zipped into `folder`; answers the path.
std::string writeBookWithAMissingAnchor(const std::string& folder)
{
    // The first entry has a file of its own and can be laid out, which gives the test a chapter to
    // make a note in. Entries two and three both point into shared.xhtml, and only "two" exists
    // there as an id.
    const test::BookFiles files {
        { "mimetype", "application/epub+zip" },
        { "META-INF/container.xml",
            test::containerWith(
                "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n") },
        { "OEBPS/content.opf",
            test::opfWith("<dc:title>Gaps</dc:title>\n<dc:language>en</dc:language>\n",
                "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                "<item id=\"c1\" href=\"one.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                "<item id=\"c2\" href=\"shared.xhtml\" media-type=\"application/xhtml+xml\"/>\n") },
        { "OEBPS/toc.ncx",
            test::ncxWith("<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>One</text></navLabel>"
                          "<content src=\"one.xhtml\"/></navPoint>\n"
                          "<navPoint id=\"n2\" playOrder=\"2\"><navLabel><text>Two</text></navLabel>"
                          "<content src=\"shared.xhtml#two\"/></navPoint>\n"
                          "<navPoint id=\"n3\" playOrder=\"3\"><navLabel><text>Three</text></navLabel>"
                          "<content src=\"shared.xhtml#gone\"/></navPoint>\n") },
        { "OEBPS/one.xhtml", test::xhtmlWith("<h2>One</h2>\n<p>The first chapter has words enough for a note.</p>\n") },
        { "OEBPS/shared.xhtml", test::xhtmlWith("<h2 id=\"two\">Two</h2>\n<p>The second chapter.</p>\n") },
    };
    // The folder must exist already, and it has to last as long as the book is in use.
    const std::string path = folder + "/gaps.epub";
    test::zipBook(path, files);
    return path;
}

TEST_F(ReaderMarksTest, AnEditThatCannotBeStoredLeavesTheEditedNoteInPlace)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    // Declared before the book, so it is destroyed after it and the file stays in place while the
    // book is open.
    test::TempDir folder;
    test::OpenBook book = test::openBook(writeBookWithAMissingAnchor(folder.path()));
    ASSERT_EQ(book.cache->contents().size(), 3u);
    // A pager of the test's own lays out the first chapter, because a note is made from a chapter
    // object and the reader opened later will have none to give.
    epubPagerRef first = test::makePager(book, test::currentGeometry());
    const DIZIdaChapterRef chapter = first->currentChapter();
    ASSERT_TRUE(chapter);
    // Red and with known words, so that both a new colour and new words would show up as a change
    // at the end.
    const auto note = epubLocalNote::initWithChapter(
        *chapter, { 4, 10 }, fnd::Date::now(), std::string("the old words"), gfx::Color::fromBytes(255, 0, 0));
    book.cache->notes()->addMark(note);
    // This pager is finished before the reader makes its own for the same book.
    test::finishPager(first);

    // Opened where nothing can be laid out, the screen shows no page: an edit has no chapter to be stored in.
    book.book->setChapterNumber(book.cache->contents()[1]->readOrder());
    book.book->setSymbolOffset(0);
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    // The condition the whole test rests on: with a page on screen the edit would have a chapter
    // and be stored.
    ASSERT_FALSE(reader.pager()->getCurrentPage());

    // The editor opens even without a page, since the note brings its own range.
    reader.customizeNote(note, note->textRange(), { 100, 200, 200, 20 }, { 100, 230, 200, 20 });
    driver.advance(1);
    ASSERT_TRUE(reader.noteEditor());
    ASSERT_EQ(book.cache->notes()->allMarks().size(), 1u);
    // The completion is called directly, with words and a colour that both differ from the note's.
    reader.completeNoteCustomizationUseText("the new words", gfx::Color::fromBytes(0, 255, 0));
    driver.advance(1);
    EXPECT_FALSE(reader.noteEditor());
    // The list is compared as pointers, so the note must be neither removed, replaced nor joined
    // by a second one.
    EXPECT_EQ(book.cache->notes()->allMarks(), epubNotesManager::Marks { note }) << "the old note is kept";
    // The note object itself must be untouched too: still being listed would not help if its words
    // had been changed in place.
    EXPECT_EQ(note->markDescription(), "the old words");
}

} // namespace
} // namespace lumentra
