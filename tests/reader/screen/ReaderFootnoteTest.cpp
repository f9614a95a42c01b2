// Footnote links on the reading screen: a note's text over the book on the phone, a link without a note that
// moves the reader and the button that brings the reader back, in English and Russian.
#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "engine/book/EMBook.h"
#include "foundation/Bundle.h"
#include "reader/brightness/ShadingWindow.h"
#include "reader/footnotes/epubFullscreeenFootnote.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "text/Font.h"
#include "ui/Animation.h"
#include "ui/GestureRecognizer.h"
#include "ui/TextView.h"

namespace lumentra {
namespace {

class ReaderFootnoteTest : public test::ReaderTest {
protected:
    void SetUp() override
    {
        test::ReaderTest::SetUp();
        ShadingWindow::sharedInstance().setBrightness(1);
    }
    void TearDown() override
    {
        fnd::Bundle::main().setLanguage("");
        test::ReaderTest::TearDown();
    }
};

epubFullscreeenFootnote* shownFootnote(EMEAGLBookView& view)
{
    for (const auto& subview : view.subviews())
        if (auto* note = dynamic_cast<epubFullscreeenFootnote*>(subview.get())) return note;
    return nullptr;
}

TEST_F(ReaderFootnoteTest, ANoteLinkShowsItsTextOverTheBookUntilATouchOutside)
{
    const std::string path = test::corpusBook("wasteland.epub");
    if (path.empty()) GTEST_SKIP() << "wasteland.epub of the real-book corpus is absent";
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(path);
    test::Reading reading = test::pushReader(driver, book);
    ASSERT_TRUE(test::settle(driver, *reading.reader));
    EMEAGLBookView& view = *reading.reader->bookView();
    const test::Place place = test::shownPlace(*reading.reader);

    reading.reader->footnoteTappedInPage(*view.middlePage(), { 100, 100, 10, 10 }, "#note-1");
    epubFullscreeenFootnote* note = shownFootnote(view);
    ASSERT_TRUE(note) << "a link to a note of the same file shows the note";
    EXPECT_FALSE(note->textView()->text().empty());
    EXPECT_EQ(note->textView()->frame(), gfx::Rect(64, 92, 192, 276));
    for (const auto& recognizer : view.gestureRecognizers()) EXPECT_FALSE(recognizer->isEnabled());
    driver.runPending();
    driver.snapshot(test::artifactsDir() + "/footnote-phone.png");

    // A long note scrolls in its box and stays.
    reading.reader->footnoteTappedInPage(*view.middlePage(), { 100, 100, 10, 10 }, "#note-1");
    note = nullptr;
    for (const auto& subview : view.subviews())
        if (auto* shown = dynamic_cast<epubFullscreeenFootnote*>(subview.get())) note = shown;
    ASSERT_TRUE(note);
    note->textView()->setText(note->textView()->text() + std::string(40, '\n') + "end");
    driver.runPending();
    ASSERT_GT(note->textView()->contentSize().height, 276);
    driver.drag({ 160, 300 }, { 160, 150 });
    EXPECT_GT(note->textView()->contentOffset().y, 0);
    EXPECT_TRUE(note->isShown());
    std::weak_ptr<ui::View> weak = note->shared_from_this();
    note = nullptr;

    driver.tap({ 20, 400 });
    EXPECT_TRUE(weak.expired()) << "the view lets itself go once closed";
    driver.tap({ 20, 400 });
    EXPECT_EQ(shownFootnote(view), nullptr);
    for (const auto& recognizer : view.gestureRecognizers()) EXPECT_TRUE(recognizer->isEnabled());
    EXPECT_EQ(test::shownPlace(*reading.reader).offset, place.offset) << "the closing touches turn no page";
}

TEST_F(ReaderFootnoteTest, ALinkWithoutANoteMovesTheReaderAndTheBackButtonReturns)
{
    const std::string path = test::corpusBook("internallinks.epub");
    if (path.empty()) GTEST_SKIP() << "internallinks.epub of the real-book corpus is absent";
    struct Row {
        const char* language;
        const char* snapshot;
    };
    for (const Row row : { Row { "en", "footnote-back-en.png" }, Row { "ru", "footnote-back-ru.png" } }) {
        SCOPED_TRACE(row.language);
        fnd::Bundle::main().setLanguage(row.language);
        ui::TestDriver driver(ui::DeviceProfile::phone(2));
        test::OpenBook book = test::openBook(path);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        reader.setChapter(3, 0);
        ASSERT_TRUE(test::settle(driver, reader));
        for (int i = 0; i < 2; ++i) reader.pager()->nextPage();
        reader.bookView()->repaint();
        const test::Place from = test::shownPlace(reader);

        reader.footnoteTappedInPage(*reader.bookView()->middlePage(), { 100, 100, 10, 10 }, "xnotes.xhtml#n.0007.1.r");
        EXPECT_EQ(shownFootnote(*reader.bookView()), nullptr);
        EXPECT_TRUE(reader.shouldShowBackButton());
        ASSERT_TRUE(test::settle(driver, reader));
        ASSERT_TRUE(reader.backButtonView());
        EXPECT_FALSE(reader.backButtonView()->isHidden());
        EXPECT_NE(test::shownPlace(reader).chapter, from.chapter);
        EXPECT_EQ(reader.backChapter(), from.chapter);
        EXPECT_EQ(reader.backChapterOffset(), from.offset);
        driver.runPending();
        driver.snapshot(test::artifactsDir() + "/" + row.snapshot);

        const gfx::Rect button = reader.backButtonView()->convertRectToView(reader.backButtonView()->bounds(), nullptr);
        driver.tap({ button.minX() + button.width() / 4, button.midY() });
        ASSERT_TRUE(test::settle(driver, reader));
        EXPECT_TRUE(reader.backButtonView()->isHidden());
        EXPECT_TRUE(test::showsCharacter(reader, from)) << "back at the exact chapter and offset";
        EXPECT_EQ(test::shownPlace(reader).chapter, from.chapter);

        // Followed again, the right half only hides the button.
        reader.footnoteTappedInPage(*reader.bookView()->middlePage(), { 100, 100, 10, 10 }, "xnotes.xhtml#n.0007.1.r");
        ASSERT_TRUE(test::settle(driver, reader));
        const test::Place there = test::shownPlace(reader);
        driver.tap({ button.maxX() - button.width() / 4, button.midY() });
        driver.runPending();
        EXPECT_TRUE(reader.backButtonView()->isHidden());
        EXPECT_EQ(test::shownPlace(reader).chapter, there.chapter);

        reader.showBackButton();
        reader.fontChangedToFont(txt::Font::create("CharterC", 20), "CharterC");
        ASSERT_TRUE(test::settle(driver, reader));
        EXPECT_EQ(reader.backButtonView(), nullptr) << "a font change removes the button";
    }
}

} // namespace
} // namespace lumentra
