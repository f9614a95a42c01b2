// The font picker on the reading screen (phone): it opens over the reader with the shade hidden, shows the
// wheels and a sample in each scheme, changes nothing when Done finds the rows it opened on, and a new scheme
// alone stores its colours and lays the book out again at the same character in the same font.
#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "engine/book/EMBook.h"
#include "engine/pager/epubPager.h"
#include "reader/brightness/ShadingWindow.h"
#include "reader/fonts/FontPickerView.h"
#include "renderer/hud/EMEAGLButton.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "text/Font.h"
#include "ui/core/Animation.h"
#include "ui/controls/Label.h"
#include "ui/controls/PickerView.h"

namespace lumentra {
namespace {

// Opens the picker through the page's own font button, turns its wheels and closes it with Done or
// Cancel, then compares the reader before and after. Whether the book was laid out again is judged
// by the identity of the pager: the same object means nothing was rebuilt, another one means a new
// layout. The shade's level is shared by the whole process, so SetUp dims it to one half and
// TearDown puts back full brightness and hides it.
class ReaderFontTest : public test::ReaderTest {
protected:
    void SetUp() override
    {
        test::ReaderTest::SetUp();
        ShadingWindow::sharedInstance().setBrightness(0.5f);
    }
    void TearDown() override
    {
        ShadingWindow::sharedInstance().setBrightness(1);
        ShadingWindow::sharedInstance().setShaderVisible(false, false);
        test::ReaderTest::TearDown();
    }
};

// Answers null when no picker is presented. The pointer is borrowed from the reader's modal
// controller, so it is good until the picker closes and has to be fetched again for the next
// opening.
FontPickerView* openPicker(ui::TestDriver& driver, EMBookViewController& reader)
{
    EMEAGLPageView& sheet = *reader.bookView()->middlePage();
    sheet.fontButton()->perform(sheet);
    driver.advance(1);
    return dynamic_cast<FontPickerView*>(reader.modalViewController().get());
}

TEST_F(ReaderFontTest, TheTenFontsResolveToTheirOwnFaces)
{
    ui::TestDriver driver;
    for (const std::string& name : EMBookViewController::availableFonts()) {
        SCOPED_TRACE(name);
        const txt::FontRef font = txt::Font::create(name, 16);
        ASSERT_TRUE(font);
        // Font creation also succeeds for unknown names, so a non-null font proves little; this
        // flag tells a face of its own from a substitute.
        EXPECT_FALSE(font->isFallback());
    }
}

TEST_F(ReaderFontTest, DoneWithTheOpeningRowsKeepsThePagerAndANewSchemeLaysTheBookOutAgain)
{
    const std::string path = test::corpusBook("war-and-peace-1.epub");
    if (path.empty()) GTEST_SKIP() << "war-and-peace-1.epub of the real-book corpus is absent";
    for (const ui::InterfaceOrientation orientation :
        { ui::InterfaceOrientation::Portrait, ui::InterfaceOrientation::LandscapeLeft }) {
        SCOPED_TRACE(ui::isLandscape(orientation) ? "landscape" : "portrait");
        const bool portrait = !ui::isLandscape(orientation);
        ui::TestDriver driver(ui::DeviceProfile::phone(portrait ? 1 : 2, orientation));
        test::OpenBook book = test::openBook(path);
        // Black on white is set before the reader appears, so that the picker opens on scheme 0,
        // as checked below.
        book.book->setTextColor({ 0, 0, 0, 1 });
        book.book->setBgColor({ 1, 1, 1, 1 });
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        // Three pages in, so that a reader thrown back to the start of the book by the new layout
        // would be noticed.
        for (int i = 0; i < 3; ++i) reader.pager()->nextPage();
        reader.bookView()->repaint();
        const test::Place place = test::shownPlace(reader);
        // Keeping a share of the old pager also keeps its address taken, so a rebuilt pager cannot
        // compare equal to it by chance.
        const std::shared_ptr<epubPager> pager = reader.pager();
        const txt::FontRef font = reader.currentFont();
        ShadingWindow& shading = ShadingWindow::sharedInstance();
        ASSERT_TRUE(shading.visible());

        FontPickerView* picker = openPicker(driver, reader);
        ASSERT_TRUE(picker);
        EXPECT_FALSE(shading.visible()) << "the picker over the reader hides the shade at once";
        // Both heights are 20 points short of a 320 by 480 screen: 480 - 20 = 460 upright and 320
        // - 20 = 300 on its side.
        EXPECT_EQ(picker->view().frame().size, portrait ? gfx::Size(320, 460) : gfx::Size(480, 300));
        EXPECT_EQ(picker->initialColorIndex(), 0);
        ui::PickerView& wheels = *picker->pickerView();
        for (int scheme = 0; scheme < 5; ++scheme) {
            // Component 2 is the scheme wheel. The row is set without animation and the picker is
            // then told of it by a direct call, so the sample label can be checked for each of the
            // five schemes.
            wheels.selectRow(scheme, 2, false);
            picker->didSelectRow(wheels, scheme, 2);
            driver.runPending();
            EXPECT_EQ(picker->fontTestLabel()->backgroundColor(), reader.possibleBackgroundColors()[size_t(scheme)]);
            driver.snapshot(test::artifactsDir() + "/font-picker-" + (portrait ? "portrait" : "landscape@2x")
                + "-scheme-" + std::to_string(scheme) + ".png");
        }
        // Back to the row the picker opened on; otherwise Done would find scheme 4 chosen and
        // rebuild the pager.
        wheels.selectRow(0, 2, false);
        picker->didSelectRow(wheels, 0, 2);
        // A wheel moved away and back, then Done: nothing changes.
        ASSERT_TRUE(driver.dragPickerWheel(wheels, 0, 2));
        ASSERT_TRUE(driver.dragPickerWheel(wheels, 0, -2));
        ASSERT_TRUE(driver.pressButton("Done"));
        driver.advance(1);
        EXPECT_EQ(reader.modalViewController(), nullptr);
        EXPECT_TRUE(shading.visible()) << "the shade comes back with the reader";
        EXPECT_EQ(reader.pager(), pager) << "nothing rebuilt";

        // Scheme 3 alone: stored, and the same font goes out.
        picker = openPicker(driver, reader);
        ASSERT_TRUE(picker);
        // Three rows down from row 0 gives scheme 3. The font and size wheels stay put, so any
        // change of font afterwards would be an error.
        ASSERT_TRUE(driver.dragPickerWheel(*picker->pickerView(), 2, 3));
        ASSERT_TRUE(driver.pressButton("Done"));
        driver.advance(1);
        ASSERT_TRUE(test::settle(driver, reader));
        EXPECT_NE(reader.pager(), pager);
        EXPECT_EQ(reader.currentFont()->name(), font->name());
        EXPECT_EQ(reader.currentFont()->size(), font->size());
        EXPECT_EQ(book.book->bgColor(), (fnd::ColorComponents { 40 / 255.0, 35 / 255.0, 30 / 255.0, 1 }));
        EXPECT_TRUE(test::showsCharacter(reader, place)) << "the reader stays at the same character";
        driver.runPending();
        driver.snapshot(test::artifactsDir() + "/font-scheme-3-" + (portrait ? "portrait" : "landscape@2x") + ".png");
        // The point lies near the left edge, at y = 300 upright and 300 * 0.6 = 180 on its side.
        // Scheme 3's background sums to 40 + 35 + 30 = 105, well under the limit of 384, where
        // plain white would give 765; the shade over it can only lower the sum.
        const auto background = driver.pixelAt({ 12, 300 * (portrait ? 1.0 : 0.6) });
        EXPECT_LT(background[0] + background[1] + background[2], 3 * 128) << "light on dark";

        picker = openPicker(driver, reader);
        ASSERT_TRUE(picker);
        // The second opening must find its row from the colours stored in the book, since this is
        // a new picker.
        EXPECT_EQ(picker->initialColorIndex(), 3);
        EXPECT_EQ(picker->pickerView()->selectedRowInComponent(2), 3);
        ASSERT_TRUE(driver.pressButton("Cancel"));
        driver.advance(1);
        EXPECT_EQ(reader.modalViewController(), nullptr);
    }
}

// Builds the picker directly, without a reader, from values that match no row. All three indices
// must fall back to 0, a row that exists, and not to a "not found" value that the wheels could not
// show.
TEST_F(ReaderFontTest, ATextColourOfNoSchemeOpensOnRowZero)
{
    ui::TestDriver driver;
    test::OpenBook book = test::openBook(test::sampleBookPath());
    book.book->setTextColor({ 0.1, 0.2, 0.3, 1 });
    FontPickerView picker(nullptr, book.book, "NoSuchFont", 15, EMBookViewController::availableFonts(),
        EMBookViewController::possibleSizes(), {}, {});
    EXPECT_EQ(picker.initialColorIndex(), 0);
    EXPECT_EQ(picker.initialFontIndex(), 0);
    EXPECT_EQ(picker.initialSizeIndex(), 0);
    EXPECT_TRUE(picker.currentFont()) << "an unknown name still gives a font";
}

} // namespace
} // namespace lumentra
