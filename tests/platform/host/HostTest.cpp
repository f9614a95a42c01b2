// The SDL host shows the window's composed frame (read back from the window's surface), scaled down when it is
// larger than the room it has, wakes for work that other threads perform on the main loop, turns the mouse into
// touches and the arrow keys into page turns, and ends on Escape (unless a text field edits) or when its window is
// closed. Runs on SDL's offscreen video driver.
#include "host/Host.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "../ui/TouchLog.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "host/FrameFit.h"
#include "ui/controllers/ViewController.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/core/View.h"
#include "ui/gestures/TapGestureRecognizer.h"
#include "ui/testing/TestDriver.h"
#include "ui/textinput/TextField.h"

using namespace lumentra;

namespace {

// The fill is one flat colour, so a test can work out what any pixel inside the box must be. The
// frame is in points, not pixels.
std::shared_ptr<ui::View> box(const gfx::Rect& frame, const gfx::Color& color)
{
    auto view = std::make_shared<ui::View>(frame);
    view->setBackgroundColor(color);
    return view;
}

// A helper that returns a value cannot use ASSERT_TRUE, so a failure is recorded here with the
// host's reason and the null pointer is handed back. Callers assert on the result before using it.
std::unique_ptr<host::Host> open(ui::TestDriver& driver)
{
    std::string error;
    auto host = host::Host::create(driver.windowRef(), "Lumentra test", &error);
    EXPECT_TRUE(host) << error;
    return host;
}

// Application-defined events waiting in SDL's queue (left there).
int userEventsQueued()
{
    // SDL_PeepEvents does not gather events itself, so the queue is brought up to date first.
    SDL_PumpEvents();
    // With no buffer to fill, the call only counts the events in the range, and the count of 0
    // does not limit it.
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT);
}

// The position is in pixels of the shown window, not in points. The state follows from the type: a
// type other than SDL_MOUSEBUTTONDOWN counts as released.
SDL_Event mouseButton(uint32_t type, uint8_t button, int x, int y)
{
    SDL_Event event {};
    event.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// `buttons` is a mask of the buttons held during the motion, such as SDL_BUTTON_LMASK, whereas
// mouseButton() takes a button's index. A mask of 0 is a mouse moving with nothing pressed.
SDL_Event mouseMotion(uint32_t buttons, int x, int y)
{
    SDL_Event event {};
    event.type = SDL_MOUSEMOTION;
    event.motion.state = buttons;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

// `repeat` marks the key downs that a held key goes on sending after its first one.
SDL_Event keyDown(SDL_Keycode key, bool repeat = false)
{
    SDL_Event event {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.repeat = repeat;
    return event;
}

// Pushes the events and lets the host handle them.
void feed(host::Host& host, std::vector<SDL_Event> events)
{
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on an error. A failed assertion leaves only this helper; the calling test carries on.
    for (SDL_Event& event : events) ASSERT_EQ(SDL_PushEvent(&event), 1);
    // One turn has to take the whole batch. It must also return true, so an event that ends the
    // host cannot be fed this way: such tests push it and call runOnce() themselves.
    ASSERT_TRUE(host.runOnce(0));
}

} // namespace

// Compares what the host shows with what the window composed, through a first frame, an unchanged
// one, a recoloured one and a turned one. The two profiles cover scale 2 and scale 1.
TEST(Host, ShowsEachNewFrameOfTheWindow)
{
    for (const auto& profile : { ui::DeviceProfile::phone(2), ui::DeviceProfile::pad(1) }) {
        ui::TestDriver driver(profile);
        auto view = box({ 10, 30, 100, 50 }, gfx::Color::redColor());
        driver.window().addSubview(view);
        auto host = open(driver);
        ASSERT_TRUE(host);
        EXPECT_EQ(host->shownFrame(), nullptr) << "nothing shown yet";
        ASSERT_TRUE(host->runOnce(0));
        EXPECT_EQ(host->framesShown(), 1u);
        auto shown = host->shownFrame();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->rgbaBytes(), driver.window().frame().rgbaBytes()) << "byte for byte";

        ASSERT_TRUE(host->runOnce(0));
        EXPECT_EQ(host->framesShown(), 1u) << "an unchanged frame is not shown again";

        int shownHandlerCalls = 0;
        // Set after the first frame was shown, so it counts one call where framesShown() has
        // reached 2.
        host->setFrameShownHandler([&] { ++shownHandlerCalls; });
        view->setBackgroundColor(gfx::Color::blueColor());
        ASSERT_TRUE(host->runOnce(0));
        EXPECT_EQ(host->framesShown(), 2u);
        EXPECT_EQ(shownHandlerCalls, 1);
        shown = host->shownFrame();
        EXPECT_EQ(shown->rgbaBytes(), driver.window().frame().rgbaBytes());
        const int s = int(profile.scale);
        // The box spans x 10 to 110 and y 30 to 80 in points, so the point (20, 40) lies inside
        // it. Bitmap rows count from the bottom, hence the subtraction: at scale 2 this reads
        // column 40, 80 rows below the top one.
        EXPECT_EQ(shown->pixel(20 * s, shown->height() - 1 - 40 * s), (std::array<uint8_t, 4> { 0, 0, 255, 255 }));

        // A turned interface resizes the window.
        driver.rotate(ui::InterfaceOrientation::LandscapeLeft);
        ASSERT_TRUE(host->runOnce(0));
        shown = host->shownFrame();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width(), driver.window().pixelWidth());
        EXPECT_EQ(shown->height(), driver.window().pixelHeight());
        EXPECT_GT(shown->width(), shown->height());
        EXPECT_EQ(shown->rgbaBytes(), driver.window().frame().rgbaBytes());
    }
}

// Checks that many performs share one queued wake-up and lose no work by it. The waits are
// unbounded, so a missing wake-up would show as a hang.
TEST(Host, WorkPerformedFromAnotherThreadWakesTheEventWait)
{
    ui::TestDriver driver;
    auto host = open(driver);
    ASSERT_TRUE(host);
    // A first turn clears what opening the host left behind, so that the count of user events
    // starts from 0.
    ASSERT_TRUE(host->runOnce(0));
    ASSERT_EQ(userEventsQueued(), 0);
    int ran = 0;
    std::thread([&] {
        // The thread is joined before anything is checked, so the hundred performs have all been
        // made when the queue is counted and the main thread takes its turn.
        for (int i = 0; i < 100; ++i) fnd::RunLoop::main().perform([&] { ++ran; });
    }).join();
    EXPECT_EQ(userEventsQueued(), 1) << "a hundred performs, one wake-up";
    ASSERT_TRUE(host->runOnce(INFINITY)) << "returns at once: the wake-up is waiting";
    EXPECT_EQ(ran, 100);

    // quit() from another thread wakes the wait too, and ends the host.
    std::thread([&] { host->quit(); }).join();
    // This wait has no work to run, only the request to quit, and runOnce() reports the end by
    // returning false.
    EXPECT_FALSE(host->runOnce(INFINITY));
    EXPECT_TRUE(host->quitRequested());
}

TEST(Host, AWaitCapOfTheMainLoopEndsTheEventWaitWithATurn)
{
    ui::TestDriver driver;
    auto host = open(driver);
    ASSERT_TRUE(host);
    fnd::RunLoop& loop = fnd::RunLoop::main();
    int turns = 0;
    // Counts the main loop's turns, which shows that the loop was run again after the wait and not
    // merely that the wait returned.
    const uint64_t observer = loop.addTurnObserver([&] { ++turns; });
    const uint64_t cap = loop.addWaitCap(0.001);
    // The wake-up that adding the cap sends is taken first.
    ASSERT_TRUE(host->runOnce(0));
    // Drops the turns taken so far, so that only those of the unbounded runOnce() below are
    // counted.
    turns = 0;
    // A watchdog ends a wait that the cap did not, so that the fault fails the test rather than hanging it.
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::atomic<bool> rescued { false };
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // The predicate is tested before the first wait, so a main thread that finishes before the
        // watchdog gets here is still noticed. The result is false only if `done` is still unset
        // after 30 seconds.
        if (!returned.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
            rescued = true;
            host->quit();
        }
    });
    EXPECT_TRUE(host->runOnce(INFINITY));
    {
        // `done` changes under the mutex. Otherwise it could be set between the watchdog's test
        // and its sleep, the notification would be missed, and the join would last the full 30
        // seconds.
        std::lock_guard lock(mutex);
        done = true;
    }
    returned.notify_all();
    // Joined before `rescued` is read, and before the mutex, the condition variable and the host
    // that the thread refers to go out of scope.
    watchdog.join();
    EXPECT_FALSE(rescued) << "the wait outlasted the cap";
    EXPECT_EQ(turns, 2) << "a turn before the wait and one after it";
    // The main loop outlives this test, and the observer holds a reference to the local `turns`,
    // so both registrations are taken back here.
    loop.removeWaitCap(cap);
    loop.removeTurnObserver(observer);
}

TEST(Host, EscapeOrClosingTheWindowResignsActiveAndEndsItAfterWillTerminateAndMinimisingResignsActive)
{
    SDL_Event escape {};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    SDL_Event close {};
    close.type = SDL_QUIT;
    SDL_Event otherKey {};
    otherKey.type = SDL_KEYDOWN;
    otherKey.key.keysym.sym = SDLK_a;
    SDL_Event minimise {};
    minimise.type = SDL_WINDOWEVENT;
    minimise.window.event = SDL_WINDOWEVENT_MINIMIZED;
    // `ends` and `resigns` are separate because minimising resigns active while the host runs on.
    // The ordinary key is the control case that does neither.
    const struct {
        const char* name;
        SDL_Event event;
        bool ends;
        bool resigns;
    } cases[] = { { "Escape", escape, true, true }, { "close", close, true, true },
        { "another key", otherKey, false, false }, { "minimise", minimise, false, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own driver and host, since a host that was asked to quit cannot serve
        // the next one.
        ui::TestDriver driver;
        auto host = open(driver);
        ASSERT_TRUE(host);
        int terminations = 0, resignations = 0;
        fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
        fnd::ScopedObserver terminate(
            center, center.addObserver(ui::UIApplicationWillTerminateNotification, [&](const fnd::Notification&) {
                // Checked inside the handler, because the order matters: observers must hear of
                // the termination while quitRequested() is still false. After runOnce() returns
                // the order could no longer be seen.
                EXPECT_FALSE(host->quitRequested()) << "told before the end";
                ++terminations;
            }));
        fnd::ScopedObserver resign(center,
            center.addObserver(
                ui::UIApplicationWillResignActiveNotification, [&](const fnd::Notification&) { ++resignations; }));
        // The table is const and SDL_PushEvent takes a pointer to a mutable event, so a copy is
        // pushed.
        SDL_Event event = c.event;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        EXPECT_EQ(host->runOnce(0), !c.ends);
        EXPECT_EQ(host->quitRequested(), c.ends);
        EXPECT_EQ(terminations, c.ends ? 1 : 0);
        EXPECT_EQ(resignations, c.resigns ? 1 : 0);
    }
}

TEST(Host, TheRKeyTurnsTheInterfaceWhenTheTopControllerAllows)
{
    // A root controller whose answer the test can switch, so the same key press is tried once
    // allowed and once refused.
    class Turning : public ui::ViewController {
    public:
        bool allows = true;
        bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return allows; }
    };
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    auto root = std::make_shared<Turning>();
    driver.window().setRootViewController(root);
    auto host = open(driver);
    ASSERT_TRUE(host);
    auto pressR = [&] {
        SDL_Event r {};
        r.type = SDL_KEYDOWN;
        r.key.keysym.sym = SDLK_r;
        ASSERT_EQ(SDL_PushEvent(&r), 1);
        ASSERT_TRUE(host->runOnce(0));
    };
    // The order in which successive presses turn the interface, starting from portrait. The fourth
    // press comes back to portrait, so the next one begins the cycle again.
    const ui::InterfaceOrientation turns[]
        = { ui::InterfaceOrientation::LandscapeLeft, ui::InterfaceOrientation::PortraitUpsideDown,
              ui::InterfaceOrientation::LandscapeRight, ui::InterfaceOrientation::Portrait };
    for (const auto expected : turns) {
        pressR();
        EXPECT_EQ(ui::Device::currentDevice().orientation(), expected);
    }
    // The fifth press turns to LandscapeLeft again, which gives a landscape frame to measure and a
    // known orientation for the refusal below to leave unchanged.
    pressR();
    auto shown = host->shownFrame();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 480) << "the window shows the landscape frame";
    // The screen is 480 × 320 points when turned. The view starts 20 points down, which leaves 320
    // - 20 = 300 for its height.
    EXPECT_EQ(root->view().frame(), gfx::Rect(0, 20, 480, 300));

    root->allows = false;
    pressR();
    EXPECT_EQ(ui::Device::currentDevice().orientation(), ui::InterfaceOrientation::LandscapeLeft) << "refused";
}

// Two ways to fail, no window and no video driver, must each give a null host and a message rather
// than a half-made host.
TEST(Host, WithoutVideoThereIsNoHostAndAReason)
{
    ui::TestDriver driver;
    std::string error;
    EXPECT_EQ(host::Host::create(nullptr, "none", &error), nullptr);
    EXPECT_NE(error, "");
    // The override priority makes this hint win over a driver named in the environment, which a
    // plain hint would not.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "no-such-driver", SDL_HINT_OVERRIDE);
    // Emptied so that the message of the first failure cannot pass for that of the second.
    error.clear();
    EXPECT_EQ(host::Host::create(driver.windowRef(), "none", &error), nullptr);
    EXPECT_NE(error.find("SDL"), std::string::npos) << error;
    // Takes the override back. Without this the host opened next, and those of later tests in the
    // same process, would still ask for the missing driver.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    EXPECT_TRUE(open(driver)) << "video comes back";
}

TEST(Host, TheLeftMouseButtonIsAFingerOnTheWindow)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    ui::testing::Lines log;
    auto view = std::make_shared<ui::testing::RecordingView>(gfx::Rect { 0, 20, 320, 460 }, log);
    driver.window().addSubview(view);
    auto host = open(driver);
    ASSERT_TRUE(host);

    // Window pixels at scale 2; the view sees points in its own coordinates.
    feed(*host,
        { mouseMotion(0, 500, 500), mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 600, 400),
            mouseMotion(SDL_BUTTON_LMASK, 500, 400), mouseMotion(SDL_BUTTON_LMASK, 400, 420),
            mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 300, 420) });
    // A position is divided by the scale and then taken relative to the view, whose origin is at y
    // 20. The press at (600, 400) is the point (300, 200), so the view sees 300,180. The motion
    // before the press leaves no line.
    EXPECT_EQ(log,
        ui::testing::Lines({ "view began 300,180", "view moved 250,180", "view moved 200,190", "view ended 150,190" }));

    log.clear();
    // Two sequences in one batch: a whole right-button drag, then a left drag and release with no
    // press before them. The mask of a motion alone must not start a touch.
    feed(*host,
        { mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 600, 400), mouseMotion(SDL_BUTTON_RMASK, 500, 400),
            mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 500, 400), mouseMotion(SDL_BUTTON_LMASK, 100, 100),
            mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 100) });
    EXPECT_EQ(log, ui::testing::Lines()) << "other buttons, and a drag or a release that never began, touch nothing";
}

// A view that turns pages, recording each turn.
class TurningView : public ui::testing::RecordingView {
public:
    using RecordingView::RecordingView;
    bool turnPage(ui::PageSide side) override
    {
        turns.push_back(side == ui::PageSide::Right ? "right" : "left");
        return true;
    }
    // Kept apart from the touch log, so a test can tell a page turned by a key from one that came
    // with touches.
    ui::testing::Lines turns;
};

// Page turns from keys must reach the page directly. Were they made by simulating a tap at the
// edge, the links placed there would take it, and the touch log would not stay empty.
TEST(Host, TheArrowKeysTurnThePageOnTheirSideWhateverLiesUnderTheEdge)
{
    for (const auto& profile : { ui::DeviceProfile::phone(1), ui::DeviceProfile::pad(2) }) {
        ui::TestDriver driver(profile);
        const gfx::Size size = driver.window().bounds().size;
        ui::testing::Lines log;
        auto page = std::make_shared<TurningView>(driver.window().bounds(), log, "page");
        driver.window().addSubview(page);
        // A link over each edge at mid-height, where a tap would land: the keys are no taps, so it takes none.
        int linkTaps = 0;
        // Each link is an eighth of the width and 40 points high. At 320 × 480 points they cover x
        // 0 to 40 and 280 to 320, both from y 220 to 260.
        for (const double x : { 0.0, size.width - size.width / 8 }) {
            auto link = std::make_shared<ui::testing::RecordingView>(
                gfx::Rect(x, size.height / 2 - 20, size.width / 8, 40), log, "link", true);
            link->addGestureRecognizer(
                std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++linkTaps; }));
            page->addSubview(link);
        }
        auto host = open(driver);
        ASSERT_TRUE(host);

        // Four key downs for two turns: the repeat and the up arrow must add none.
        feed(*host, { keyDown(SDLK_RIGHT), keyDown(SDLK_RIGHT, true), keyDown(SDLK_LEFT), keyDown(SDLK_UP) });
        EXPECT_EQ(page->turns, ui::testing::Lines({ "right", "left" })) << "a held key's repeats turn no more";
        EXPECT_EQ(log, ui::testing::Lines()) << "no touch";
        EXPECT_EQ(linkTaps, 0);

        // While the button is down the arrows do nothing.
        page->turns.clear();
        // The button is still down when the arrow arrives, as both come in one batch with no
        // release. This stays the last step, since the touch is left open.
        feed(*host, { mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10), keyDown(SDLK_RIGHT) });
        EXPECT_EQ(page->turns, ui::testing::Lines());
    }
}

// The same key has two meanings, and an editing field takes precedence. The first press must end
// only the editing, the second the program.
TEST(Host, EscapeWhileATextFieldEditsEndsTheEditingNotTheProgram)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    auto field = std::make_shared<ui::TextField>(gfx::Rect(10, 40, 300, 30));
    driver.window().addSubview(field);
    auto host = open(driver);
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->runOnce(0));
    ASSERT_TRUE(field->becomeFirstResponder());

    // feed() itself asserts that the host goes on running, so an Escape that ended the program
    // would fail here already.
    feed(*host, { keyDown(SDLK_ESCAPE) });
    EXPECT_FALSE(host->quitRequested());
    EXPECT_FALSE(field->isEditing());

    // With nothing editing, Escape is the program's again.
    SDL_Event escape = keyDown(SDLK_ESCAPE);
    ASSERT_EQ(SDL_PushEvent(&escape), 1);
    EXPECT_FALSE(host->runOnce(0));
}

// Tests the arithmetic alone, without a window. The smaller of the two ratios of room to frame
// decides: 1536 × 2048 in 1400 × 1200 gives 0.91 and 0.586, so the height limits and the width
// becomes 1536 × 0.586 = 900.
TEST(Host, TheFitOfAFrameIntoTheRoomKeepsItsProportionsAndMapsPositionsBack)
{
    const struct {
        int frameWidth, frameHeight, roomWidth, roomHeight;
        int shownWidth, shownHeight;
    } rows[] = {
        { 1536, 2048, 1400, 1200, 900, 1200 }, // a tablet at scale 2 on a 1400 × 1200 screen
        { 2048, 1536, 1400, 1200, 1400, 1050 }, // the same turned: the width limits
        { 768, 1024, 1400, 1200, 768, 1024 }, // fits: shown as it is
        { 640, 960, 0, 0, 640, 960 }, // no room known: no limit
        { 100, 100, 100, 100, 100, 100 }, // exactly the room
        { 1000, 3, 10, 10, 10, 1 }, // never below a pixel
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.frameWidth) + "x" + std::to_string(r.frameHeight));
        const host::FrameFit fit = host::FrameFit::of(r.frameWidth, r.frameHeight, r.roomWidth, r.roomHeight);
        EXPECT_EQ(fit.shownWidth, r.shownWidth);
        EXPECT_EQ(fit.shownHeight, r.shownHeight);
        EXPECT_EQ(fit.toFrame(0, 0), gfx::Point(0, 0));
        // Each axis needs its own ratio on the way back. In the 1000 × 3 row the shown height was
        // raised to 1, so y 1 must map to 3; the width's factor of 100 would put it far outside
        // the frame.
        EXPECT_EQ(fit.toFrame(fit.shownWidth, fit.shownHeight), gfx::Point(r.frameWidth, r.frameHeight))
            << "the shown corners are the frame's";
    }
    const host::FrameFit tablet = host::FrameFit::of(1536, 2048, 1400, 1200);
    EXPECT_EQ(tablet.toFrame(450, 600), gfx::Point(768, 1024)) << "the middle stays the middle";
}

// Follows one frame through the scaling and the mouse back through its inverse, then checks that
// turning the interface or lifting the limit makes a new fit.
TEST(Host, AFrameLargerThanTheRoomIsShownScaledDownAndTheMouseIsMappedBack)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(2));
    ui::testing::Lines log;
    auto view = std::make_shared<ui::testing::RecordingView>(gfx::Rect { 0, 20, 768, 1004 }, log);
    view->setBackgroundColor(gfx::Color::blueColor());
    driver.window().addSubview(view);
    // Added after the blue view and so drawn over it. Scaled down, it covers columns 0 to 449 and
    // the lowest 600 rows; the three pixels read below lie well away from its edges, where scaling
    // may blend colours.
    driver.window().addSubview(box({ 0, 512, 384, 512 }, gfx::Color::redColor()));
    auto host = open(driver);
    ASSERT_TRUE(host);
    host->setRoom(1400, 1200);
    ASSERT_TRUE(host->runOnce(0));
    auto shown = host->shownFrame();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 900);
    EXPECT_EQ(shown->height(), 1200);
    // The red quarter at the bottom left, the blue elsewhere (bitmap rows count from the bottom).
    EXPECT_EQ(shown->pixel(200, 300), (std::array<uint8_t, 4> { 255, 0, 0, 255 }));
    EXPECT_EQ(shown->pixel(700, 300), (std::array<uint8_t, 4> { 0, 0, 255, 255 }));
    EXPECT_EQ(shown->pixel(200, 900), (std::array<uint8_t, 4> { 0, 0, 255, 255 }));

    feed(*host,
        { mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 450, 600), mouseMotion(SDL_BUTTON_LMASK, 675, 300),
            mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 675, 300) });
    // Two steps back: shown pixels to frame pixels, then to points. The press at (450, 600) is
    // frame pixel (768, 1024), at scale 2 the point (384, 512), and 492 down in a view that starts
    // at y 20.
    EXPECT_EQ(log, ui::testing::Lines({ "view began 384,492", "view moved 576,236", "view ended 576,236" }))
        << "shown pixels back to the window's points";

    // A turn refits: the landscape frame is limited by the width.
    driver.rotate(ui::InterfaceOrientation::LandscapeLeft);
    ASSERT_TRUE(host->runOnce(0));
    shown = host->shownFrame();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 1400);
    EXPECT_EQ(shown->height(), 1050);

    // A room of 0 × 0 lifts the limit. The interface is still turned, so the full width is 1024
    // points at scale 2.
    host->setRoom(0, 0);
    ASSERT_TRUE(host->runOnce(0));
    EXPECT_EQ(host->shownFrame()->width(), 2048) << "no room: the frame as it is";
}
