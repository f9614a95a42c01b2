// The share forms on the virtual clock: the composer's counter, the form's values of rows scrolled away, the
// option picker's indexes, the label column in bold 17, and pictures of the login form and the composer.
#include <gtest/gtest.h>

#include "foundation/Text.h"
#include "share/core/ScriptedSharer.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRFormController.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "share/ui/SHRFormFieldCell.h"
#include "share/ui/SHRFormOptionController.h"
#include "support/AppHomeTest.h"
#include "text/StringDrawing.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Label.h"
#include "ui/testing/TestDriver.h"
#include "ui/textinput/TextField.h"
#include "ui/textinput/TextView.h"

using namespace lumentra;

namespace {

// The helper is reached through a static accessor and is shared by the tests, so it is reset
// before each test as well as after it. What one test presents or stores there cannot reach the
// next.
class SHRForms : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        SHR::currentHelper().resetForTesting();
    }
    void TearDown() override { SHR::currentHelper().resetForTesting(); }
};

// Shows `controller` inside a navigation controller as the window's root.
std::shared_ptr<ui::NavigationController> showInWindow(
    ui::TestDriver& driver, std::shared_ptr<ui::ViewController> controller)
{
    auto navigation = std::make_shared<ui::NavigationController>(std::move(controller));
    driver.window().setRootViewController(navigation);
    // The callers look at the first responder and the cells as soon as this returns, so half a
    // second of virtual time passes here for the screen to appear.
    driver.advance(0.5);
    return navigation;
}

// Label, key and value carry the same number, as in "Row 2", "key2" and "v2". A value that ends up
// under another row's key is thereby seen at once.
std::vector<SHRFormFieldSettings> numberedRows(int count)
{
    std::vector<SHRFormFieldSettings> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(SHRFormFieldSettings::label(
            "Row " + std::to_string(i), "key" + std::to_string(i), SHRFormFieldTypeText, "v" + std::to_string(i)));
    return rows;
}

} // namespace

TEST_F(SHRForms, ComposerCountsWhatIsLeftInUtf16Units)
{
    // One composer set-up and what it must show: the text typed, the limit, whether a picture goes
    // along, then the counter's text and colour and the state of the send button.
    struct Row {
        const char* name;
        std::string text;
        uint32_t maxLength;
        bool picture;
        const char* counter; // nullptr: no counter
        bool red;
        bool sendEnabled;
    };
    const std::string emoji = "\xF0\x9F\x98\x80"; // one character, two UTF-16 units
    std::string fiftySevenEmoji;
    // 57 emoji are 114 UTF-16 units, but 57 characters and 228 bytes, so only a count in units
    // gives the result expected below.
    for (int i = 0; i < 57; ++i) fiftySevenEmoji += emoji;
    // What is left is the limit less the text, less 25 if there is a picture. 140 - 25 - 115 gives
    // 0, which is still black and can be sent; one letter more gives -1, red and not to be sent.
    // The 57 emoji leave 140 - 25 - 114 = 1. A positive rest is written with "+ " after the
    // picture's word, zero and below without it. A limit of 0 means none, and an empty text cannot
    // be sent even then.
    const Row rows[] = {
        { "115 with a picture", std::string(115, 'a'), 140, true, "Image  0", false, true },
        { "116 with a picture", std::string(116, 'a'), 140, true, "Image  -1", true, false },
        { "100 with a picture", std::string(100, 'a'), 140, true, "Image + 15", false, true },
        { "57 emoji with a picture", fiftySevenEmoji, 140, true, "Image + 1", false, true },
        { "an emoji without a picture", emoji, 140, false, "138", false, true },
        { "no limit, picture or link", "words", 0, false, nullptr, false, true },
        { "empty", "", 0, false, nullptr, false, false },
    };
    auto sharer = std::make_shared<test::ScriptedSharer>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ui::TestDriver driver;
        auto composer = std::make_shared<SHRFormControllerLargeTextField>(sharer);
        composer->setMaxTextLength(row.maxLength);
        // Set for every row, also those without a picture. The lone emoji must still show 140 - 2
        // = 138 and not 113, so the 25 counts only when a picture is set.
        composer->setImageTextLength(25);
        // The composer only needs to have a picture here; its size and content play no part in the
        // count.
        if (row.picture) composer->setImage(gfx::Image::withContext(*gfx::BitmapContext::create(4, 4)));
        showInWindow(driver, composer);
        ASSERT_TRUE(composer->textView().isFirstResponder()) << "the text takes the keyboard as it appears";
        // The text goes in through the keyboard and not through setText, so the counter and the
        // button have to follow the typing.
        if (!row.text.empty()) {
            ASSERT_TRUE(driver.typeText(row.text));
        }
        // Runs the work that typing has left waiting, so that the button and the counter are read
        // in their final state.
        driver.runPending();
        ASSERT_NE(composer->sendButton(), nullptr);
        EXPECT_EQ(composer->sendButton()->title(), "Send to Scripted");
        EXPECT_EQ(composer->sendButton()->isEnabled(), row.sendEnabled);
        // Without a limit, a picture or a link there must be no label at all, not merely an empty
        // one, and the checks after this need one.
        if (!row.counter) {
            EXPECT_EQ(composer->counter(), nullptr);
            continue;
        }
        ASSERT_NE(composer->counter(), nullptr);
        EXPECT_EQ(composer->counter()->text(), row.counter);
        EXPECT_EQ(composer->counter()->textColor(), row.red ? gfx::Color::redColor() : gfx::Color::blackColor());
        // The place is worked out from the text view's own size: 150 by 15, with 165 - 150 = 15
        // free at the right and 24 - 15 = 9 at the bottom. In a field of 320 by 200 that is x 155
        // and y 176.
        const gfx::Rect field = composer->textView().frame();
        EXPECT_EQ(composer->counter()->frame(), gfx::Rect(field.width() - 165, field.height() - 24, 150, 15));
    }
}

TEST_F(SHRForms, TheComposersCounterStaysAboveTheKeyboard)
{
    struct Profile {
        const char* name;
        fnd::DeviceProfile profile;
    };
    const Profile profiles[] = {
        { "phone@1", fnd::DeviceProfile::phone(1) },
        { "phone@2", fnd::DeviceProfile::phone(2) },
        { "phone-landscape@1", fnd::DeviceProfile::phone(1, ui::InterfaceOrientation::LandscapeRight) },
        { "tablet@1", fnd::DeviceProfile::pad(1) },
    };
    auto sharer = std::make_shared<test::ScriptedSharer>();
    for (const Profile& p : profiles) {
        SCOPED_TRACE(p.name);
        ui::TestDriver driver(p.profile);
        // Decides two things below: whether a keyboard frame is expected while typing, and whether
        // the device is turned.
        const bool phone = !p.profile.isPad();
        auto composer = std::make_shared<SHRFormControllerLargeTextField>(sharer);
        composer->setMaxTextLength(140);
        composer->setImageTextLength(25);
        composer->setImage(gfx::Image::withContext(*gfx::BitmapContext::create(4, 4)));
        // A passage too long for the service: Send is off, and the counter must say why.
        composer->setText(std::string(130, 'a'));
        showInWindow(driver, composer);
        ASSERT_TRUE(composer->textView().isFirstResponder());
        driver.runPending();
        ASSERT_NE(composer->counter(), nullptr);
        // 140 less the 25 of the picture less 130 letters. The text was set before the composer
        // was shown, so the counter must be right without a key having been pressed.
        EXPECT_EQ(composer->counter()->text(), "Image  -15");
        EXPECT_FALSE(composer->sendButton()->isEnabled());
        // Reads all frames afresh at each call, since the keyboard and the turns change them.
        // `typing` tells whether the text view has the keyboard at that moment.
        auto expectCounterInSight = [&](const char* when, bool typing) {
            SCOPED_TRACE(when);
            const gfx::Rect keyboard = driver.window().keyboardFrame();
            // A keyboard frame is expected only on a phone while typing. On a tablet it must be
            // empty even though the text view is first responder.
            EXPECT_EQ(keyboard.isEmpty(), !(phone && typing));
            ui::Label& counter = *composer->counter();
            // Converted to the window's coordinates, because the keyboard's frame and the window's
            // bounds are given in those and the counter's own frame is relative to its parent.
            const gfx::Rect shown = counter.convertRectToView(counter.bounds(), nullptr);
            EXPECT_FALSE(counter.isHidden());
            EXPECT_TRUE(driver.window().bounds().contains(shown)) << shown.description();
            if (!keyboard.isEmpty()) {
                // Touching the keyboard's upper edge is allowed, overlapping it is not.
                EXPECT_LE(shown.maxY(), keyboard.minY()) << shown.description();
            }
            // The counter keeps its place in the text view's bottom right corner.
            const gfx::Rect field = composer->textView().frame();
            EXPECT_EQ(counter.frame(), gfx::Rect(field.width() - 165, field.height() - 24, 150, 15));
        };
        expectCounterInSight("as the composer opens", true);
        EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/share-composer-keyboard-" + p.name + ".png"));
        // Phones are turned away from the orientation they start in, so the layout is checked from
        // portrait to landscape and the other way round, with the keyboard staying up.
        if (phone) {
            const bool landscape = p.profile.orientation != ui::InterfaceOrientation::Portrait;
            ASSERT_TRUE(driver.rotate(
                landscape ? ui::InterfaceOrientation::Portrait : ui::InterfaceOrientation::LandscapeRight));
            driver.advance(1);
            expectCounterInSight("turned", true);
        }
        // Without the keyboard the text view has the whole view again.
        composer->textView().resignFirstResponder();
        driver.runPending();
        EXPECT_EQ(composer->textView().frame(), composer->view().bounds());
        expectCounterInSight("the keyboard gone", false);
    }
}

TEST_F(SHRForms, ValuesOfRowsOffScreenStayInTheFormValues)
{
    ui::TestDriver driver;
    auto form = std::make_shared<SHRCustomFormController>(ui::TableViewStyle::Grouped, "Form", "Done");
    // Thirty rows are more than the window can show at once, so scrolling to the end makes the
    // early cells leave.
    form->addSection(numberedRows(30));
    showInWindow(driver, form);
    ui::TableView& table = form->tableView();

    // Type into row 2, then scroll to the end: row 2's cell goes and others come.
    table.selectRowAtIndexPath(ui::IndexPath { 0, 2 }, false);
    ASSERT_NE(form->activeField(), nullptr);
    ASSERT_TRUE(driver.typeText(" edited"));
    // The content's height less the visible height is the furthest offset that still fills the
    // table, with the last row at the bottom.
    table.setContentOffset({ 0, table.contentSize().height - table.bounds().height() });
    driver.runPending();
    // The cell must really be gone. With it still in the table, the value could be read from its
    // field and the test would prove nothing about rows off screen.
    ASSERT_EQ(table.cellForRowAtIndexPath({ 0, 2 }), nullptr);

    // Type into the last row, then make the table short, so that cells leave without others taking them.
    table.selectRowAtIndexPath(ui::IndexPath { 0, 29 }, false);
    ASSERT_TRUE(driver.typeText(" last"));
    // At a height of 60 there is room for hardly more than a row at the top of the visible part,
    // so the last row's cell drops out while its field was the one being typed into.
    table.setFrame({ table.frame().x(), table.frame().y(), table.frame().width(), 60 });
    driver.runPending();
    ASSERT_EQ(table.cellForRowAtIndexPath({ 0, 29 }), nullptr);

    // Three ways for a value to get here: key2 was edited and scrolled away, key29 was edited and
    // cut off by the shorter table, and key15 was never typed into and keeps what it was given.
    // The count of 30 shows that no row is left out.
    const auto values = form->formValues();
    ASSERT_EQ(values.size(), 30u);
    EXPECT_EQ(values.at("key2"), "v2 edited");
    EXPECT_EQ(values.at("key29"), "v29 last");
    EXPECT_EQ(values.at("key15"), "v15");
}

TEST_F(SHRForms, LabelColumnIsTheWidestTextLabelInBold17)
{
    // The form is never put in a window: the column's width must be known from the added settings
    // alone.
    auto form = std::make_shared<SHRCustomFormController>(ui::TableViewStyle::Grouped, "Login", "Login");
    // The checkbox has the longest label of the three on purpose. It does not count towards the
    // column, so the width comes from "Username" or "Password".
    form->addSection({ SHRFormFieldSettings::label("Username", "username", SHRFormFieldTypeTextNoCorrect, ""),
        SHRFormFieldSettings::label("Password", "password", SHRFormFieldTypePassword, ""),
        SHRFormFieldSettings::label("A switch with a far longer label", "on", SHRFormFieldTypeCheckbox, "1") });
    const txt::FontRef bold = txt::boldSystemFontOfSize(17);
    // The box of a million each way keeps the labels from wrapping or being cut, so their natural
    // widths are compared.
    const double expected = std::max(txt::sizeWithFont("Username", bold, { 1e6, 1e6 }).width,
        txt::sizeWithFont("Password", bold, { 1e6, 1e6 }).width);
    EXPECT_GT(expected, 0);
    EXPECT_DOUBLE_EQ(form->labelWidth(), expected);
    form->addSection({ SHRFormFieldSettings::label("A much longer label of a second section", "x", 0, "") });
    EXPECT_DOUBLE_EQ(form->labelWidth(), expected) << "only the first section sets the column";
}

TEST_F(SHRForms, OptionIndexesGiveTheirTextsInOrder)
{
    fnd::Value info = fnd::Value::dictionary();
    info.set("itemsList", fnd::Value::array({ fnd::Value("first"), fnd::Value("second"), fnd::Value("third") }));
    // The row's items come from the dictionary under "itemsList", and the indexes passed in below
    // count from 0 into that list.
    const auto row = SHRFormFieldSettings::label("Pick", "pick", SHRFormFieldTypeOptionPicker, "", info);
    struct Case {
        const char* indexes;
        const char* value;
    };
    // The texts come in the order of the indexes, not of the list: "2,0" takes item 2, then item
    // 0, and gives "third,first". An index below zero, one past the three items, an empty string
    // and something that is no number all give "-1", the sign for no choice.
    const Case cases[] = {
        { "0,2", "first,third" },
        { "2,0", "third,first" },
        { "1", "second" },
        { "-1", "-1" },
        { "7", "-1" },
        { "", "-1" },
        { "x", "-1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indexes);
        EXPECT_EQ(row.optionPickerValueForIndexes(c.indexes), c.value);
    }
}

TEST_F(SHRForms, AShorterOptionListResetsTheChoice)
{
    ui::TestDriver driver;
    fnd::Value info = fnd::Value::dictionary();
    info.set("title", fnd::Value("Groups"));
    // Index 4 needs at least five options and only three will arrive. The whole choice then goes
    // back to "-1"; the 0, which would still fit, is not kept.
    info.set("curIndexes", fnd::Value("0,4"));
    info.set("allowMultiple", fnd::Value::boolean(true));
    // Keeps every answer in a list and not just the last, so that the test can also tell how often
    // the picker called.
    struct Client : SHRFormOptionControllerClient {
        void optionControllerPickedOption(SHRFormOptionController&, const std::optional<std::string>& v) override
        {
            picked.push_back(v);
        }
        std::vector<std::optional<std::string>> picked;
    } client;
    auto picker = std::make_shared<SHRFormOptionController>(
        SHRFormFieldSettings::label("Groups", "groups", SHRFormFieldTypeOptionPicker, "", info), &client);
    showInWindow(driver, picker);
    // The options are handed over only now, with the picker already on screen and its old choice
    // in place, and this is where the indexes are checked against the list.
    picker->optionsEnumerated({ "one", "two", "three" });
    EXPECT_EQ(picker->settings().optionPickerInfo.get("curIndexes").asString(), "-1");
    // Calls the table's delegate method directly instead of tapping. Row 2 is picked before row 0,
    // the first pick takes the place of "-1", and the result is "2,0" in the order of picking.
    picker->tableViewDidSelectRowAtIndexPath(picker->tableView(), { 0, 2 });
    picker->tableViewDidSelectRowAtIndexPath(picker->tableView(), { 0, 0 });
    EXPECT_EQ(picker->settings().optionPickerInfo.get("curIndexes").asString(), "2,0");
    ASSERT_NE(picker->tableView().cellForRowAtIndexPath({ 0, 0 }), nullptr);
    EXPECT_EQ(picker->tableView().cellForRowAtIndexPath({ 0, 0 })->accessoryType(),
        ui::TableViewCellAccessoryType::Checkmark);
    // Picking rows tells the client nothing; the single answer comes with this call and holds the
    // texts, "three,one", not the indexes.
    picker->done();
    ASSERT_EQ(client.picked.size(), 1u);
    EXPECT_EQ(client.picked[0], "three,one");
}

TEST_F(SHRForms, PicturesOfTheLoginFormAndTheComposer)
{
    struct Profile {
        const char* name;
        fnd::DeviceProfile profile;
    };
    const Profile profiles[] = {
        { "phone@1", fnd::DeviceProfile::phone(1) },
        { "phone@2", fnd::DeviceProfile::phone(2) },
        { "tablet@1", fnd::DeviceProfile::pad(1) },
        { "tablet@2", fnd::DeviceProfile::pad(2) },
    };
    const std::string dir = test::artifactsDir();
    auto sharer = std::make_shared<test::ScriptedSharer>();
    for (const Profile& p : profiles) {
        SCOPED_TRACE(p.name);
        {
            // The login form and the composer each have a block of their own, so that the first
            // driver and its window are gone before the second is made.
            ui::TestDriver driver(p.profile);
            auto form = std::make_shared<SHRCustomFormController>(ui::TableViewStyle::Grouped, "Login", "Login");
            form->addSection(sharer->authorizationFormFields(), std::nullopt, "Create a free account at example.org");
            showInWindow(driver, form);
            // Each selection moves the typing to that row's field: row 0 is the user name, row 1
            // the password.
            form->tableView().selectRowAtIndexPath(ui::IndexPath { 0, 0 }, false);
            ASSERT_TRUE(driver.typeText("reader"));
            form->tableView().selectRowAtIndexPath(ui::IndexPath { 0, 1 }, false);
            ASSERT_TRUE(driver.typeText("secret"));
            driver.runPending();
            // The cast gives null both when the row has no cell on screen and when the cell is of
            // another type, so the one check after it covers both.
            auto* password = dynamic_cast<SHRFormFieldCell*>(form->tableView().cellForRowAtIndexPath({ 0, 1 }));
            ASSERT_NE(password, nullptr);
            // The field hides its text when drawn, while getValue must still return what was
            // typed.
            EXPECT_TRUE(password->textField().isSecureTextEntry());
            EXPECT_EQ(password->getValue(), "secret");
            // The user name's field is no longer the active one here, so its value must have
            // outlasted the move to the password.
            EXPECT_EQ(form->formValues().at("username"), "reader");
            EXPECT_TRUE(driver.snapshot(dir + "/share-login-" + p.name + ".png"));
        }
        {
            ui::TestDriver driver(p.profile);
            auto composer = std::make_shared<SHRFormControllerLargeTextField>(sharer);
            composer->setMaxTextLength(140);
            composer->setImageTextLength(25);
            composer->setImage(gfx::Image::withContext(*gfx::BitmapContext::create(4, 4)));
            showInWindow(driver, composer);
            // The passage has 48 characters, so the counter in the picture stands at 140 - 25 - 48
            // = 67.
            ASSERT_TRUE(driver.typeText("A passage worth sharing, from a book read today."));
            driver.runPending();
            EXPECT_TRUE(driver.snapshot(dir + "/share-composer-" + p.name + ".png"));
        }
    }
}
