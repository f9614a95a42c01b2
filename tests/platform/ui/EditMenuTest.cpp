// The first responder, the shared edit menu (placement, items, touches on and off it), the general pasteboard and
// the saved-photos album.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "graphics/BitmapContext.h"
#include "graphics/Image.h"
#include "support/TestSupport.h"
#include "ui/presentation/MenuController.h"
#include "ui/textinput/Pasteboard.h"
#include "ui/core/SavedPhotosAlbum.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/Window.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

// A view that may become first responder and records the menu actions and touches it gets.
class ActionView : public View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return acceptsFirst; }
    // Both answers come from flags that a test can flip while the view is in use, to make it
    // refuse to become or to stop being first responder.
    bool canResignFirstResponder() const override { return resigns; }
    bool performMenuAction(const std::string& action) override
    {
        // This one name is left to the base class and is not recorded.
        if (action == "unknown") return View::performMenuAction(action);
        actions.push_back(action);
        return true;
    }
    // Counts touches that begin, which tells a test whether a touch on or beside the menu got
    // through to the view.
    void touchesBegan(const TouchSet&, const Event&) override { ++touchesBegun; }

    bool acceptsFirst = true;
    bool resigns = true;
    std::vector<std::string> actions;
    int touchesBegun = 0;
};

// The window holds the view as well, so the view is destroyed only once it is removed and the
// caller's pointer is dropped too.
std::shared_ptr<ActionView> addActionView(Window& window, const gfx::Rect& frame)
{
    auto view = std::make_shared<ActionView>(frame);
    window.addSubview(view);
    return view;
}

// Each item is a title and an action: the titles are what the bar shows and what a test presses,
// the actions are what the responder receives.
const std::vector<MenuItem> kItems { { "Copy", "copy" }, { "Note", "note" }, { "Share", "share" } };

// The menu is one shared object, so its items and target are replaced before it is shown; what an
// earlier use set does not remain. The target rect is given in the view's own coordinates.
void showMenu(View& view, const gfx::Rect& target, bool animated = false)
{
    auto& menu = MenuController::sharedMenuController();
    menu.setMenuItems(kItems);
    menu.setTargetRect(target, view);
    menu.setMenuVisible(true, animated);
}

} // namespace

TEST(FirstResponder, TheWindowKeepsOneAndAskedResponderMayRefuse)
{
    TestDriver driver;
    auto a = addActionView(driver.window(), gfx::Rect(0, 20, 100, 100));
    auto b = addActionView(driver.window(), gfx::Rect(0, 200, 100, 100));
    // Never added to the window, for the case of a responder with nowhere to be first.
    ActionView outside(gfx::Rect(0, 0, 10, 10));

    EXPECT_FALSE(outside.becomeFirstResponder()) << "no window";
    ASSERT_TRUE(a->becomeFirstResponder());
    EXPECT_EQ(driver.window().firstResponder(), a.get());
    EXPECT_TRUE(a->becomeFirstResponder()) << "already first";

    // A change needs the consent of both sides: b accepts, but a will not resign, so a stays
    // first.
    a->resigns = false;
    EXPECT_FALSE(b->becomeFirstResponder()) << "the present one refuses to resign";
    EXPECT_EQ(driver.window().firstResponder(), a.get());
    a->resigns = true;
    EXPECT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    EXPECT_TRUE(b->isFirstResponder());

    // Refusing to become first does not stop b from resigning; it only blocks the next request,
    // which leaves the window with none.
    b->acceptsFirst = false;
    EXPECT_TRUE(b->resignFirstResponder());
    EXPECT_FALSE(b->becomeFirstResponder());
    EXPECT_EQ(driver.window().firstResponder(), nullptr);

    ASSERT_TRUE(a->becomeFirstResponder());
    // Removal drops the window's reference and the reset drops the last one, so the view is
    // destroyed without having resigned itself.
    a->removeFromSuperview();
    a.reset();
    EXPECT_EQ(driver.window().firstResponder(), nullptr) << "a destroyed first responder leaves none";
}

TEST(EditMenu, BarSitsAboveTheTargetOrBelowItWithoutRoom)
{
    struct Case {
        const char* name;
        gfx::Rect target;
        bool above;
    };
    // The second target starts at y 30, which leaves too little room over it below the status bar,
    // so the bar goes underneath. The third is centred on x 310, where a bar centred on it would
    // pass the screen's edge at 320.
    const Case cases[] = {
        { "mid-screen", gfx::Rect(100, 200, 80, 20), true },
        { "just under the status bar", gfx::Rect(100, 30, 80, 20), false },
        { "right edge", gfx::Rect(300, 300, 20, 20), true },
    };
    for (double scale : { 1.0, 2.0 }) {
        TestDriver driver(DeviceProfile::phone(scale));
        // The view fills the window, so the target's coordinates are the same in both and can be
        // compared directly below.
        auto view = addActionView(driver.window(), driver.window().bounds());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
            showMenu(*view, c.target);
            auto menu = driver.visibleMenu();
            ASSERT_TRUE(menu);
            EXPECT_EQ(menu->titles, (std::vector<std::string> { "Copy", "Note", "Share" }));
            EXPECT_EQ(menu->targetRect, c.target);
            if (c.above)
                EXPECT_LE(menu->frame.maxY(), c.target.minY());
            else
                EXPECT_GE(menu->frame.minY(), c.target.maxY());
            // The bar stays within the 320-point width and clear of the status bar, wherever the
            // target lies.
            EXPECT_GE(menu->frame.minX(), 0);
            EXPECT_LE(menu->frame.maxX(), 320);
            EXPECT_GE(menu->frame.minY(), Window::kStatusBarHeight);
            // Dark bar, light titles.
            const auto px = driver.pixelAt(gfx::Point(menu->frame.minX() + 3, menu->frame.midY()));
            // The sample is 3 points from the bar's left end at mid-height, beside the first title
            // rather than on it.
            EXPECT_LT(px[0], 60);
            // The menu is shared between the cases, so it is hidden before the next one shows it
            // anew.
            MenuController::sharedMenuController().setMenuVisible(false, false);
        }
    }
}

TEST(EditMenu, PressingAnItemHidesTheMenuAndPerformsItOnTheFirstResponder)
{
    TestDriver driver;
    auto target = addActionView(driver.window(), gfx::Rect(0, 20, 320, 460));
    // A separate view of one point is made first responder, so the test can tell whether the
    // action goes to the responder or to the view that the menu points at.
    auto first = addActionView(driver.window(), gfx::Rect(0, 0, 1, 1));
    ASSERT_TRUE(first->becomeFirstResponder());
    showMenu(*target, gfx::Rect(100, 200, 80, 20), true);
    // The menu was shown with animation, so the clock moves on half a second before the press.
    driver.advance(0.5);

    ASSERT_TRUE(driver.pressMenuItem("Note"));
    EXPECT_EQ(first->actions, (std::vector<std::string> { "note" }));
    EXPECT_TRUE(target->actions.empty());
    EXPECT_EQ(target->touchesBegun, 0) << "the touch on the menu reaches nothing under it";
    EXPECT_FALSE(driver.visibleMenu());
    // Pressing hid the menu, so another of its items can no longer be found.
    EXPECT_FALSE(driver.pressMenuItem("Copy"));
}

TEST(EditMenu, AFingerElsewhereHidesTheMenuAndItsTouchGoesOn)
{
    TestDriver driver;
    auto view = addActionView(driver.window(), gfx::Rect(0, 20, 320, 460));
    ASSERT_TRUE(view->becomeFirstResponder());
    showMenu(*view, gfx::Rect(100, 200, 80, 20));
    ASSERT_TRUE(driver.visibleMenu());

    // The menu sits above y 200, so this touch lands away from it but still on the view. It both
    // hides the menu and counts as a touch on the view.
    driver.tap(gfx::Point(160, 400));
    EXPECT_FALSE(driver.visibleMenu());
    EXPECT_EQ(view->touchesBegun, 1);
    EXPECT_TRUE(view->actions.empty());
}

TEST(EditMenu, AVisibleMenuMovesAndTakesNewItemsAtOnce)
{
    TestDriver driver;
    auto view = addActionView(driver.window(), driver.window().bounds());
    showMenu(*view, gfx::Rect(100, 300, 80, 20));
    // Taken before the two changes, which follow with no turn of the loop or hiding between them.
    const auto before = driver.visibleMenu();
    auto& menu = MenuController::sharedMenuController();
    menu.setTargetRect(gfx::Rect(100, 150, 80, 20), *view);
    menu.setMenuItems({ { "Only", "only" } });
    const auto after = driver.visibleMenu();
    ASSERT_TRUE(before && after);
    // The target went up from y 300 to 150, and the bar follows it.
    EXPECT_LT(after->frame.minY(), before->frame.minY());
    EXPECT_EQ(after->titles, (std::vector<std::string> { "Only" }));

    // The local pointer keeps the view alive, so the menu is asked to show for a target that
    // exists but is in no window.
    view->removeFromSuperview();
    menu.setMenuVisible(true, false);
    EXPECT_FALSE(menu.isMenuVisible()) << "a target outside any window shows nothing";
}

TEST(EditMenu, SnapshotsAtBothScales)
{
    for (double scale : { 1.0, 2.0 }) {
        TestDriver driver(DeviceProfile::phone(scale));
        auto view = addActionView(driver.window(), driver.window().bounds());
        view->setBackgroundColor(gfx::Color::whiteColor());
        showMenu(*view, gfx::Rect(60, 200, 200, 20));
        driver.runPending();
        // The scale is part of the file name, so the two pictures do not overwrite each other.
        const std::string path = test::artifactsDir() + "/edit-menu-" + std::to_string(int(scale)) + "x.png";
        EXPECT_TRUE(driver.snapshot(path));
    }
}

TEST(Pasteboard, HoldsOneStringOrOneImageAndForwardsStrings)
{
    TestDriver driver;
    auto& board = Pasteboard::generalPasteboard();
    std::vector<std::string> forwarded;
    board.setStringForwarder([&](const std::string& s) { forwarded.push_back(s); });
    // The test starts from a board without a string, even though the board is a shared object.
    EXPECT_FALSE(driver.pasteboardString());

    board.setString("Call me Ishmael.");
    EXPECT_EQ(driver.pasteboardString(), "Call me Ishmael.");
    auto bitmap = gfx::BitmapContext::create(3, 2);
    board.setImage(gfx::Image::withContext(*bitmap));
    EXPECT_FALSE(driver.pasteboardString()) << "an image replaces the string";
    ASSERT_TRUE(driver.pasteboardImage());
    // An empty string is still a set: it replaces the image and is forwarded like the other one.
    board.setString("");
    EXPECT_FALSE(driver.pasteboardImage());
    // Two entries only, so setting the image forwarded nothing.
    EXPECT_EQ(forwarded, (std::vector<std::string> { "Call me Ishmael.", "" }));
    // The forwarder refers to a local vector, while the board outlives this test, so it is cleared
    // before the vector goes.
    board.setStringForwarder({});
}

class SavedPhotosAlbumTest : public ::testing::Test {
protected:
    // Points the home folder at a new temporary directory before the test body runs, so the album
    // path asked for later lies inside it.
    void SetUp() override { fnd::AppHome::setRoot(m_home.path()); }
    test::TempDir m_home;
};

TEST_F(SavedPhotosAlbumTest, EachPictureGetsANewWholePngAndNoneIsWrittenOver)
{
    // The sides differ, so an image read back with width and height exchanged would be noticed.
    auto bitmap = gfx::BitmapContext::create(7, 5);
    bitmap->setFillColor(gfx::Color::redColor());
    bitmap->fillRect(gfx::Rect(0, 0, 7, 5));
    const auto image = gfx::Image::withContext(*bitmap);

    const std::string folder = SavedPhotosAlbum::folderPath();
    EXPECT_EQ(folder, m_home.path() + "/Saved Photos");
    // A file already under the first name stays as it was.
    ::mkdir(folder.c_str(), 0755);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the album looks for a free name.
    std::ofstream(folder + "/IMG_0001.png") << "mine";

    // The two ways of saving are used in turn. This one returns the path; the next returns none
    // here, so its file is found through the list of paths.
    const std::string first = SavedPhotosAlbum::writeImage(*image);
    imageWriteToSavedPhotosAlbum(*image);
    const auto paths = SavedPhotosAlbum::imagePaths();
    // The list includes the file put there by hand. The test must stop if the count is wrong,
    // because paths[2] is read below.
    ASSERT_EQ(paths.size(), 3u);
    // Number 1 is taken, so the first picture gets 0002 and the second 0003.
    EXPECT_EQ(first, folder + "/IMG_0002.png");
    EXPECT_EQ(paths[2], folder + "/IMG_0003.png");
    std::ifstream mine(folder + "/IMG_0001.png");
    std::string text;
    mine >> text;
    EXPECT_EQ(text, "mine");
    for (const std::string& path : { paths[1], paths[2] }) {
        // Decoding the files again shows that they are complete pictures, not just names in the
        // folder.
        auto back = gfx::Image::contentsOfFile(path);
        ASSERT_TRUE(back) << path;
        EXPECT_EQ(back->size().width, 7);
        EXPECT_EQ(back->size().height, 5);
    }
    // No temporary file is left behind.
    size_t entries = 0;
    // Counts whatever the folder holds rather than what the album lists, so a stray file of
    // another kind would raise the number.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 3u);
}
