// What the share forms stand on: text fields that hide a password, clear on editing and ask their delegate on
// return; grouped tables with notes under their sections and single rows asked for again; a table view controller;
// a tinted navigation bar; the mail composer's disappearance hook.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/controllers/NavigationController.h"
#include "ui/controllers/TableViewController.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/TableView.h"
#include "ui/mail/MailComposeViewController.h"
#include "ui/testing/TestDriver.h"
#include "ui/textinput/TextField.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

// Counts what the field tells its delegate, so that the test can check that each call came exactly
// once.
struct ReturnCounter : TextFieldDelegate {
    bool textFieldShouldReturn(TextField&) override
    {
        ++returns;
        // True lets the field go on with its own handling of Return, after which the test expects
        // one EditingDidEndOnExit.
        return true;
    }
    void textFieldDidBeginEditing(TextField&) override { ++begins; }
    int returns = 0;
    int begins = 0;
};

// A grouped table of `rows` numbered rows per section, with notes under some sections; counts the cells it makes.
class NotedRows : public TableViewController {
public:
    NotedRows()
        : TableViewController(TableViewStyle::Grouped)
    {
    }
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 2; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
        // The counter goes up on every request, whether the cell is new or reused, and its value
        // is written into the label. The text therefore shows which request filled a row: "Row 1
        // #5" was the fifth.
        cell->textLabel().setText("Row " + std::to_string(path.row) + " #" + std::to_string(++made));
        return cell;
    }
    std::string tableViewTitleForFooterInSection(TableView&, int section) override
    {
        // Long enough to wrap, so the table has to measure the note's height and not assume a
        // single line.
        return section == 0 ? "https://example.org/a/rather/long/link/that/wraps/under/the/group" : "";
    }
    int made = 0;
};

// Searches depth first, starting with the view itself, and returns the first label whose whole
// text matches, or null. The pointer does not own the label, so use it only while the view tree
// keeps that label alive.
Label* labelWithText(View& view, const std::string& text)
{
    if (auto* label = dynamic_cast<Label*>(&view); label && label->text() == text) return label;
    for (const auto& subview : view.subviews())
        if (Label* found = labelWithText(*subview, text)) return found;
    return nullptr;
}

} // namespace

TEST(TextFieldEntry, HidesAPasswordClearsOnEditingAndAsksOnReturn)
{
    TestDriver driver;
    auto field = std::make_shared<TextField>(gfx::Rect(10, 40, 200, 30));
    driver.window().addSubview(field);
    auto delegate = std::make_shared<ReturnCounter>();
    field->setDelegate(delegate);
    field->setSecureTextEntry(true);
    field->setText("kept");
    field->setClearsOnBeginEditing(true);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(field->text(), "") << "cleared as editing begins";
    EXPECT_EQ(delegate->begins, 1);
    // The two escaped bytes are the UTF-8 form of one accented letter, so this is seven bytes but
    // six characters. The comparison with "qwerty" at the end depends on that count.
    ASSERT_TRUE(driver.typeText("s3cr\xC3\xA9t"));
    EXPECT_EQ(field->text(), "s3cr\xC3\xA9t");
    int exits = 0;
    field->addTarget(ControlEventEditingDidEndOnExit, [&exits](Control&) { ++exits; });
    // The newline stands for the Return key: the delegate is asked first, and its consent leads to
    // the exit event.
    ASSERT_TRUE(driver.typeText("\n"));
    EXPECT_EQ(delegate->returns, 1);
    EXPECT_EQ(exits, 1);
    driver.runPending();
    // Bullets, not the letters: any six characters look alike.
    const auto secret = Window::renderView(*field, 1);
    // Six letters again, so the two pictures differ by how the characters are drawn and not by how
    // many there are.
    field->setSecureTextEntry(false);
    field->setText("aaaaaa");
    driver.runPending();
    const auto other = Window::renderView(*field, 1);
    ASSERT_TRUE(secret && other);
    EXPECT_NE(secret->pngData(), other->pngData()) << "letters are drawn as themselves";
    // Plain text of the same length must give another picture. Without this check, the equality at
    // the end could also come from a field that draws the same thing for any text.
    field->setText("zzzzzz");
    driver.runPending();
    const auto alsoOther = Window::renderView(*field, 1);
    EXPECT_NE(other->pngData(), alsoOther->pngData());
    field->setSecureTextEntry(true);
    field->setText("qwerty");
    driver.runPending();
    // Equal to the picture of the first password, byte for byte. One bullet per byte would draw
    // seven there and six here, and fail.
    EXPECT_EQ(Window::renderView(*field, 1)->pngData(), secret->pngData());
}

TEST(GroupedTableNotes, ShowTheSectionsNoteAndReloadOneRow)
{
    TestDriver driver;
    auto controller = std::make_shared<NotedRows>();
    driver.window().setRootViewController(controller);
    driver.runPending();
    TableView& table = controller->tableView();
    EXPECT_EQ(table.dataSource(), controller.get());
    // Asks the controller for the text, so the search follows the note if its wording changes.
    Label* note = labelWithText(table, controller->tableViewTitleForFooterInSection(table, 0));
    ASSERT_NE(note, nullptr);
    // Index paths are section first, then row: this is the second and last row of section 0.
    const gfx::Rect lastRow = table.rectForRowAtIndexPath({ 0, 1 });
    const gfx::Rect nextHeader = table.rectForHeaderInSection(1);
    EXPECT_GT(note->frame().y(), lastRow.maxY()) << "under its section";
    EXPECT_LE(note->frame().maxY(), nextHeader.y() + 0.5) << "above the next";
    EXPECT_GT(nextHeader.y() - lastRow.maxY(), 2 * 18.0) << "room for its two lines";

    // Taken after the first layout, so the difference below comes from the reload alone.
    const int before = controller->made;
    // Kept to compare addresses after the reload: the same pointer means that the row in the other
    // section kept its cell.
    TableViewCell* other = table.cellForRowAtIndexPath({ 1, 0 });
    table.reloadRowsAtIndexPaths({ { 0, 1 } }, TableViewRowAnimation::None);
    EXPECT_EQ(controller->made, before + 1) << "only that row is asked for";
    EXPECT_EQ(table.cellForRowAtIndexPath({ 1, 0 }), other);
    ASSERT_NE(table.cellForRowAtIndexPath({ 0, 1 }), nullptr);
    EXPECT_EQ(table.cellForRowAtIndexPath({ 0, 1 })->textLabel().text(), "Row 1 #" + std::to_string(before + 1));
}

TEST(NavigationBarTint, ColoursTheBarsGround)
{
    TestDriver driver;
    auto navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    driver.window().setRootViewController(navigation);
    driver.runPending();
    const gfx::Point probe { 5, 20 + 5 };
    const auto plain = driver.pixelAt(probe);
    // Red is 0 and blue is 222 of 255; the loose bounds below leave room for shading on the bar.
    navigation->navigationBar().setTintColor(gfx::Color(0, 151 / 255.0, 222 / 255.0));
    driver.runPending();
    const auto tinted = driver.pixelAt(probe);
    EXPECT_NE(plain, tinted);
    EXPECT_NEAR(tinted[2], 222, 30);
    EXPECT_LT(tinted[0], 60);
}

TEST(MailComposerHook, HearsEachDisappearanceOnce)
{
    TestDriver driver;
    auto root = std::make_shared<ViewController>();
    driver.window().setRootViewController(root);
    driver.runPending();
    // Holds plain pointers for comparing identity; `composer` keeps the object alive until the
    // comparison is done.
    std::vector<MailComposeViewController*> gone;
    MailComposeViewController::setDisappearanceHook([&gone](MailComposeViewController& c) { gone.push_back(&c); });
    auto composer = MailComposeViewController::create();
    ASSERT_NE(composer, nullptr);
    // Partial curl is shown as the platform's default rise.
    composer->setModalTransitionStyle(ModalTransitionStyle::PartialCurl);
    root->presentModalViewController(composer, true);
    driver.advance(1);
    EXPECT_EQ(composer->presentingViewController(), root.get());
    root->dismissModalViewControllerAnimated(true);
    driver.advance(1);
    // Comparing the whole list catches a second call as well as one that did not come.
    EXPECT_EQ(gone, std::vector<MailComposeViewController*> { composer.get() });
    // The hook is set on the class and refers to the local `gone`, so it must be cleared before
    // this function returns, or a later composer would write to a destroyed vector.
    MailComposeViewController::setDisappearanceHook(nullptr);
}
