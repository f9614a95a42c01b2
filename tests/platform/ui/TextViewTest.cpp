// The text view: the content size follows the wrapped text and the width, and a long text scrolls; editing with
// its delegate's consent, and the phone's keyboard panel while it edits.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "foundation/NotificationCenter.h"
#include "text/Font.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/testing/TestDriver.h"
#include "ui/textinput/TextView.h"
#include "ui/textinput/TextViewDelegate.h"

using namespace lumentra;
using namespace lumentra::ui;

// Drives a text view inside a test window and checks what it does with its text, its delegate and
// the keyboard. The first test changes the text and then the width, and reads the content size
// after each. The second records the delegate's calls as a list of strings, so that refusals,
// edits and endings are compared in one exact order. The third repeats focus and release on
// several device profiles and watches the window's keyboard frame, its notifications and its
// pixels. Pending work has to run before a new layout or the panel can be checked.
TEST(TextView, ItsContentSizeFollowsTheTextAndTheWidthAndALongTextScrolls)
{
    TestDriver driver;
    auto view = std::make_shared<TextView>(gfx::Rect(20, 100, 280, 200));
    view->setEditable(false);
    view->setFont(txt::Font::create("CharterC", 16));
    driver.window().addSubview(view);
    // With no text the content is the two margins alone, with no height kept for an empty line.
    EXPECT_EQ(view->contentSize(), gfx::Size(280, 2 * TextView::kMargin));
    view->setText("One line");
    const double oneLine = view->contentSize().height;
    EXPECT_GT(oneLine, 2 * TextView::kMargin);
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "A sentence that wraps within the box. ";
    view->setText(longText);
    const double tall = view->contentSize().height;
    // The view is 200 high, so only content taller than that gives the drag below something to
    // scroll.
    EXPECT_GT(tall, 200);
    view->setFrame({ 20, 100, 140, 200 });
    driver.runPending();
    // Half the width needs about twice the lines; asking for 1.5 times leaves room for where the
    // words happen to break.
    EXPECT_GT(view->contentSize().height, tall * 1.5) << "narrower, the text takes more lines";
    EXPECT_EQ(view->contentSize().width, 140);
    // The finger goes up 160 points, staying inside the view, which spans 100 to 300. The content
    // follows it, so the offset grows, and the check asks for only 100 of those points.
    driver.drag({ 90, 280 }, { 90, 120 });
    EXPECT_GT(view->contentOffset().y, 100);
    EXPECT_FALSE(view->isEditable());
}

namespace {

// Answers the delegate's questions as told and records what it hears.
struct EditingRecorder : TextViewDelegate {
    // Both answers are read at the time of each question, so a test can change the delegate's mind
    // between two taps.
    bool mayBegin = true;
    bool mayEnd = true;
    std::vector<std::string> heard;
    bool textViewShouldBeginEditing(TextView&) override
    {
        heard.push_back("should-begin");
        return mayBegin;
    }
    bool textViewShouldEndEditing(TextView&) override
    {
        heard.push_back("should-end");
        return mayEnd;
    }
    void textViewDidBeginEditing(TextView&) override { heard.push_back("began"); }
    void textViewDidEndEditing(TextView&) override { heard.push_back("ended"); }
    // The text is copied in as it stands after the change, so the list shows the result of each
    // key and not just that something changed.
    void textViewDidChange(TextView& view) override { heard.push_back("changed:" + view.text()); }
};

} // namespace

TEST(TextView, ATapStartsEditingWhenTheDelegateAgreesAndTheKeyboardTypesAtTheEnd)
{
    TestDriver driver;
    auto view = std::make_shared<TextView>(gfx::Rect(20, 60, 280, 120));
    view->setText("Note");
    EditingRecorder recorder;
    view->setDelegate(&recorder);
    driver.window().addSubview(view);
    recorder.mayBegin = false;
    driver.tap({ 100, 100 });
    EXPECT_FALSE(view->isFirstResponder()) << "the delegate said no";
    // With no first responder the typed text has nowhere to go, which typeText reports by
    // returning false.
    EXPECT_FALSE(driver.typeText("x"));
    recorder.mayBegin = true;
    driver.tap({ 100, 100 });
    ASSERT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(driver.typeText("s!"));
    EXPECT_TRUE(driver.pressBackspace());
    // The ÿ takes two bytes in UTF-8, so a delete that removed a single byte would leave a broken
    // character after the newline.
    EXPECT_TRUE(driver.typeText("\nÿ"));
    EXPECT_TRUE(driver.pressBackspace());
    EXPECT_EQ(view->text(), "Notes\n") << "the delete key takes a whole character";
    recorder.mayEnd = false;
    // A refused end leaves the view editing. The delegate hears the question but no "ended", and
    // the question is put again at the next attempt.
    EXPECT_FALSE(view->resignFirstResponder());
    EXPECT_TRUE(view->isFirstResponder());
    recorder.mayEnd = true;
    EXPECT_TRUE(view->resignFirstResponder());
    // The first "should-begin" is the refused tap, so no "began" follows it. Typing "s!" gives two
    // changes, one for each character, and each delete gives one more. The first "should-end" is
    // the refused one.
    const std::vector<std::string> expected { "should-begin", "should-begin", "began", "changed:Notes",
        "changed:Notes!", "changed:Notes", "changed:Notes\n", "changed:Notes\nÿ", "changed:Notes\n", "should-end",
        "should-end", "ended" };
    EXPECT_EQ(recorder.heard, expected);
    view->setEditable(false);
    driver.tap({ 100, 100 });
    EXPECT_FALSE(view->isFirstResponder()) << "a view that is not editable takes no keyboard";
}

TEST(TextView, OnAPhoneTheKeyboardPanelShowsWhileTheViewEditsAndFollowsTheOrientation)
{
    struct Case {
        DeviceProfile profile;
        double height; // 0: no panel
    };
    const Case cases[] = {
        { DeviceProfile::phone(1), 216 },
        { DeviceProfile::phone(2, InterfaceOrientation::LandscapeLeft), 162 },
        { DeviceProfile::pad(1), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        TestDriver driver(c.profile);
        // The size is read from the window, so the expected panel below fits both the upright and
        // the turned screen.
        const gfx::Rect screen = driver.window().bounds();
        auto view = std::make_shared<TextView>(gfx::Rect(0, 20, screen.width(), 80));
        driver.window().addSubview(view);
        driver.runPending();
        EXPECT_EQ(driver.window().keyboardFrame(), gfx::Rect());
        std::vector<std::string> told;
        auto& center = fnd::NotificationCenter::defaultCenter();
        // The observers write into a list local to this pass of the loop, while the notification
        // centre is shared, so both are removed before the pass ends.
        const auto showing = center.addObserver(ui::UIKeyboardWillShowNotification, [&](const fnd::Notification& note) {
            EXPECT_EQ(note.object, &driver.window());
            told.push_back("show");
        });
        const auto hiding = center.addObserver(
            ui::UIKeyboardWillHideNotification, [&](const fnd::Notification&) { told.push_back("hide"); });
        ASSERT_TRUE(view->becomeFirstResponder());
        driver.runPending();
        // The second run gives a repeated notification the chance to appear; the list compared at
        // the end allows one "show".
        driver.runPending();
        // The panel spans the full width and rests on the bottom edge, so its top is the screen
        // height less its own. An empty rectangle stands for no panel.
        const gfx::Rect expected
            = c.height > 0 ? gfx::Rect(0, screen.height() - c.height, screen.width(), c.height) : gfx::Rect();
        EXPECT_EQ(driver.window().keyboardFrame(), expected);
        if (c.height > 0) {
            // The height in the name, as in keyboard-216.png and keyboard-162.png, keeps one
            // case's picture from replacing the other's.
            driver.snapshot(test::artifactsDir() + "/keyboard-" + std::to_string(int(c.height)) + ".png");
            const auto panel = driver.pixelAt({ 2, screen.height() - 2 });
            EXPECT_GT(panel[2], panel[0]) << "the panel's blue-grey at the bottom";
            // The panel takes a tap; the view under it would otherwise keep nothing of it.
            EXPECT_EQ(driver.window().hitTest({ 10, screen.height() - 10 }, nullptr)->superview(), &driver.window());
        }
        view->resignFirstResponder();
        driver.runPending();
        EXPECT_EQ(driver.window().keyboardFrame(), gfx::Rect());
        // Told once each way, and only where the panel shows.
        const std::vector<std::string> both { "show", "hide" };
        EXPECT_EQ(told, c.height > 0 ? both : std::vector<std::string>());
        center.removeObserver(showing);
        center.removeObserver(hiding);
        if (c.height > 0) {
            // The same corner pixel that showed the panel must have lost its light blue, so the
            // panel is gone from the drawing as well as from the frame.
            EXPECT_FALSE(driver.pixelAt({ 2, screen.height() - 2 })[2] > 150);
        }
    }
}
