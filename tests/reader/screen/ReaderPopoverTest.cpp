// The reading screen's tools on a tablet: the font picker in a popover of 320 × 480, the brightness control in
// one of 300 × 88 and a footnote's text in one sized to it, each from the rectangle that asked for it; a touch
// outside lets the screen forget the popover, and the screen takes its popovers away when it goes.
#include <cstdio>

#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "engine/book/EMBook.h"
#include "engine/pager/epubPager.h"
#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "reader/brightness/ShadingWindow.h"
#include "reader/brightness/epubBrigtnessController.h"
#include "reader/fonts/FontPickerView.h"
#include "reader/footnotes/epubFootnoteController.h"
#include "renderer/hud/EMEAGLButton.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "text/Font.h"
#include "ui/controls/Label.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/PickerView.h"
#include "ui/presentation/PopoverController.h"
#include "ui/controls/Slider.h"
#include "ui/textinput/TextView.h"

namespace lumentra {
namespace {

// The shade is a shared instance, so a brightness dragged down in one test would still darken the
// next. Full brightness is set on both sides of each test, and the shade is taken off the screen
// before the base fixture tears down.
class ReaderPopoverTest : public test::ReaderTest {
protected:
    void SetUp() override
    {
        test::ReaderTest::SetUp();
        ShadingWindow::sharedInstance().setBrightness(1);
    }
    void TearDown() override
    {
        ShadingWindow::sharedInstance().setBrightness(1);
        ShadingWindow::sharedInstance().setShaderVisible(false, false);
        test::ReaderTest::TearDown();
    }
};

// A point of the window outside every popover and clear of the HUD.
constexpr gfx::Point kOutside { 40, 900 };

// Presses the middle page's own font button and gives the presentation a second to finish. The
// result is null both when no popover came up and when its content is not a font picker, so
// callers assert on it. With a popover already showing, the picker of the one the reader holds
// comes back, which lets a caller compare pointers. The picker belongs to the popover and must not
// be used once that is dismissed.
FontPickerView* openPicker(ui::TestDriver& driver, EMBookViewController& reader)
{
    EMEAGLPageView& sheet = *reader.bookView()->middlePage();
    sheet.fontButton()->perform(sheet);
    driver.advance(1);
    if (!reader.fontPopover()) return nullptr;
    return dynamic_cast<FontPickerView*>(reader.fontPopover()->contentViewController().get());
}

TEST_F(ReaderPopoverTest, TheFontPickerShowsInAPopoverAndDoneWithAnotherSchemeLaysTheBookOutAgain)
{
    const std::string path = test::corpusBook("war-and-peace-1.epub");
    if (path.empty()) GTEST_SKIP() << "war-and-peace-1.epub of the real-book corpus is absent";
    // Scale 1 walks through every scheme and every font; scale 2 repeats the flow with one scheme
    // and no font loop.
    for (const double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        const std::string suffix = scale == 2 ? "@2x" : "";
        ui::TestDriver driver(ui::DeviceProfile::pad(scale));
        test::OpenBook book = test::openBook(path);
        // Further down, Done with scheme row 0 is expected to rebuild nothing, so the book has to
        // start in the colours of that row.
        book.book->setTextColor({ 0, 0, 0, 1 });
        book.book->setBgColor({ 1, 1, 1, 1 });
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        // Two pages in, a rebuild that fell back to the start of the book would fail the place
        // checks. The turns go straight to the pager, so the surface is repainted by hand.
        for (int i = 0; i < 2; ++i) reader.pager()->nextPage();
        reader.bookView()->repaint();
        const test::Place place = test::shownPlace(reader);
        // Holding the pager keeps its address from being reused, so the pointer comparisons below
        // really tell the same pager from a new one.
        const std::shared_ptr<epubPager> pager = reader.pager();
        const txt::FontRef font = reader.currentFont();

        FontPickerView* picker = openPicker(driver, reader);
        ASSERT_TRUE(picker);
        // A plain reference that owns nothing: it is good only until Done is pressed, when the
        // screen drops the popover.
        ui::PopoverController& popover = *reader.fontPopover();
        EXPECT_TRUE(popover.isPopoverVisible());
        EXPECT_EQ(popover.popoverContentSize(), gfx::Size(320, 480));
        EXPECT_EQ(popover.contentFrame().size, gfx::Size(320, 480));
        EXPECT_EQ(picker->view().frame().size, gfx::Size(320, 480));
        // The wheels start at 244 and are 217 high, so they end at 461, inside the 480 of the
        // popover.
        EXPECT_EQ(picker->pickerView()->frame(), gfx::Rect(0, 244, 320, 217));
        EXPECT_EQ(picker->popoverController().get(), &popover);
        EXPECT_EQ(reader.modalViewController(), nullptr);
        EXPECT_TRUE(ShadingWindow::sharedInstance().visible()) << "a popover leaves the reader and its shade";
        // Opening it again while it shows does nothing.
        EXPECT_EQ(openPicker(driver, reader), picker);

        ui::PickerView& wheels = *picker->pickerView();
        // A choice is made in two halves here: selectRow places the wheel and didSelectRow hands
        // the row to the picker. Component 2 holds the schemes, and its row is also the index into
        // the reader's possible colours.
        for (int scheme = 0; scheme < 5; ++scheme) {
            // At double scale scheme 2 alone is shown and pictured; the suffix keeps its picture
            // from overwriting the one taken at scale 1.
            if (scale == 2 && scheme != 2) continue;
            wheels.selectRow(scheme, 2, false);
            picker->didSelectRow(wheels, scheme, 2);
            driver.runPending();
            EXPECT_EQ(picker->fontTestLabel()->backgroundColor(), reader.possibleBackgroundColors()[size_t(scheme)]);
            driver.snapshot(test::artifactsDir() + "/font-popover-scheme-" + std::to_string(scheme) + suffix + ".png");
        }
        // Back to the scheme the book started with, so that Done finds no change of colours.
        wheels.selectRow(0, 2, false);
        picker->didSelectRow(wheels, 0, 2);
        // Each font in the sample, in its own face.
        for (int row = 0; scale == 1 && row < int(EMBookViewController::availableFonts().size()); ++row) {
            const std::string& name = EMBookViewController::availableFonts()[size_t(row)];
            wheels.selectRow(row, 0, false);
            picker->didSelectRow(wheels, row, 0);
            driver.runPending();
            EXPECT_EQ(picker->fontTestLabel()->font()->name(), name);
            // The name alone might be carried by a substitute face, so the font is also asked
            // whether it is one.
            EXPECT_FALSE(picker->fontTestLabel()->font()->isFallback()) << name;
            driver.snapshot(test::artifactsDir() + "/font-popover-font-" + name + ".png");
        }
        // The loop left the font wheel on its last row. With the initial font and scheme 0 chosen
        // again, Done has nothing to apply and the pager must survive.
        wheels.selectRow(picker->initialFontIndex(), 0, false);
        picker->didSelectRow(wheels, picker->initialFontIndex(), 0);
        ASSERT_TRUE(driver.pressButton("Done"));
        driver.advance(1);
        EXPECT_EQ(reader.fontPopover(), nullptr) << "Done hides the popover and the screen forgets it";
        EXPECT_EQ(reader.pager(), pager) << "nothing rebuilt";

        // A touch outside: the screen forgets the popover; nothing changes.
        ASSERT_TRUE(openPicker(driver, reader));
        // A weak pointer, because a shared one held here would keep the popover alive and the
        // expiry check could not pass.
        std::weak_ptr<ui::PopoverController> shown = reader.fontPopover();
        driver.tap(kOutside);
        driver.advance(1);
        EXPECT_EQ(reader.fontPopover(), nullptr);
        EXPECT_TRUE(shown.expired()) << "released once dismissed";
        EXPECT_EQ(reader.pager(), pager);
        // The tap lands on the page itself, so an unchanged offset shows that the touch was spent
        // on the dismissal.
        EXPECT_EQ(test::shownPlace(reader).offset, place.offset) << "the dismissing touch turns no page";

        // Scheme 3 alone: stored, the same font, the same character.
        picker = openPicker(driver, reader);
        ASSERT_TRUE(picker);
        // The wheel is dragged here, not set, so the choice of row 3 has to reach the picker
        // without the test calling didSelectRow.
        ASSERT_TRUE(driver.dragPickerWheel(*picker->pickerView(), 2, 3));
        ASSERT_TRUE(driver.pressButton("Done"));
        driver.advance(1);
        // The new scheme starts a switch that ends on a later turn of the loop; the pager and
        // place are compared only after it is done.
        ASSERT_TRUE(test::settle(driver, reader));
        EXPECT_EQ(reader.fontPopover(), nullptr);
        EXPECT_NE(reader.pager(), pager);
        EXPECT_EQ(reader.currentFont()->name(), font->name());
        EXPECT_EQ(reader.currentFont()->size(), font->size());
        // Row 3's background is 40, 35 and 30 out of 255, about 0.157, 0.137 and 0.118.
        EXPECT_EQ(book.book->bgColor(), (fnd::ColorComponents { 40 / 255.0, 35 / 255.0, 30 / 255.0, 1 }));
        EXPECT_TRUE(test::showsCharacter(reader, place));
        // The stored scheme, as another reader of the defaults file sees it.
        ASSERT_TRUE(fnd::UserDefaults::standard().synchronize());
        // Both sides are printed to four decimals, so a difference of precision in the stored
        // numbers does not matter. Four values such as 0.1569 with three spaces take 27
        // characters, well within the buffer.
        const auto components = [](const gfx::Color& c) {
            char text[64];
            std::snprintf(text, sizeof text, "%.4f %.4f %.4f %.4f", c.red, c.green, c.blue, c.alpha);
            return std::string(text);
        };
        // Each colour is stored as a keyed archive inside the property list: the root entry under
        // $top holds an index into $objects, where the components are. The script prints the text
        // colour first and the background second, a line each, and the expected string must keep
        // that order. The synchronize call above has to come first, since the script reads the
        // file and not the process's memory.
        EXPECT_EQ(test::plistPython(
                      "defaults = plistlib.load(open(path, 'rb'))\n"
                      "for key in ('TextColor', 'BackgroundColor'):\n"
                      "    a = plistlib.loads(defaults[key])\n"
                      "    c = a['$objects'][a['$top']['root'].data]\n"
                      "    print('%.4f %.4f %.4f %.4f' % (c['UIRed'], c['UIGreen'], c['UIBlue'], c['UIAlpha']))",
                      fnd::UserDefaults::standard().path()),
            components(reader.possibleTextColors()[3]) + "\n" + components(reader.possibleBackgroundColors()[3])
                + "\n");
        driver.runPending();
        driver.snapshot(test::artifactsDir() + "/font-popover-after-scheme-3" + suffix + ".png");

        picker = openPicker(driver, reader);
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->pickerView()->selectedRowInComponent(2), 3);
        // The screen going takes the popover with it.
        shown = reader.fontPopover();
        // The appearance calls are made directly, with no pop. The popover must be gone after the
        // first of them, and after that neither the picker nor its wheels may be touched.
        reader.viewWillDisappear(false);
        EXPECT_EQ(reader.fontPopover(), nullptr);
        EXPECT_TRUE(shown.expired());
        reader.viewDidDisappear(false);
    }
}

// The popover comes and goes here while two things outlast it: the brightness in the shared shade
// and the controller the screen keeps. That is why the second opening must show the slider where
// the first left it.
TEST_F(ReaderPopoverTest, TheBrightnessControlShowsInAPopoverOf300By88AndDimsTheFrame)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    ShadingWindow& shading = ShadingWindow::sharedInstance();

    EMEAGLPageView& sheet = *reader.bookView()->middlePage();
    sheet.brightnessButton()->perform(sheet);
    driver.advance(1);
    ASSERT_TRUE(reader.brigtnessPopover());
    ASSERT_TRUE(reader.brigtnessController());
    ui::PopoverController& popover = *reader.brigtnessPopover();
    EXPECT_EQ(popover.popoverContentSize(), gfx::Size(300, 88));
    EXPECT_EQ(popover.contentFrame().size, gfx::Size(300, 88));
    // The brightness controller is not the popover's direct content: a navigation controller wraps
    // it, so the cast goes to that and the controller is looked for on top.
    auto* navigation = dynamic_cast<ui::NavigationController*>(popover.contentViewController().get());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->topViewController(), reader.brigtnessController().get());
    // The slider reads 1 because the fixture has just set the shade to full brightness.
    EXPECT_EQ(reader.brigtnessController()->slider()->value(), 1);
    driver.runPending();
    driver.snapshot(test::artifactsDir() + "/brightness-popover.png");

    // A second tap adds nothing.
    std::weak_ptr<ui::PopoverController> first = reader.brigtnessPopover();
    sheet.brightnessButton()->perform(sheet);
    // The popover already up must still be the one held; a second button press may neither replace
    // it nor close it.
    EXPECT_EQ(reader.brigtnessPopover(), first.lock());

    ui::Slider& slider = *reader.brigtnessController()->slider();
    const gfx::Rect thumb = slider.thumbRect();
    // Converting to a null view gives window coordinates, which the driver's touches use.
    const gfx::Point at = slider.convertPointToView({ thumb.midX(), thumb.midY() }, nullptr);
    // The drag goes left by 300, the whole width of the popover, so it passes the end of the track
    // wherever the thumb began and the value stops at 0.
    driver.drag(at, { at.x - 300, at.y }, 0.3, 3);
    EXPECT_EQ(shading.brightness(), 0);
    EXPECT_DOUBLE_EQ(shading.shader().alpha(), 0.75);
    driver.runPending();
    const auto dim = driver.pixelAt(kOutside);
    // A shade of alpha 0.75 leaves a quarter of white: 255 × 0.25 = 63.75, hence 64 give or take
    // one. The point lies outside the popover, on the page that is shaded.
    EXPECT_NEAR(dim[0], 64, 1) << "a white page pixel under the full shade";
    driver.snapshot(test::artifactsDir() + "/brightness-popover-dimmed.png");

    driver.tap(kOutside);
    driver.advance(1);
    EXPECT_EQ(reader.brigtnessPopover(), nullptr);
    EXPECT_TRUE(first.expired());
    // Held so that the comparison after reopening is with a live object: the same controller must
    // be put into the new popover.
    const std::shared_ptr<epubBrigtnessController> control = reader.brigtnessController();
    ASSERT_TRUE(control) << "the control lives as long as the screen";
    sheet.brightnessButton()->perform(sheet);
    driver.advance(1);
    ASSERT_TRUE(reader.brigtnessPopover());
    EXPECT_EQ(reader.brigtnessController(), control);
    EXPECT_TRUE(reader.brigtnessPopover()->isPopoverVisible());
    EXPECT_EQ(control->slider()->value(), 0);
}

TEST_F(ReaderPopoverTest, ANoteLinkShowsItsTextInAPopoverSizedToIt)
{
    const std::string path = test::corpusBook("wasteland.epub");
    if (path.empty()) GTEST_SKIP() << "wasteland.epub of the real-book corpus is absent";
    for (const double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        ui::TestDriver driver(ui::DeviceProfile::pad(scale));
        test::OpenBook book = test::openBook(path);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        // The rectangle is in the reader's own view and ends at y = 420. The arrow points up at
        // it, so the popover's frame, taken in the window, must begin at or below that edge once
        // it is converted.
        const gfx::Rect link(300, 400, 40, 20);
        reader.footnoteTappedInPage(*reader.bookView()->middlePage(), link, "#note-1");
        driver.advance(1);
        ASSERT_EQ(reader.otherPopovers().size(), 1u);
        ui::PopoverController& popover = *reader.otherPopovers().front();
        auto* note = dynamic_cast<epubFootnoteController*>(popover.contentViewController().get());
        ASSERT_TRUE(note);
        EXPECT_FALSE(note->textContainer()->text().empty());
        // The controller measures its text and the popover must take that size both as asked for
        // and as laid out; the width is held to the controller's maximum.
        EXPECT_EQ(popover.popoverContentSize(), note->contentSize());
        EXPECT_EQ(popover.contentFrame().size, note->contentSize()) << "the popover fits the text";
        EXPECT_LE(note->contentSize().width, epubFootnoteController::kMaximumWidth);
        EXPECT_EQ(popover.popoverArrowDirection(), ui::PopoverArrowDirectionUp);
        EXPECT_GE(popover.popoverFrame().minY(), reader.view().convertRectToView(link, nullptr).maxY());
        driver.runPending();
        driver.snapshot(test::artifactsDir() + "/footnote-popover" + std::string(scale == 2 ? "@2x" : "") + ".png");

        std::weak_ptr<ui::PopoverController> weak = reader.otherPopovers().front();
        driver.tap(kOutside);
        driver.advance(1);
        EXPECT_TRUE(reader.otherPopovers().empty());
        EXPECT_TRUE(weak.expired()) << "released once dismissed";

        // The screen going takes a shown note with it.
        reader.footnoteTappedInPage(*reader.bookView()->middlePage(), link, "#note-1");
        ASSERT_EQ(reader.otherPopovers().size(), 1u);
        // The weak pointer is aimed at the second popover; the first has already expired and would
        // prove nothing about the screen's leaving.
        weak = reader.otherPopovers().front();
        reader.viewWillDisappear(false);
        EXPECT_TRUE(weak.expired());
        reader.viewDidDisappear(false);
    }
}

TEST_F(ReaderPopoverTest, TheBackButtonIsInvertedOnADarkSchemeInEitherLanguage)
{
    struct Row {
        const char* language;
        bool dark;
    };
    for (const Row row : { Row { "en", false }, Row { "en", true }, Row { "ru", false }, Row { "ru", true } }) {
        SCOPED_TRACE(std::string(row.language) + (row.dark ? " dark" : " light"));
        // Language and colours are set before the screen is pushed, so the button is made with
        // both in place.
        fnd::Bundle::main().setLanguage(row.language);
        ui::TestDriver driver(ui::DeviceProfile::pad(2));
        test::OpenBook book = test::openBook(test::sampleBookPath());
        book.book->setTextColor(row.dark ? fnd::ColorComponents { 1, 1, 1, 1 } : fnd::ColorComponents { 0, 0, 0, 1 });
        book.book->setBgColor(row.dark ? fnd::ColorComponents { 0, 0, 0, 1 } : fnd::ColorComponents { 1, 1, 1, 1 });
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        reader.showBackButton();
        driver.runPending();
        ASSERT_TRUE(reader.backButtonView());
        const gfx::Rect button = reader.backButtonView()->convertRectToView(reader.backButtonView()->bounds(), nullptr);
        EXPECT_EQ(button.size, gfx::Size(270, 30));
        EXPECT_EQ(button.midX(), reader.view().bounds().midX());
        // The sample is taken at x = 20 of 270 and y = 25 of 30, inside the button near its lower
        // left. A middling grey, say 150, fails on either scheme, because the limits of 180 and
        // 120 leave a gap.
        const auto face = driver.pixelAt({ button.minX() + 20, button.midY() + 10 });
        if (row.dark)
            EXPECT_GT(face[0], 180) << "the light button on a dark page";
        else
            EXPECT_LT(face[0], 120) << "the dark button on a light page";
        driver.snapshot(
            test::artifactsDir() + "/back-button-pad-" + row.language + (row.dark ? "-inverted" : "") + "@2x.png");
    }
    // The language belongs to the shared main bundle and would outlast the loop, so it is reset
    // after the last row.
    fnd::Bundle::main().setLanguage("");
}

} // namespace
} // namespace lumentra
