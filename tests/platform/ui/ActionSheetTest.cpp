// Action sheets: the destructive button first, the others, the cancel button last; a press tells the
// delegate once and closes the sheet; on a tablet a tap outside closes it as its cancel button would, on a
// phone the dimmed view takes the tap and nothing under it hears of it. PNGs on phone and tablet.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/presentation/ActionSheet.h"
#include "ui/controls/Button.h"
#include "ui/controls/Control.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

// Stores the index of every press a sheet reports, in order, so a test can check which button was
// told and that it was told once. The list is compared as a whole: a second report of the same
// press would make it two entries long and fail the comparison. With dismissInside set it also
// plays a delegate that closes the sheet from within its own callback.
class SheetRecorder : public ActionSheetDelegate {
public:
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override
    {
        clicks.push_back(index);
        // The click is stored before this call, so the record stands even though the sheet is
        // taken down while its callback is still running.
        if (dismissInside) sheet.dismissWithClickedButtonIndex(index, true);
    }
    std::vector<int> clicks;
    bool dismissInside = false;
};

// Puts an opaque white view over the whole window. The pixel checks rely on it: white reads 255 in
// each channel, so dimming shows up as a lower value. The window keeps the view too, so a caller
// may drop the returned pointer.
std::shared_ptr<View> whiteScreen(TestDriver& driver)
{
    auto view = std::make_shared<View>(driver.window().bounds());
    view->setBackgroundColor(gfx::Color::whiteColor());
    driver.window().addSubview(view);
    return view;
}

// The word on the first button is passed as the destructive title and the cancel title is left
// out. The sheet therefore has buttons 0 to 2 and a cancel index of -1, which the tests below
// count on.
std::shared_ptr<ActionSheet> translationLikeSheet(const std::shared_ptr<SheetRecorder>& delegate)
{
    return ActionSheet::create("Translate", delegate, std::nullopt, std::string("Отмена"), { "RU_EN", "EN_RU" });
}

} // namespace

// Checks how titles given to create turn into indexes. The cancel title is passed before the
// destructive one, yet it ends up last: "Cancel", "Delete" and "A" become Delete 0, A 1, Cancel 2.
// A kind that was not given has the index -1, and without a destructive button the others start at
// 0.
TEST(ActionSheetIndexes, DestructiveFirstOthersThenCancel)
{
    auto delegate = std::make_shared<SheetRecorder>();
    struct Row {
        const char* name;
        std::shared_ptr<ActionSheet> sheet;
        std::vector<std::string> titles;
        int destructive, firstOther, cancel;
    };
    const Row rows[] = {
        { "destructive and others", translationLikeSheet(delegate), { "Отмена", "RU_EN", "EN_RU" }, 0, 1, -1 },
        { "all three kinds", ActionSheet::create("t", delegate, std::string("Cancel"), std::string("Delete"), { "A" }),
            { "Delete", "A", "Cancel" }, 0, 1, 2 },
        { "others and cancel", ActionSheet::create("t", delegate, std::string("Cancel"), std::nullopt, { "A", "B" }),
            { "A", "B", "Cancel" }, -1, 0, 2 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.sheet->numberOfButtons(), int(row.titles.size()));
        for (size_t i = 0; i < row.titles.size(); ++i) EXPECT_EQ(row.sheet->buttonTitleAtIndex(int(i)), row.titles[i]);
        // The index equal to the button count is one past the end; it has to give an empty title
        // instead of failing.
        EXPECT_EQ(row.sheet->buttonTitleAtIndex(int(row.titles.size())), "");
        EXPECT_EQ(row.sheet->destructiveButtonIndex(), row.destructive);
        EXPECT_EQ(row.sheet->firstOtherButtonIndex(), row.firstOther);
        EXPECT_EQ(row.sheet->cancelButtonIndex(), row.cancel);
    }
}

// Runs the same press twice, once with the sheet closing itself and once with the delegate closing
// it inside the callback. Both ways must end alike: one click told, no sheet visible and the sheet
// object freed.
TEST(ActionSheetPress, APressTellsTheDelegateOnceAndClosesTheSheet)
{
    for (bool dismissInside : { false, true }) {
        SCOPED_TRACE(dismissInside ? "the delegate closes it" : "the sheet closes itself");
        TestDriver driver(DeviceProfile::phone());
        auto root = whiteScreen(driver);
        auto delegate = std::make_shared<SheetRecorder>();
        delegate->dismissInside = dismissInside;
        std::weak_ptr<ActionSheet> weak;
        {
            // The local pointer ends with this block, so from here on the sheet lives through the
            // view it was shown in. That is what makes the weak pointer a fair test of ownership,
            // before the press and after it.
            auto sheet = translationLikeSheet(delegate);
            weak = sheet;
            sheet->showInView(*root);
        }
        // The view holds the shown sheet.
        ASSERT_FALSE(weak.expired());
        auto shown = driver.visibleActionSheet();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title, "Translate");
        EXPECT_EQ(shown->buttonTitles, (std::vector<std::string> { "Отмена", "RU_EN", "EN_RU" }));
        // The sheet has no button titled "Cancel", so the press is refused and must leave no click
        // behind; the list checked below holds just the 2 of "EN_RU".
        EXPECT_FALSE(driver.pressActionSheetButton("Cancel"));
        ASSERT_TRUE(driver.pressActionSheetButton("EN_RU"));
        EXPECT_EQ(delegate->clicks, std::vector<int> { 2 });
        EXPECT_FALSE(driver.visibleActionSheet());
        // Closing must release the last owner. The description in shown is still in scope here, so
        // it must not keep the sheet alive either.
        EXPECT_TRUE(weak.expired());
    }
}

TEST(ActionSheetOutside, ATabletSheetClosesOnATapOutsideAndAPhoneSheetKeepsTheTouch)
{
    for (bool pad : { false, true }) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        TestDriver driver(pad ? DeviceProfile::pad() : DeviceProfile::phone());
        auto root = whiteScreen(driver);
        int rootTaps = 0;
        // The button covers x 0 to 100 and y 30 to 70, so the tap at (50, 50) would land on it if
        // the sheet let touches through.
        auto under = std::make_shared<Button>(ButtonType::Custom, gfx::Rect(0, 30, 100, 40));
        under->setTitle("under");
        under->addTarget(ControlEventTouchUpInside, [&](Control&) { ++rootTaps; });
        root->addSubview(under);
        auto delegate = std::make_shared<SheetRecorder>();
        auto sheet = translationLikeSheet(delegate);
        sheet->showInView(*root);
        driver.runPending();
        driver.tap({ 50, 50 });
        EXPECT_EQ(rootTaps, 0);
        if (pad) {
            // This sheet has no cancel button, so the tap outside is told as -1, the same value
            // cancelButtonIndex gives.
            EXPECT_EQ(delegate->clicks, std::vector<int> { -1 });
            EXPECT_FALSE(sheet->isVisible());
        } else {
            EXPECT_TRUE(delegate->clicks.empty());
            EXPECT_TRUE(sheet->isVisible());
            // A tap on the panel between buttons does nothing either.
            const gfx::Rect panel = sheet->panel().frame();
            // A point 5 in from the panel's top left corner belongs to the panel but to none of
            // its buttons.
            driver.tap({ panel.minX() + 5, panel.minY() + 5 });
            EXPECT_TRUE(delegate->clicks.empty());
        }
    }
}

// Besides writing the pictures, checks the placing that differs by device: full width at the
// bottom edge on a phone, centred on a tablet. The point (10, 100) lies outside the panel in both
// cases, so it shows whether the white screen is dimmed there.
TEST(ActionSheetDrawing, PhoneAndTabletSheetsAsPNGs)
{
    const struct {
        const char* name;
        DeviceProfile profile;
    } rows[] = {
        { "phone-1x", DeviceProfile::phone(1) },
        { "phone-2x", DeviceProfile::phone(2) },
        { "pad-1x", DeviceProfile::pad(1) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestDriver driver(row.profile);
        auto root = whiteScreen(driver);
        auto delegate = std::make_shared<SheetRecorder>();
        auto sheet = translationLikeSheet(delegate);
        sheet->showInView(*root);
        driver.runPending();
        const gfx::Rect panel = sheet->panel().frame();
        const gfx::Rect bounds = driver.window().bounds();
        if (row.profile.idiom == UserInterfaceIdiom::Phone) {
            EXPECT_EQ(panel.maxY(), bounds.maxY());
            EXPECT_EQ(panel.width(), bounds.width());
            // Dimmed above the panel.
            EXPECT_LT(driver.pixelAt({ 10, 100 })[0], 200);
        } else {
            // Centring may round to whole pixels, hence the tolerance of 1.
            EXPECT_NEAR(panel.midX(), bounds.midX(), 1);
            EXPECT_NEAR(panel.midY(), bounds.midY(), 1);
            EXPECT_EQ(driver.pixelAt({ 10, 100 })[0], 255);
        }
        // The destructive button is red, the others light.
        Button* destructive = driver.findButton("Отмена");
        Button* other = driver.findButton("RU_EN");
        ASSERT_TRUE(destructive && other);
        // Six points in from the button's corner the sample hits its face and not the title's
        // letters. The null view asks for window coordinates, which pixelAt takes.
        const auto red = driver.pixelAt(destructive->convertPointToView({ 6, 6 }, nullptr));
        EXPECT_GT(red[0], 150);
        EXPECT_LT(red[1], 80);
        // Green tells the two looks apart: a light face is high in red and green alike, while the
        // red face is low in green.
        EXPECT_GT(driver.pixelAt(other->convertPointToView({ 6, 6 }, nullptr))[1], 200);
        EXPECT_LT(destructive->frame().y(), other->frame().y());
        EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/action-sheet-" + row.name + ".png"));
    }
}

namespace {

// A sheet that acts on a tap in its dismissal and passes it on, as a sheet that is its own delegate does.
class TapTakingSheet : public ActionSheet {
public:
    // Starts with no buttons, no delegate and no special indexes, so the tests add buttons one by
    // one from index 0. It calls the base constructor directly because create could not produce
    // this subclass.
    TapTakingSheet()
        : ActionSheet(Passkey {}, "Share", {}, std::nullopt, std::nullopt, {})
    {
    }
    void dismissWithClickedButtonIndex(int index, bool animated) override
    {
        // Noted before the base call, which does the actual closing; without that call the sheet
        // would stay up.
        dismissals.push_back(index);
        ActionSheet::dismissWithClickedButtonIndex(index, animated);
    }
    std::vector<int> dismissals;
};

} // namespace

// Buttons added later get the next free index, and a kind is given to a button by its index
// afterwards. Unlike with create, marking a button does not move it: Logout stays at 2, between
// Twitter and Cancel.
TEST(ActionSheetGrowing, ButtonsAddedOneByOneTakeTheirKindsAfterwards)
{
    TestDriver driver(DeviceProfile::phone());
    auto root = whiteScreen(driver);
    auto sheet = std::make_shared<TapTakingSheet>();
    EXPECT_EQ(sheet->tag(), 0);
    EXPECT_EQ(sheet->addButtonWithTitle("Email"), 0);
    EXPECT_EQ(sheet->addButtonWithTitle("Twitter"), 1);
    EXPECT_EQ(sheet->addButtonWithTitle("Logout"), 2);
    sheet->setDestructiveButtonIndex(2);
    EXPECT_EQ(sheet->addButtonWithTitle("Cancel"), 3);
    sheet->setCancelButtonIndex(3);
    sheet->setTag(1);
    EXPECT_EQ(sheet->tag(), 1);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 2);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    // With the destructive button at 2 and the cancel button at 3, the first plain button is Email
    // at 0.
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 0);
    sheet->showInView(*root);
    auto shown = driver.visibleActionSheet();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->buttonTitles, (std::vector<std::string> { "Email", "Twitter", "Logout", "Cancel" }));

    // The destructive button is red where it stands, just above the cancel button; the others stay light.
    Button* email = driver.findButton("Email");
    Button* logout = driver.findButton("Logout");
    Button* cancel = driver.findButton("Cancel");
    ASSERT_TRUE(email && logout && cancel);
    const auto red = driver.pixelAt(logout->convertPointToView({ 6, 6 }, nullptr));
    EXPECT_GT(red[0], 150);
    EXPECT_LT(red[1], 80);
    EXPECT_GT(driver.pixelAt(email->convertPointToView({ 6, 6 }, nullptr))[1], 200);
    EXPECT_LT(email->frame().y(), logout->frame().y());
    EXPECT_LT(logout->frame().y(), cancel->frame().y());
    // The cancel button has a darker face than the plain ones, so its green stays below 150 where
    // theirs is above 200.
    EXPECT_LT(driver.pixelAt(cancel->convertPointToView({ 6, 6 }, nullptr))[1], 150);

    // Moving the destructive mark gives the old button its plain look back.
    sheet->setDestructiveButtonIndex(-1);
    driver.runPending();
    // The pointer was found before the mark moved, so this also needs the sheet to restyle the
    // existing button and not build a new one in its place.
    EXPECT_GT(driver.pixelAt(logout->convertPointToView({ 6, 6 }, nullptr))[1], 200);
    EXPECT_EQ(sheet->destructiveButtonIndex(), -1);
    // Four buttons make 0 to 3 the valid indexes; 7 must not be kept as the mark.
    sheet->setDestructiveButtonIndex(7);
    EXPECT_EQ(sheet->destructiveButtonIndex(), -1) << "no such button";
}

// Closing by touch has to call the virtual method, or a subclass that acts in its override would
// never hear of the tap. Both routes are tried: a tap outside on the tablet and a button press on
// the phone.
TEST(ActionSheetGrowing, ATapGoesThroughTheOverridableDismissal)
{
    for (bool pad : { false, true }) {
        SCOPED_TRACE(pad ? "tablet, a tap outside" : "phone, a button");
        TestDriver driver(pad ? DeviceProfile::pad() : DeviceProfile::phone());
        auto root = whiteScreen(driver);
        auto sheet = std::make_shared<TapTakingSheet>();
        sheet->addButtonWithTitle("Email");
        sheet->setCancelButtonIndex(sheet->addButtonWithTitle("Cancel"));
        sheet->showInView(*root);
        driver.runPending();
        if (pad)
            driver.tap({ 10, 10 });
        else
            ASSERT_TRUE(driver.pressActionSheetButton("Email"));
        // Here a cancel button exists at 1, so the tap outside arrives as 1 and not as the -1 of a
        // sheet without one; Email is 0.
        EXPECT_EQ(sheet->dismissals, std::vector<int> { pad ? 1 : 0 });
        EXPECT_FALSE(sheet->isVisible());
    }
}
