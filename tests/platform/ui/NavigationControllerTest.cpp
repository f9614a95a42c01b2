// The navigation controller: pushes and pops sliding on the clock with their appearance calls, the stack's
// edge cases, the bar's title and buttons (tapped through the test driver), hiding the bar, and how the bar
// looks.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ControllerRecorder.h"
#include "support/TestSupport.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationItem.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/TextDrawing.h"
#include "ui/core/View.h"

using namespace lumentra;
using namespace lumentra::ui;
using namespace lumentra::ui::testing;
using Calls = std::vector<std::string>;

namespace {

// Each test starts with a navigation controller on screen whose stack holds just root, titled
// "Library", and with an empty log.
class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_shared<Log>();
        root = recorder("root", log);
        root->setTitle("Library");
        navigation = std::make_shared<NavigationController>(root);
        driver.window().setRootViewController(navigation);
        // Calls recorded while root came on screen are dropped, so the tests' expected lists start
        // with their own first push.
        log->clear();
    }
    // The new controller records into the fixture's log, so calls of different controllers stand
    // in one list in the order they were made.
    std::shared_ptr<RecordingController> make(const std::string& name, const std::string& title = "")
    {
        auto controller = recorder(name, log);
        controller->setTitle(title);
        return controller;
    }
    const NavigationBar& bar() { return navigation->navigationBar(); }
    // "(none)" stands for the absence of a button, which keeps it apart from a button whose title
    // is empty.
    std::string leftTitle() { return bar().leftButton() ? bar().leftButton()->currentTitle() : "(none)"; }
    std::string rightTitle() { return bar().rightButton() ? bar().rightButton()->currentTitle() : "(none)"; }

    // Declared first, so it is destroyed last, after the fixture has let go of its controllers.
    TestDriver driver { DeviceProfile::phone(1) };
    std::shared_ptr<Log> log;
    std::shared_ptr<RecordingController> root;
    std::shared_ptr<NavigationController> navigation;
};

} // namespace

TEST_F(NavigationTest, APushSlidesInOnTheClockAndAPopSlidesOut)
{
    auto book = make("book", "Moby Dick");
    navigation->pushViewController(book, true);
    // The incoming view is loaded before either controller hears that it is about to change. The
    // two "did" calls are missing here because they wait for the end of the slide.
    EXPECT_EQ(*log,
        (Calls {
            "book loadView", "book viewDidLoad", "root viewWillDisappear animated", "book viewWillAppear animated" }));
    EXPECT_EQ(navigation->topViewController(), book.get());
    EXPECT_EQ(book->navigationController(), navigation.get());
    EXPECT_TRUE(navigation->isTransitioning());

    // This stops partway through the slide. The later step of 0.2 brings the total to 0.375
    // seconds, by which time the slide must be over.
    driver.advance(0.175);
    // The new view travels from the right edge, at 320, to 0, so a position strictly between the
    // two shows that it is moving.
    const double x = book->view().frame().x();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 320);
    EXPECT_LT(root->view().frame().x(), 0) << "the old view moves out to the left";
    // Both views have to be in the navigation controller's view during the slide. The old one is
    // taken out when the slide ends.
    EXPECT_EQ(root->view().superview(), &navigation->view());
    log->clear();

    driver.advance(0.2);
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_EQ(*log, (Calls { "root viewDidDisappear animated", "book viewDidAppear animated" }));
    // The bar takes the top 44 points and the view the rest: 44 + 416 = 460, the height a view
    // gets when the bar is hidden.
    EXPECT_EQ(book->view().frame(), gfx::Rect(0, 44, 320, 416));
    EXPECT_EQ(root->view().superview(), nullptr) << "the covered view leaves";

    log->clear();
    // The popped controller is returned at once, while its view is still sliding out. Its link to
    // the navigation controller is checked after the slide.
    std::shared_ptr<ViewController> popped = navigation->popViewControllerAnimated(true);
    EXPECT_EQ(popped, book);
    EXPECT_EQ(*log, (Calls { "book viewWillDisappear animated", "root viewWillAppear animated" }));
    driver.advance(0.175);
    EXPECT_GT(book->view().frame().x(), 0) << "the popped view moves out to the right";
    driver.advance(0.2);
    EXPECT_EQ(log->back(), "root viewDidAppear animated");
    EXPECT_EQ(book->navigationController(), nullptr);
    EXPECT_EQ(book->view().superview(), nullptr);
    EXPECT_EQ(root->view().frame(), gfx::Rect(0, 44, 320, 416));
    // With one controller left a pop returns null and takes nothing off, so the stack does not
    // become empty this way.
    EXPECT_EQ(navigation->popViewControllerAnimated(true), nullptr) << "the root stays";
}

TEST_F(NavigationTest, StackEdgeCases)
{
    auto a = make("a"), b = make("b"), c = make("c");
    navigation->pushViewController(a, true);
    // A push while one moves finishes the moving one first, its calls complete.
    navigation->pushViewController(b, true);
    // The log was not cleared after the first push, so it shows the whole order. The two "did"
    // calls of the first push come before "b loadView": the running slide is completed before the
    // next controller is touched.
    EXPECT_EQ(*log,
        (Calls { "a loadView", "a viewDidLoad", "root viewWillDisappear animated", "a viewWillAppear animated",
            "root viewDidDisappear animated", "a viewDidAppear animated", "b loadView", "b viewDidLoad",
            "a viewWillDisappear animated", "b viewWillAppear animated" }));
    // One second is more than the slide takes, so b has arrived before c is pushed without
    // animation.
    driver.advance(1);
    navigation->pushViewController(c, false);
    // Pushing one already in the stack, the navigation controller itself or nothing changes nothing.
    navigation->pushViewController(a, false);
    // A controller that contained itself would make a cycle of parents, so this push has to be
    // refused like the duplicate and the null one.
    navigation->pushViewController(navigation, false);
    navigation->pushViewController(nullptr, false);
    // The four are root, a, b and c. The three refused pushes added nothing, and the duplicate
    // push of a did not remove the controllers above it.
    ASSERT_EQ(navigation->viewControllers().size(), 4u);

    log->clear();
    const auto popped = navigation->popToRootViewControllerAnimated(false);
    ASSERT_EQ(popped.size(), 3u);
    // The popped controllers come in stack order, lowest first: a, b, c. The former top is
    // therefore the last.
    EXPECT_EQ(popped[0], a);
    EXPECT_EQ(popped[2], c);
    // Without animation the "will" and "did" calls all arrive before the pop returns, with no step
    // of the clock, and none carries the word "animated". The covered controllers a and b were not
    // visible, so they get no calls.
    EXPECT_EQ(
        *log, (Calls { "c viewWillDisappear", "root viewWillAppear", "c viewDidDisappear", "root viewDidAppear" }))
        << "only the top one and the revealed one hear of it";
    for (const auto& controller : popped) EXPECT_EQ(controller->parentViewController(), nullptr);
    EXPECT_TRUE(navigation->popToRootViewControllerAnimated(false).empty());
    // c was popped just above. A target that is not in the stack gives an empty result instead of
    // popping down to the root.
    EXPECT_TRUE(navigation->popToViewController(c.get(), false).empty()) << "not in the stack";

    // Off screen a navigation controller changes its stack without appearance calls.
    auto offscreen = std::make_shared<NavigationController>(make("x"));
    log->clear();
    // The push asks for animation, but with nothing on screen there is no slide to run, so no
    // transition is left open below.
    offscreen->pushViewController(make("y"), true);
    offscreen->view();
    // Building the navigation controller's view loads no more than the top controller's view. x is
    // covered by y and stays unloaded.
    EXPECT_EQ(*log, (Calls { "y loadView", "y viewDidLoad" }));
    EXPECT_FALSE(offscreen->isTransitioning());
}

TEST_F(NavigationTest, TheBarShowsTheTopItemWithABackButtonAndItsButtons)
{
    // The bar takes up changes at the next turn, so a turn has to run before its title and buttons
    // are read.
    driver.runPending();
    EXPECT_EQ(bar().titleLabel().text(), "Library");
    EXPECT_EQ(leftTitle(), "(none)") << "no back button at the root";

    // One arrangement of the two items that decide the left button: belowTitle and backItem go on
    // the controller underneath, while hidesBack and leftItem go on the pushed one.
    struct Row {
        const char* name;
        std::string belowTitle;
        std::shared_ptr<BarButtonItem> backItem;
        bool hidesBack;
        std::shared_ptr<BarButtonItem> leftItem;
        const char* expectedLeft;
    };
    // The rows show what goes before what. A left item replaces the back button, and hiding
    // removes it. Otherwise the title comes from the back item underneath, then from the title
    // underneath, and last from the word "Back".
    const Row rows[] = {
        { "the title below", "Library", nullptr, false, nullptr, "Library" },
        { "no title below", "", nullptr, false, nullptr, "Back" },
        { "a back item below", "Library",
            std::make_shared<BarButtonItem>("Shelf", BarButtonItemStyle::Bordered, nullptr), false, nullptr, "Shelf" },
        { "hidden", "Library", nullptr, true, nullptr, "(none)" },
        { "a left item instead", "Library", nullptr, false,
            std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, nullptr), "Cancel" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The back button describes the screen it returns to, so its title and back item are set
        // on root and not on the pushed controller.
        root->setTitle(row.belowTitle);
        // root is shared by the rows, so a null back item matters too: it clears the one an
        // earlier row left. After the last row it is null again, which is why the back button
        // further down reads "Books".
        root->navigationItem().setBackBarButtonItem(row.backItem);
        // A fresh controller for each row keeps a hidden back button or a left item from carrying
        // over to the next.
        auto top = make("top", "Chapter One");
        top->navigationItem().setHidesBackButton(row.hidesBack);
        top->navigationItem().setLeftBarButtonItem(row.leftItem);
        navigation->pushViewController(top, false);
        driver.runPending();
        EXPECT_EQ(bar().titleLabel().text(), "Chapter One");
        EXPECT_EQ(leftTitle(), row.expectedLeft);
        // Returning to root lets the next row push onto the same two-level stack.
        navigation->popViewControllerAnimated(false);
    }

    // A change of the shown item reaches the bar at the next turn.
    root->setTitle("Books");
    // The right item and the second title are set after the push, and one turn then has to bring
    // both to the bar. "Notes" is replaced before the bar is read.
    auto top = make("top", "Notes");
    navigation->pushViewController(top, false);
    int edits = 0;
    // The action captures the counter by reference, so the item must not be tapped after this
    // test's locals are gone.
    auto edit = std::make_shared<BarButtonItem>(BarButtonSystemItem::Edit, [&](BarButtonItem&) { ++edits; });
    top->navigationItem().setRightBarButtonItem(edit);
    top->setTitle("All notes");
    driver.runPending();
    EXPECT_EQ(bar().titleLabel().text(), "All notes");
    EXPECT_EQ(rightTitle(), "Edit");
    EXPECT_TRUE(driver.pressButton("Edit"));
    EXPECT_EQ(edits, 1);
    edit->setEnabled(false);
    EXPECT_FALSE(driver.pressButton("Edit")) << "a disabled item cannot be tapped";
    // The refused tap must not reach the action either: the count stays at 1 from the tap before.
    EXPECT_EQ(edits, 1);

    // The back button pops, animated.
    EXPECT_TRUE(driver.pressButton("Books"));
    EXPECT_TRUE(navigation->isTransitioning());
    // Half a second outlasts the slide. The bar's title is read after that, when root is on top
    // again.
    driver.advance(0.5);
    EXPECT_EQ(navigation->topViewController(), root.get());
    EXPECT_EQ(bar().titleLabel().text(), "Books");
}

TEST_F(NavigationTest, HidingTheBarGivesTheTopViewTheWholeHeight)
{
    auto reader = make("reader");
    navigation->pushViewController(reader, false);
    EXPECT_EQ(reader->view().frame(), gfx::Rect(0, 44, 320, 416));
    // Without animation the view gets its new frame before the call returns, so the first check
    // runs no turn.
    navigation->setNavigationBarHidden(true, false);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    // The 44 points of the bar go to the view: 44 + 416 = 460, starting at 0.
    EXPECT_EQ(reader->view().frame(), gfx::Rect(0, 0, 320, 460));
    // The pending layout works out the frame again. If it did not take the hidden bar into
    // account, it would put the view back at 44.
    driver.runPending();
    EXPECT_EQ(reader->view().frame(), gfx::Rect(0, 0, 320, 460)) << "layout keeps it";

    // The arguments are hidden, then animated, so this brings the bar back with a slide.
    navigation->setNavigationBarHidden(false, true);
    // After 0.1 seconds the view's top is between 0 and 44, so the view moves down along with the
    // bar and does not jump. By 0.3 seconds it has settled.
    driver.advance(0.1);
    const double top = reader->view().frame().y();
    EXPECT_GT(top, 0);
    EXPECT_LT(top, 44);
    driver.advance(0.2);
    EXPECT_EQ(reader->view().frame(), gfx::Rect(0, 44, 320, 416));
    EXPECT_FALSE(navigation->navigationBar().isHidden());

    // A phone held sideways has a lower bar.
    reader->allowsLandscape = true;
    // The frames below are those of a sideways screen, so the test stops here if the rotation is
    // refused. The shown controller has to allow landscape first.
    ASSERT_TRUE(driver.rotate(InterfaceOrientation::LandscapeLeft));
    driver.runPending();
    // The bar is 32 points high instead of 44 and spans the 480-point side. The view gets the
    // rest: 32 + 268 = 300, which is 20 less than the 320-point side, the same 20 that upright
    // leaves 460 of 480.
    EXPECT_EQ(navigation->navigationBar().frame(), gfx::Rect(0, 0, 480, 32));
    EXPECT_EQ(reader->view().frame(), gfx::Rect(0, 32, 480, 268));
}

TEST(NavigationBarLook, DefaultAndBlackBarsOnEveryScale)
{
    for (const double scale : { 1.0, 2.0 }) {
        for (const BarStyle style : { BarStyle::Default, BarStyle::Black }) {
            // The name, such as "black-2x", labels failures and also the snapshot, so the four
            // combinations do not overwrite each other's picture.
            const std::string name = std::string(style == BarStyle::Default ? "default" : "black") + "-"
                + std::to_string(int(scale)) + "x";
            SCOPED_TRACE(name);
            TestDriver driver(DeviceProfile::phone(scale));
            auto shelf = std::make_shared<ViewController>();
            shelf->setTitle("Library");
            auto book = std::make_shared<ViewController>();
            book->setTitle("War and Peace, Volume One");
            // The white background gives the pixel check below the bar a known colour to find.
            book->view().setBackgroundColor(gfx::Color::whiteColor());
            book->navigationItem().setRightBarButtonItem(
                std::make_shared<BarButtonItem>("Done", BarButtonItemStyle::Done, nullptr));
            auto navigation = std::make_shared<NavigationController>(shelf);
            navigation->navigationBar().setBarStyle(style);
            // The push comes before the controller is in the window, so the first picture already
            // shows the final state with a back button.
            navigation->pushViewController(book, false);
            driver.window().setRootViewController(navigation);
            driver.runPending();
            ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-navigation-bar-" + name + ".png"));

            // Points are in window coordinates, where the bar starts at 20, so y = 22 is two
            // points below its top edge.
            const auto fill = driver.pixelAt({ 100, 22 });
            if (style == BarStyle::Default) {
                // Index 0 is red and index 2 is blue. The default bar must lean to blue, while the
                // black one needs a red value under 40 of 255.
                EXPECT_GT(fill[2], fill[0]) << "blue-grey";
            } else {
                EXPECT_LT(fill[0], 40);
            }
            // This point lies well below the bar, and all four channels at 255 mean opaque white:
            // the bar's drawing does not spill over the content.
            EXPECT_EQ(driver.pixelAt({ 160, 300 }), (std::array<uint8_t, 4> { 255, 255, 255, 255 }));
            const NavigationBar& bar = navigation->navigationBar();
            ASSERT_TRUE(bar.leftButton());
            ASSERT_TRUE(bar.rightButton());
            EXPECT_EQ(bar.leftButton()->currentTitle(), "Library");
            // The back button's arrow: white ink at its left end, before the title.
            int arrowInk = 0;
            // The button's frame is in the bar's coordinates, so 20 is added to y to get the
            // window coordinates that pixelAt takes.
            const gfx::Rect back = bar.leftButton()->frame().offsetBy(0, 20);
            // The scan covers 12 points across, starting 6 points in, and leaves out 4 points at
            // the top and bottom to stay off the button's edges. Half-point steps match the pixel
            // pitch at scale 2.
            for (double y = back.minY() + 4; y < back.maxY() - 4; y += 0.5)
                for (double x = back.minX() + 6; x < back.minX() + 18; x += 0.5)
                    if (driver.pixelAt({ x, y })[0] > 220) ++arrowInk;
            EXPECT_GT(arrowInk, 3);
            EXPECT_LT(bar.leftButton()->frame().maxX(), bar.titleLabel().frame().minX()) << "the title between";
            EXPECT_GT(bar.rightButton()->frame().minX(), bar.titleLabel().frame().maxX());
            // The sample is taken 3 points in from the button's top left corner, with the same 20
            // added to y as for the back button.
            const auto done
                = driver.pixelAt({ bar.rightButton()->frame().x() + 3, 20 + bar.rightButton()->frame().y() + 3 });
            EXPECT_GT(done[2], 150) << "the Done button is blue";
        }
    }
}

// Items can lose their bar in two ways, and both are covered: "Old" is replaced while the bar is
// shown, and "New" is still in place when the bar itself is destroyed.
TEST(NavigationBarItems, AnItemThatOutlivesItsBarChangesSafely)
{
    TestDriver driver(DeviceProfile::phone(1));
    auto controller = std::make_shared<ViewController>();
    auto old = std::make_shared<BarButtonItem>("Old", BarButtonItemStyle::Bordered, nullptr);
    controller->navigationItem().setRightBarButtonItem(old);
    {
        // The inner scope ends the navigation controller's life, and with it the bar's, while
        // controller and old live on outside it.
        auto navigation = std::make_shared<NavigationController>(controller);
        driver.window().setRootViewController(navigation);
        driver.runPending();
        // Replaced while shown: the bar watches the new button, the old one is left behind.
        controller->navigationItem().setRightBarButtonItem(
            std::make_shared<BarButtonItem>("New", BarButtonItemStyle::Done, nullptr));
        driver.runPending();
        EXPECT_EQ(navigation->navigationBar().rightButton()->currentTitle(), "New");
        // The window shares ownership of its root controller. Unless it lets go here, the
        // navigation controller and its bar would survive the scope and the changes below would
        // still reach a living bar.
        driver.window().setRootViewController(nullptr);
        // controller is the root of this stack, so the pop takes nothing off.
        navigation->popViewControllerAnimated(false);
    }
    // The bar is gone; the items it watched change without reaching it.
    old->setTitle("Still here");
    controller->navigationItem().setTitle("Gone");
    // This is the "New" item, which the bar was showing when it was destroyed.
    controller->navigationItem().rightBarButtonItem()->setEnabled(false);
}

TEST(NavigationBarLook, TheTitleIsCentredAndMovesOffCentreBeforeItIsCut)
{
    // centred says that the title's middle must be the bar's middle, and whole that the title's
    // frame must be wide enough for the full text.
    struct Row {
        const char* title;
        const char* back;
        bool centred;
        bool whole;
    };
    const Row rows[] = {
        { "Notes", "Library", true, true },
        // Too wide for the room the long back button leaves on both sides, not for the space between.
        { "War and Peace", "My Library", false, true },
        { "War and Peace, Volume One: The Years Before", "Library", false, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        TestDriver driver(DeviceProfile::phone(1));
        auto shelf = std::make_shared<ViewController>();
        shelf->setTitle(row.back);
        auto book = std::make_shared<ViewController>();
        book->setTitle(row.title);
        book->navigationItem().setRightBarButtonItem(
            std::make_shared<BarButtonItem>("Done", BarButtonItemStyle::Done, nullptr));
        auto navigation = std::make_shared<NavigationController>(shelf);
        navigation->pushViewController(book, false);
        driver.window().setRootViewController(navigation);
        driver.runPending();
        const NavigationBar& bar = navigation->navigationBar();
        const gfx::Rect title = bar.titleLabel().frame();
        // Whatever the title's length, it must stay clear of both buttons, so a long title gives
        // way to them and not the reverse.
        EXPECT_LT(bar.leftButton()->frame().maxX(), title.minX());
        EXPECT_GT(bar.rightButton()->frame().minX(), title.maxX());
        // This is the text's natural width on one line. The limit of a million points is wide
        // enough that nothing is cut while measuring.
        const double needed
            = sizeWithFont(row.title, bar.titleLabel().font(), { 1e6, 44 }, 1, LineBreakMode::TailTruncation).width;
        // The comparison works both ways: a whole title needs at least its natural width, and the
        // cut one must have received less.
        EXPECT_EQ(title.width() >= needed, row.whole);
        if (row.centred) {
            // Title frame and bar bounds are both in the bar's coordinates, so their middles can
            // be compared directly.
            EXPECT_DOUBLE_EQ(title.midX(), bar.bounds().midX());
        }
    }
}

namespace {

// Writes each announcement as one line of text, such as "will show Book animated". The log is
// shared with the test, so the lines can still be read after the delegate has been destroyed.
struct ShowingDelegate : NavigationControllerDelegate {
    explicit ShowingDelegate(std::shared_ptr<Log> calls)
        : log(std::move(calls))
    {
    }
    void navigationControllerWillShowViewController(
        NavigationController&, ViewController& shown, bool animated) override
    {
        log->push_back("will show " + shown.title() + (animated ? " animated" : ""));
    }
    void navigationControllerDidShowViewController(NavigationController&, ViewController& shown, bool animated) override
    {
        log->push_back("did show " + shown.title() + (animated ? " animated" : ""));
    }
    std::shared_ptr<Log> log;
};

} // namespace

TEST_F(NavigationTest, TheDelegateHearsWhichScreenWillShowAndOnceTheMoveEndsThatItShowed)
{
    auto shows = std::make_shared<Log>();
    auto delegate = std::make_shared<ShowingDelegate>(shows);
    // The navigation controller does not own its delegate, so the local pointer is what keeps it
    // alive until the reset below.
    navigation->setDelegate(delegate);
    auto book = make("book", "Book");
    navigation->pushViewController(book, true);
    // The "will" line arrives during the push itself. The "did" line has to wait until the clock
    // has carried the slide to its end.
    EXPECT_EQ(*shows, (Calls { "will show Book animated" }));
    driver.advance(1);
    EXPECT_EQ(*shows, (Calls { "will show Book animated", "did show Book animated" }));
    shows->clear();
    navigation->popViewControllerAnimated(false);
    // root is already alone in the stack after the pop, so setting the same stack adds no lines.
    // The two expected lines come from the pop, which is not animated and so announces both at
    // once.
    navigation->setViewControllers({ root });
    EXPECT_EQ(*shows, (Calls { "will show Library", "did show Library" })) << "a stack whose top stays shows nothing";
    shows->clear();
    delegate.reset();
    // Resetting the pointer destroyed the delegate. This push must notice that and announce
    // nothing, rather than call an object that is gone.
    navigation->pushViewController(make("x", "X"), false);
    EXPECT_TRUE(shows->empty()) << "the delegate is not kept alive";
}
