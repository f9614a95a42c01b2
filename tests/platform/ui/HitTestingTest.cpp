// Which view a finger lands on, and where what that view does not handle goes from there.
#include <memory>

#include <gtest/gtest.h>

#include "TouchLog.h"
#include "ui/core/Application.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/Window.h"

using namespace lumentra;
using namespace lumentra::ui;
using namespace lumentra::ui::testing;

namespace {

// Lays out small view trees in a test window and checks the layout from two sides: hitTest called
// directly, and a finger put down by the driver, whose view a recognizer on the window notes. The
// second test follows a touch past its view to a controller, a superview or the end of the chain,
// with the log as the record of who received it and in what order. Frames are in the parent's
// coordinates, so expected points are sums down the tree.
std::shared_ptr<View> add(View& parent, const gfx::Rect& frame)
{
    auto view = std::make_shared<View>(frame);
    parent.addSubview(view);
    return view;
}

// Logs the touches it receives and passes them along the chain, to its view's superview.
class RecordingController : public Responder {
public:
    // Holds references, so the view and the log must outlive the controller; the destructor
    // unhooks it so that the view is not left pointing at a dead controller.
    RecordingController(View& view, Lines& log)
        : m_view(view)
        , m_log(log)
    {
        view.setViewController(this);
    }
    ~RecordingController() override { m_view.setViewController(nullptr); }
    // Goes to the superview and not back to the view, which hands its touches here: returning the
    // view would send them round for ever.
    Responder* nextResponder() const override { return m_view.superview(); }
    void touchesBegan(const TouchSet& touches, const Event& event) override
    {
        m_log.push_back("controller began");
        Responder::touchesBegan(touches, event);
    }

private:
    View& m_view;
    Lines& m_log;
};

// Notes the view of each touch it receives (a recognizer on the window receives every touch on a view).
class ViewNoter : public GestureRecognizer {
public:
    View* lastView = nullptr;

protected:
    void touchesBegan(const TouchSet& touches, const Event&) override { lastView = touches.front()->view(); }
};

class ChainEnd : public View {
public:
    using View::View;
    Responder* nextResponder() const override { return nullptr; }
};

} // namespace

TEST(HitTesting, FindsTheFrontmostDeepestViewThatTakesTouches)
{
    TestDriver driver;
    Window& window = driver.window();
    auto a = add(window, { 0, 20, 200, 200 });
    auto b = add(*a, { 10, 10, 50, 50 });
    // In the window b covers (10, 30) to (60, 80) and c covers (40, 60) to (90, 110); they share
    // the square from (40, 60) to (60, 80), where c wins because it was added later.
    auto c = add(*a, { 40, 40, 50, 50 });
    auto sticksOut = add(*a, { 150, 150, 100, 100 });
    auto hidden = add(*a, { 100, 10, 40, 40 });
    hidden->setHidden(true);
    auto faint = add(*a, { 100, 60, 40, 40 });
    // Just below the 0.01 limit that barelyVisible meets exactly, so the pair pins which side of
    // the limit still takes touches.
    faint->setAlpha(0.009);
    auto faintChild = add(*faint, { 0, 0, 40, 40 });
    auto inert = add(*a, { 100, 110, 40, 40 });
    inert->setUserInteractionEnabled(false);
    auto inertChild = add(*inert, { 0, 0, 40, 40 });
    auto barelyVisible = add(*a, { 10, 100, 40, 40 });
    barelyVisible->setAlpha(0.01);
    auto scrolled = add(window, { 0, 300, 100, 100 });
    // Bounds starting at y 50 show the content from there: the child at y 50 to 70 appears at
    // window y 300 to 320, so a finger at 305 is on it and one at 330, content y 80, is on the
    // scrolled view.
    scrolled->setBounds({ 0, 50, 100, 100 });
    auto scrolledChild = add(*scrolled, { 0, 50, 100, 20 });
    auto noter = std::make_shared<ViewNoter>();
    window.addGestureRecognizer(noter);

    const struct {
        const char* name;
        gfx::Point point;
        View* expected;
    } cases[] = {
        { "a subview", { 15, 35 }, b.get() },
        { "overlapping siblings: the front one", { 45, 65 }, c.get() },
        { "a subview's own top-left corner", { 40, 60 }, c.get() },
        { "a subview's far edge is outside it", { 60, 45 }, a.get() },
        { "a subview where it lies inside its superview", { 170, 190 }, sticksOut.get() },
        { "a subview where it sticks out of its superview", { 210, 190 }, &window },
        { "a hidden view", { 110, 35 }, a.get() },
        { "a view under 0.01 alpha, with its subview", { 110, 85 }, a.get() },
        { "a view that takes no touches, with its subview", { 110, 135 }, a.get() },
        { "a view at 0.01 alpha", { 20, 125 }, barelyVisible.get() },
        { "a scrolled view's subview", { 50, 305 }, scrolledChild.get() },
        { "a scrolled view below its subview", { 50, 330 }, scrolled.get() },
        { "bare window", { 300, 460 }, &window },
        { "outside the window", { -1, 10 }, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window.hitTest(c.point, nullptr), c.expected);
        // A finger that comes down there belongs to that view.
        noter->lastView = nullptr;
        driver.touchDown(c.point);
        // Off the window no view gets the touch, so the pointer cleared above stays null.
        EXPECT_EQ(noter->lastView, c.expected);
        driver.touchesCancel();
    }
}

TEST(HitTesting, TouchesAViewDoesNotHandleTravelUpTheResponderChain)
{
    TestDriver driver;
    Lines log;
    auto parent = std::make_shared<RecordingView>(gfx::Rect { 0, 20, 320, 200 }, log, "parent");
    driver.window().addSubview(parent);
    auto controlled = add(*parent, { 10, 10, 100, 100 });
    RecordingController controller(*controlled, log);
    auto plain = add(*parent, { 150, 10, 100, 100 });
    auto end = std::make_shared<ChainEnd>(gfx::Rect { 0, 300, 100, 100 });
    driver.window().addSubview(end);

    driver.tap({ 20, 40 });
    // The controller overrides the start of a touch alone, so the end reaches the parent with no
    // controller line.
    EXPECT_EQ(log, Lines({ "controller began", "parent began 20,20", "parent ended 20,20" }));
    log.clear();
    driver.tap({ 160, 40 });
    EXPECT_EQ(log, Lines({ "parent began 160,20", "parent ended 160,20" })) << "in the parent's coordinates";
    log.clear();
    driver.tap({ 10, 310 });
    EXPECT_EQ(log, Lines()) << "the chain ends where a responder says so";

    EXPECT_EQ(controlled->nextResponder(), &controller);
    EXPECT_EQ(plain->nextResponder(), parent.get());
    EXPECT_EQ(parent->nextResponder(), &driver.window());
    EXPECT_EQ(driver.window().nextResponder(), &Application::sharedApplication());
    EXPECT_EQ(Application::sharedApplication().nextResponder(), nullptr);
}
