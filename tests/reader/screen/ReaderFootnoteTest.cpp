// Footnote links on the reading screen: a note's text over the book on the phone, a link without a note (or with
// a note of nothing but white space) that moves the reader and the button that brings the reader back, in English
// and Russian; the phone's overlays go with the book view under them.
#include <cstdlib>

#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/EpubTestSupport.h"
#include "foundation/Bundle.h"
#include "reader/brightness/ShadingWindow.h"
#include "reader/brightness/epubFullscreenBrightness.h"
#include "reader/footnotes/epubFootnoteController.h"
#include "reader/footnotes/epubFullscreeenFootnote.h"
#include "reader/translation/QVTranslator.h"
#include "renderer/hud/EMEAGLButton.h"
#include "renderer/sheet/EMEAGLPageView.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "text/Font.h"
#include "ui/controllers/NavigationController.h"
#include "ui/core/Animation.h"
#include "ui/gestures/GestureRecognizer.h"
#include "ui/presentation/PopoverController.h"
#include "ui/textinput/TextView.h"

namespace lumentra {
namespace {

// Follows links by calling the reader's footnote handler with a target, then tells the two
// outcomes apart: a note shown over the page, or a move with a back button that remembers chapter
// and offset. Places are compared before and after to prove that a return, a dead link or a
// closing touch leaves the reader where it belongs. Most cases use a small book zipped on the
// spot, two a book of the corpus, and those two are skipped when it is absent. The shade's level,
// the translator's host and the bundle's language are shared by the process, so they are set or
// reset around the tests.
class ReaderFootnoteTest : public test::ReaderTest {
protected:
    void SetUp() override
    {
        test::ReaderTest::SetUp();
        // At level 1 the shade has alpha 0, so the pixels read from a note's box are the page's
        // own colours and not dimmed ones.
        ShadingWindow::sharedInstance().setBrightness(1);
    }
    void TearDown() override
    {
        unsetenv(QVTranslator::kHostEnvironment);
        fnd::Bundle::main().setLanguage("");
        test::ReaderTest::TearDown();
    }
};

// Answers the first note among the direct subviews, or null. When several lie over each other this
// is the earliest added, not the one on top, and the pointer is good only while that view lives.
epubFullscreeenFootnote* shownFootnote(EMEAGLBookView& view)
{
    for (const auto& subview : view.subviews())
        if (auto* note = dynamic_cast<epubFullscreeenFootnote*>(subview.get())) return note;
    return nullptr;
}

// A book of two chapters: "text.xhtml", whose paragraphs link to the notes, and "notes.xhtml", which holds a note
// with words ("full"), one of nothing but white space ("blank") and one with no text at all ("empty"). Zipped
// into `folder`; answers the path.
std::string writeNotesBook(const std::string& folder)
{
    std::string text = "<h2>Text</h2>\n";
    for (int i = 0; i < 12; ++i)
        text += "<p>A paragraph of the text that links to <a href=\"notes.xhtml#full\">a note</a>, to "
                "<a href=\"notes.xhtml#blank\">a blank one</a> and to <a href=\"notes.xhtml#empty\">an empty "
                "one</a>.</p>\n";
    // The empty anchor stands directly before the one with words, in the same paragraph. A lookup
    // that ran on past its own element would therefore find text for "empty" and show a note where
    // there is none.
    const std::string notes = "<h2>Notes</h2>\n<div id=\"blank\">\n    \n</div>\n"
                              "<p><a id=\"empty\"/><a id=\"full\">The note has words to read.</a></p>\n";
    // The mimetype entry comes first, where the EPUB container format wants it. The two manifest
    // items and the two navigation points name the same files, so the book has exactly the two
    // chapters the tests index as 0 and 1.
    const test::BookFiles files {
        { "mimetype", "application/epub+zip" },
        { "META-INF/container.xml",
            test::containerWith(
                "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n") },
        { "OEBPS/content.opf",
            test::opfWith("<dc:title>Notes</dc:title>\n<dc:language>en</dc:language>\n",
                "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                "<item id=\"c1\" href=\"text.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                "<item id=\"c2\" href=\"notes.xhtml\" media-type=\"application/xhtml+xml\"/>\n") },
        { "OEBPS/toc.ncx",
            test::ncxWith("<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>Text</text></navLabel>"
                          "<content src=\"text.xhtml\"/></navPoint>\n"
                          "<navPoint id=\"n2\" playOrder=\"2\"><navLabel><text>Notes</text></navLabel>"
                          "<content src=\"notes.xhtml\"/></navPoint>\n") },
        { "OEBPS/text.xhtml", test::xhtmlWith(text) },
        { "OEBPS/notes.xhtml", test::xhtmlWith(notes) },
    };
    const std::string path = folder + "/notes.epub";
    test::zipBook(path, files);
    return path;
}

// The note shown over the book: the phone's overlay or the tablet's popover.
bool showsANote(const EMBookViewController& reader)
{
    // A note takes a different form on each device, so either one counts. The popover list is not
    // searched for a footnote in particular: any open popover there makes the answer true.
    return shownFootnote(*reader.bookView()) || !reader.otherPopovers().empty();
}

TEST_F(ReaderFootnoteTest, ANoteWithNothingToReadIsFollowedAsALinkAndTheBackButtonReturns)
{
    test::TempDir folder;
    const std::string path = writeNotesBook(folder.path());
    struct Row {
        const char* target;
        bool shown;
    };
    // The target with words has to come last. Its note is left open, so in an earlier place it
    // would still be showing when the next rows expect none.
    const Row rows[] = { { "notes.xhtml#empty", false }, { "notes.xhtml#blank", false }, { "notes.xhtml#full", true } };
    for (const ui::DeviceProfile& profile : { ui::DeviceProfile::phone(1), ui::DeviceProfile::pad(1) }) {
        const std::string device = profile.idiom == ui::UserInterfaceIdiom::Pad ? "tablet" : "phone";
        SCOPED_TRACE(device);
        ui::TestDriver driver(profile);
        test::OpenBook book = test::openBook(path);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        ASSERT_EQ(reader.contents().size(), 2u);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.target);
            const test::Place from = test::shownPlace(reader);
            // Each row has to start in the text chapter. For the second and third rows this rests
            // on the back button having returned the reader at the end of the row before.
            ASSERT_EQ(from.chapter, reader.contents()[0]->readOrder());
            // The target is handed over directly with a made-up rectangle for the link, so the
            // test does not depend on where the layout puts the link on the page.
            reader.footnoteTappedInPage(*reader.bookView()->middlePage(), { 100, 100, 10, 10 }, row.target);
            // Checked before settling: whether to show a note or follow the link is decided within
            // the call itself, while the page of the new chapter may still be on its way.
            EXPECT_EQ(showsANote(reader), row.shown);
            EXPECT_EQ(reader.shouldShowBackButton(), !row.shown);
            ASSERT_TRUE(test::settle(driver, reader));
            // A shown note moves nothing, so there is no place to return from.
            if (row.shown) continue;
            EXPECT_EQ(test::shownPlace(reader).chapter, reader.contents()[1]->readOrder()) << "at the note's place";
            ASSERT_TRUE(reader.backButtonView());
            EXPECT_FALSE(reader.backButtonView()->isHidden());
            driver.runPending();
            // The first 12 characters are "notes.xhtml#", so "notes.xhtml#blank" leaves "blank"
            // for the picture's name.
            driver.snapshot(test::artifact(device + "-" + std::string(row.target).substr(12) + "-followed"));
            reader.backButtonAction();
            ASSERT_TRUE(test::settle(driver, reader));
            EXPECT_TRUE(test::showsCharacter(reader, from)) << "back where the link was";
        }
    }
}

// A link to a place the book lacks leaves the page as it was: no move, the page number stays in the footer and no
// back bar takes its place; a back bar already shown keeps the place it returns to.
TEST_F(ReaderFootnoteTest, ALinkToAPlaceTheBookLacksLeavesThePageAndItsFooterAsTheyWere)
{
    test::TempDir folder;
    const std::string path = writeNotesBook(folder.path());
    // Three ways to miss: a file the book has with an unknown anchor, an anchor that exists but in
    // a file the book lacks, and a bare anchor, which is looked up without a file name.
    const char* const deadLinks[] = { "notes.xhtml#nowhere", "missing.xhtml#full", "#nowhere" };
    for (const ui::DeviceProfile& profile : { ui::DeviceProfile::phone(1), ui::DeviceProfile::pad(2) }) {
        const std::string device = profile.idiom == ui::UserInterfaceIdiom::Pad ? "tablet" : "phone";
        SCOPED_TRACE(device);
        ui::TestDriver driver(profile);
        test::OpenBook book = test::openBook(path);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        const test::Place from = test::shownPlace(reader);
        for (const char* link : deadLinks) {
            SCOPED_TRACE(link);
            reader.footnoteTappedInPage(*reader.bookView()->middlePage(), { 100, 100, 10, 10 }, link);
            ASSERT_TRUE(test::settle(driver, reader));
            EXPECT_EQ(test::shownPlace(reader).chapter, from.chapter);
            EXPECT_EQ(test::shownPlace(reader).offset, from.offset);
            // The back bar may not have been created yet, so null and hidden both count as not
            // shown.
            EXPECT_FALSE(reader.backButtonView() && !reader.backButtonView()->isHidden()) << "the back bar shows";
            EXPECT_FALSE(reader.bookView()->bottomIndicationHidden()) << "the page number is gone";
            EXPECT_FALSE(reader.shouldShowBackButton());
        }
        driver.runPending();
        driver.snapshot(test::artifact(device + "-dead-link"));

        // Followed to a note, the back bar shows; a dead link there leaves it returning to the text.
        reader.footnoteTappedInPage(*reader.bookView()->middlePage(), { 100, 100, 10, 10 }, "notes.xhtml#empty");
        ASSERT_TRUE(test::settle(driver, reader));
        ASSERT_TRUE(reader.backButtonView());
        // The place to return to is noted before the dead link is followed. Were it overwritten by
        // the failed attempt, the button would lead back to the notes instead of the text.
        const int backChapter = reader.backChapter();
        const long backOffset = reader.backChapterOffset();
        reader.footnoteTappedInPage(*reader.bookView()->middlePage(), { 100, 100, 10, 10 }, "notes.xhtml#nowhere");
        ASSERT_TRUE(test::settle(driver, reader));
        EXPECT_FALSE(reader.backButtonView()->isHidden());
        EXPECT_EQ(reader.backChapter(), backChapter);
        EXPECT_EQ(reader.backChapterOffset(), backOffset);
        reader.backButtonAction();
        ASSERT_TRUE(test::settle(driver, reader));
        // The proof by use: the stored numbers being unchanged is not enough, the button must also
        // bring back the character seen before the first link.
        EXPECT_TRUE(test::showsCharacter(reader, from)) << "back where the first link was";
    }
}

TEST_F(ReaderFootnoteTest, ThePhonesOverlaysGoWithTheBookViewUnderThem)
{
    // Nothing listens there: the translation fails at once, and its message shows as a translation does.
    setenv(QVTranslator::kHostEnvironment, "127.0.0.1:1", 1);
    test::TempDir folder;
    const std::string path = writeNotesBook(folder.path());
    enum class Road { Rotation, FontChange, Closing };
    // Three events that do away with the book view: turning the device, laying out in another
    // font, and closing the reader. Each starts from a new driver and reader with all overlays up.
    for (const Road road : { Road::Rotation, Road::FontChange, Road::Closing }) {
        SCOPED_TRACE(int(road));
        ui::TestDriver driver(ui::DeviceProfile::phone(1));
        test::OpenBook book = test::openBook(path);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        // Plain references, so the test holds no share in the view that is meant to die. They must
        // not be used after the switch below.
        EMEAGLBookView& view = *reader.bookView();
        EMEAGLPageView& sheet = *view.middlePage();

        reader.footnoteTappedInPage(sheet, { 100, 100, 10, 10 }, "notes.xhtml#full");
        reader.translateString(u"слово");
        // Translating first asks for the direction in an action sheet; nothing is sent, and so
        // nothing can fail and show, until a button is chosen.
        ASSERT_TRUE(driver.pressActionSheetButton(fnd::localizedString("RU_EN")));
        sheet.brightnessButton()->perform(sheet);
        std::vector<std::weak_ptr<ui::View>> overlays;
        ASSERT_TRUE(driver.runUntil(
            [&] {
                // The condition is run again and again until it holds, so the list starts afresh
                // each time; otherwise the same overlay would be counted twice.
                overlays.clear();
                for (const auto& subview : view.subviews())
                    if (dynamic_cast<epubFullscreeenFootnote*>(subview.get())
                        || dynamic_cast<epubFullscreenBrightness*>(subview.get()))
                        overlays.push_back(subview);
                // Three overlays of two types: the translation uses the same view class as the
                // footnote, and the brightness panel is the third. Waiting is needed because the
                // translation's message arrives later than the other two.
                return overlays.size() == 3;
            },
            60))
            << "the footnote, the translation and the brightness panel show";
        driver.runPending();
        driver.snapshot(test::artifact("overlays"));
        const std::weak_ptr<EMEAGLBookView> surface = reader.bookView();

        switch (road) {
        case Road::Rotation:
            ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::LandscapeLeft));
            ASSERT_TRUE(test::settle(driver, reader));
            break;
        case Road::FontChange:
            reader.fontChangedToFont(txt::Font::create("CharterC", 20), "CharterC");
            ASSERT_TRUE(test::settle(driver, reader));
            break;
        case Road::Closing:
            reading.navigation->popToRootViewControllerAnimated(false);
            // The test's own share has to go as well, or the reader and its book view would
            // outlive the pop. From here on the reference taken from it is dead.
            reading.reader.reset();
            driver.advance(1);
            break;
        }
        // Weak pointers show that the objects are really destroyed. An overlay that had merely
        // left the screen while something still held it would fail here.
        EXPECT_TRUE(surface.expired()) << "the book view is gone";
        for (const std::weak_ptr<ui::View>& overlay : overlays) EXPECT_TRUE(overlay.expired()) << "and its overlays";
    }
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

    // A bare anchor is resolved within the chapter being shown.
    reading.reader->footnoteTappedInPage(*view.middlePage(), { 100, 100, 10, 10 }, "#note-1");
    epubFullscreeenFootnote* note = shownFootnote(view);
    ASSERT_TRUE(note) << "a link to a note of the same file shows the note";
    EXPECT_FALSE(note->textView()->text().empty());
    // The box keeps a fifth of a 320 by 460 view clear on every side: 320 / 5 = 64 and 460 / 5 =
    // 92, which leaves 320 - 128 = 192 by 460 - 184 = 276.
    EXPECT_EQ(note->textView()->frame(), gfx::Rect(64, 92, 192, 276));
    // The book's own recognizers are off while a note is up, so a touch meant for the note cannot
    // turn a page.
    for (const auto& recognizer : view.gestureRecognizers()) EXPECT_FALSE(recognizer->isEnabled());
    driver.runPending();
    driver.snapshot(test::artifactsDir() + "/footnote-phone.png");

    // A long note scrolls in its box and stays.
    reading.reader->footnoteTappedInPage(*view.middlePage(), { 100, 100, 10, 10 }, "#note-1");
    note = nullptr;
    // The first note is still open, so two now lie over each other. Unlike shownFootnote, this
    // loop runs to the end and keeps the last match, the one added most recently.
    for (const auto& subview : view.subviews())
        if (auto* shown = dynamic_cast<epubFullscreeenFootnote*>(subview.get())) note = shown;
    ASSERT_TRUE(note);
    // Forty line breaks make the text taller than the 276 points of the box whatever the note's
    // own length; without the overflow there would be nothing to scroll.
    note->textView()->setText(note->textView()->text() + std::string(40, '\n') + "end");
    driver.runPending();
    ASSERT_GT(note->textView()->contentSize().height, 276);
    // The drag starts at (160, 300), inside the box, which spans x 64 to 256 and y 92 to 368.
    // Begun outside, it would be a touch that closes the note.
    driver.drag({ 160, 300 }, { 160, 150 });
    EXPECT_GT(note->textView()->contentOffset().y, 0);
    EXPECT_TRUE(note->isShown());
    // Closing destroys the note, so the raw pointer is dropped before the tap and a weak one is
    // kept to see it happen.
    std::weak_ptr<ui::View> weak = note->shared_from_this();
    note = nullptr;

    // (20, 400) lies left of the box's edge at 64 and below its bottom at 368, so it counts as
    // outside. One tap closes one note: the upper goes first, and the second tap takes the one
    // beneath.
    driver.tap({ 20, 400 });
    EXPECT_TRUE(weak.expired()) << "the view lets itself go once closed";
    driver.tap({ 20, 400 });
    EXPECT_EQ(shownFootnote(view), nullptr);
    // The recognizers are looked at after both notes have gone, since the book is free to take
    // touches again only then.
    for (const auto& recognizer : view.gestureRecognizers()) EXPECT_TRUE(recognizer->isEnabled());
    EXPECT_EQ(test::shownPlace(*reading.reader).offset, place.offset) << "the closing touches turn no page";
}

// On a dark page a note shows in the page's own colours, not as a white box: the phone's box and the tablet's
// popover take the book's background, and the text its colour.
TEST_F(ReaderFootnoteTest, ANoteOnADarkPageWearsThePagesColours)
{
    test::TempDir folder;
    const std::string path = writeNotesBook(folder.path());
    for (const ui::DeviceProfile& profile : { ui::DeviceProfile::phone(2), ui::DeviceProfile::pad(1) }) {
        const bool pad = profile.idiom == ui::UserInterfaceIdiom::Pad;
        SCOPED_TRACE(pad ? "tablet" : "phone");
        ui::TestDriver driver(profile);
        test::OpenBook book = test::openBook(path);
        // The colours are stored in the book before the reader is pushed, so the pages and the
        // note are built with them from the start.
        book.book->setBgColor({ 0, 0, 0, 1 });
        book.book->setTextColor({ 1, 1, 1, 1 });
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        reader.footnoteTappedInPage(*reader.bookView()->middlePage(), { 100, 100, 10, 10 }, "notes.xhtml#full");
        driver.advance(1);
        ui::TextView* text = nullptr;
        // The two devices keep the note's text in different owners, a popover's content controller
        // and an overlay view. Both lead to a text view, so the colour checks below are shared.
        if (pad) {
            ASSERT_FALSE(reader.otherPopovers().empty());
            auto* note
                = dynamic_cast<epubFootnoteController*>(reader.otherPopovers().back()->contentViewController().get());
            ASSERT_TRUE(note);
            text = note->textContainer();
        } else {
            epubFullscreeenFootnote* note = shownFootnote(*reader.bookView());
            ASSERT_TRUE(note);
            text = note->textView();
        }
        ASSERT_TRUE(text);
        EXPECT_EQ(text->backgroundColor(), gfx::Color(0, 0, 0, 1));
        driver.snapshot(test::artifactsDir() + "/footnote-dark-" + (pad ? "tablet" : "phone") + ".png");
        // The box's inside, just within its frame's corner, is drawn dark.
        const gfx::Rect box = text->convertRectToView(text->bounds(), nullptr);
        // Six points in from the lower left corner, clear of the frame's edge. With a frame of
        // (64, 92, 192, 276) that is (70, 362). A sum under 120 means less than 40 per channel on
        // average, where a white box would give 765.
        const std::array<uint8_t, 4> inside = driver.pixelAt({ box.x() + 6, box.maxY() - 6 });
        EXPECT_LT(int(inside[0]) + inside[1] + inside[2], 120)
            << int(inside[0]) << "," << int(inside[1]) << "," << int(inside[2]);
    }
}

// Runs once in English and once in Russian, so the button's two halves are pictured and tapped
// with both sets of labels.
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
        // Two pages into the chapter, so the offset to return to is not simply the chapter's start
        // and an offset lost on the way would show.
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
        // Chapter and offset are stored together; the chapter alone would bring the reader back to
        // its first page.
        EXPECT_EQ(reader.backChapterOffset(), from.offset);
        driver.runPending();
        driver.snapshot(test::artifactsDir() + "/" + row.snapshot);

        // Measured in window coordinates while the button is visible and used again for the second
        // tap below, after it has been hidden and shown once more.
        const gfx::Rect button = reader.backButtonView()->convertRectToView(reader.backButtonView()->bounds(), nullptr);
        // A quarter of the width from the left edge is the middle of the left half, the part that
        // goes back. On a button 200 points wide the two taps fall at 50 and 150 from its left
        // edge.
        driver.tap({ button.minX() + button.width() / 4, button.midY() });
        ASSERT_TRUE(test::settle(driver, reader));
        EXPECT_TRUE(reader.backButtonView()->isHidden());
        EXPECT_TRUE(test::showsCharacter(reader, from)) << "back at the exact chapter and offset";
        EXPECT_EQ(test::shownPlace(reader).chapter, from.chapter);

        // Followed again, the right half only hides the button.
        reader.footnoteTappedInPage(*reader.bookView()->middlePage(), { 100, 100, 10, 10 }, "xnotes.xhtml#n.0007.1.r");
        ASSERT_TRUE(test::settle(driver, reader));
        // The place after the move is noted so that the right half can be shown to hide the button
        // without going anywhere.
        const test::Place there = test::shownPlace(reader);
        driver.tap({ button.maxX() - button.width() / 4, button.midY() });
        driver.runPending();
        EXPECT_TRUE(reader.backButtonView()->isHidden());
        EXPECT_EQ(test::shownPlace(reader).chapter, there.chapter);

        // Shown again on purpose: the previous tap hid it, and the font change should have a
        // visible button to remove.
        reader.showBackButton();
        reader.fontChangedToFont(txt::Font::create("CharterC", 20), "CharterC");
        ASSERT_TRUE(test::settle(driver, reader));
        // Null and not merely hidden: after a font change the button has to be created anew before
        // it can be shown.
        EXPECT_EQ(reader.backButtonView(), nullptr) << "a font change removes the button";
    }
}

} // namespace
} // namespace lumentra
