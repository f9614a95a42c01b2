/*
 * Puts a window on a virtual clock and plays a user's part on it. Gestures are built from
 * touchDown, touchMove and touchUp, which send one event to the window's touch dispatcher and then
 * run a turn of the main loop, with advance moving the clock between events. The queries for
 * alerts, sheets, menus and buttons run a turn first and then read the live view tree, and the
 * press methods turn what they find into a real touch or tap. Device profile, clock, pasteboard,
 * URL opener and application state are shared by the process, so the constructor's setup and the
 * destructor's undoing must stay matched.
 */
#include "ui/testing/TestDriver.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/presentation/ActionSheet.h"
#include "ui/presentation/AlertOverlayView.h"
#include "ui/core/Animation.h"
#include "ui/core/Application.h"
#include "ui/controls/Button.h"
#include "ui/core/InterfaceRotation.h"
#include "ui/presentation/MenuController.h"
#include "ui/textinput/Pasteboard.h"
#include "ui/controls/PickerView.h"
#include "ui/core/SavedPhotosAlbum.h"
#include "ui/core/TouchDispatcher.h"

namespace lumentra::ui {

// The order matters: the old profile is read before it is replaced, and the clock and the new
// profile are in place before the window is made, since the window takes its screen from the
// profile.
TestDriver::TestDriver(const DeviceProfile& profile)
{
    m_previous = fnd::deviceProfile();
    fnd::RunLoop::setMainThread();
    fnd::Clock::setVirtual(0);
    fnd::setDeviceProfile(profile);
    m_window = std::make_shared<Window>();
    m_window->setStatusBarTimeText("12:00");
    m_window->makeKeyAndVisible();
    Pasteboard::generalPasteboard().clear();
    // The opener holds its own share of the list, not a pointer to the driver. It answers true, so
    // callers see the address as opened. The opener it replaces is kept for the destructor.
    m_previousURLOpener = Application::sharedApplication().setURLOpener([urls = m_openedURLs](const std::string& url) {
        urls->push_back(url);
        return true;
    });
    // A running application is active; a test of the launch starts it again through the entry.
    Application::sharedApplication().resetLifeCycle();
    Application::sharedApplication().didBecomeActive();
}

// Undoes the constructor while what each step needs still exists: the menu is hidden without
// animation before the window goes, and the window goes before its profile and the virtual clock
// do.
TestDriver::~TestDriver()
{
    MenuController::sharedMenuController().setMenuVisible(false, false);
    m_window.reset();
    Application::sharedApplication().setURLOpener(std::move(m_previousURLOpener));
    Application::sharedApplication().resetLifeCycle();
    // A test may have turned animations off. This sets them on whatever they were before the
    // driver, as no earlier value is kept.
    Animation::setAnimationsEnabled(true);
    fnd::setDeviceProfile(m_previous);
    fnd::Clock::setReal();
}

void TestDriver::minimizeWindow()
{
    Application::sharedApplication().windowMinimized();
    runPending();
}

void TestDriver::restoreWindow()
{
    Application::sharedApplication().windowRestored();
    runPending();
}

// The window object stays with the driver. The application is told of the request to end, and the
// turn lets work queued by that run.
void TestDriver::closeWindow()
{
    Application::sharedApplication().endRequested();
    runPending();
}

void TestDriver::runPending()
{
    fnd::RunLoop::main().runPending();
}

// With a timer due every 0.5 s, advance(1.2) stops at 0.5 (0.7 left) and at 1.0 (0.2 left). The
// next 0.5 is then too far, so the clock takes the last 0.2 in one step. Negative seconds count as
// 0 and still run the work due now.
void TestDriver::advance(double seconds)
{
    fnd::RunLoop& loop = fnd::RunLoop::main();
    double remaining = std::max(0.0, seconds);
    loop.runPending();
    // Bounded: work that keeps itself due now would otherwise hold the clock still for ever.
    for (int step = 0; step < 1000000; ++step) {
        const double next = loop.secondsUntilNextWork();
        // Work due exactly at the end still runs, as equal times go on. The negated test also
        // leaves the loop on a NaN, which would otherwise spoil the clock.
        if (!(next <= remaining)) break;
        fnd::Clock::advance(next);
        remaining -= next;
        loop.runPending();
    }
    fnd::Clock::advance(remaining);
    loop.runPending();
}

bool TestDriver::runUntil(const std::function<bool()>& done, double realTimeoutSeconds)
{
    return fnd::RunLoop::main().runUntil(done, realTimeoutSeconds) == fnd::RunLoopResult::Finished;
}

bool TestDriver::rotate(InterfaceOrientation orientation)
{
    return InterfaceRotation::rotate(*m_window, orientation);
}

void TestDriver::simulateMemoryWarning()
{
    Application::sharedApplication().simulateMemoryWarning();
}

namespace {

// Judges the view alone, not its superviews. The searches below start at the root and stop at the
// first view that fails, so a hidden superview hides its whole tree from them.
bool shows(const View& view)
{
    return !view.isHidden() && view.alpha() >= 0.01;
}

// Front to back: the last subview first, each before its own subviews' search is done (a subview lies in
// front of its superview).
Button* frontmostButton(View& view, const std::string& title)
{
    if (!shows(view)) return nullptr;
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (Button* found = frontmostButton(**it, title)) return found;
    // The view itself comes after its subviews. A disabled button or one with another title does
    // not end the search, which goes on to what lies behind it.
    auto* button = dynamic_cast<Button*>(&view);
    if (button && button->isEnabled() && button->currentTitle() == title) return button;
    return nullptr;
}

// The frontmost action sheet that shows in `view`'s tree.
ActionSheet* frontmostActionSheet(View& view)
{
    if (!shows(view)) return nullptr;
    // A sheet is returned before its subviews are looked at, so a sheet in front wins over those
    // behind it.
    if (auto* sheet = dynamic_cast<ActionSheet*>(&view)) return sheet;
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (ActionSheet* found = frontmostActionSheet(**it)) return found;
    return nullptr;
}

} // namespace

std::optional<VisibleAlert> TestDriver::visibleActionSheet()
{
    runPending();
    ActionSheet* sheet = frontmostActionSheet(*m_window);
    if (!sheet) return std::nullopt;
    // The message stays empty; a sheet fills in its title and its buttons, in index order.
    VisibleAlert shown { sheet->title(), "", {} };
    for (int i = 0; i < sheet->numberOfButtons(); ++i) shown.buttonTitles.push_back(sheet->buttonTitleAtIndex(i));
    return shown;
}

bool TestDriver::pressActionSheetButton(const std::string& title)
{
    return visibleActionSheet() && pressButton(title);
}

std::optional<VisibleAlert> TestDriver::visibleAlert()
{
    runPending();
    auto* overlay = dynamic_cast<AlertOverlayView*>(m_window->modalOverlay().get());
    // An overlay of another kind fails the cast and counts as no alert. So does one the window
    // still refers to but no longer has as a direct subview.
    if (!overlay || overlay->superview() != m_window.get()) return std::nullopt;
    return VisibleAlert { overlay->title(), overlay->message(), overlay->buttonTitles() };
}

bool TestDriver::pressAlertButton(const std::string& title)
{
    return visibleAlert() && pressButton(title);
}

Button* TestDriver::findButton(const std::string& title)
{
    runPending();
    // While there is an overlay the search stays inside it, even when it has no such button, so a
    // button behind an alert is not found.
    if (const auto& overlay = m_window->modalOverlay()) return frontmostButton(*overlay, title);
    return frontmostButton(*m_window, title);
}

bool TestDriver::pressButton(const std::string& title)
{
    Button* button = findButton(title);
    if (!button) return false;
    // A finger at its centre, which must reach it there (nothing in front of it takes the touch).
    const gfx::Point centre = button->convertPointToView({ button->bounds().midX(), button->bounds().midY() }, nullptr);
    View* hit = m_window->hitTest(centre, nullptr);
    // The deepest view under the finger may lie inside the button, so the test is for descent and
    // not for the button alone.
    if (!hit || !hit->isDescendantOfView(button)) return false;
    touchDown(centre);
    touchUp();
    return true;
}

void TestDriver::touchDown(gfx::Point point, int finger)
{
    m_window->touchDispatcher().send(TouchPhase::Began, { { finger, point } });
    runPending();
}

void TestDriver::touchDown(gfx::Point first, gfx::Point second)
{
    // Both fingers go in one event. Two single calls would put a turn of the loop between them,
    // and the touches would not begin together.
    m_window->touchDispatcher().send(TouchPhase::Began, { { 0, first }, { 1, second } });
    runPending();
}

void TestDriver::touchMove(gfx::Point point, int finger)
{
    m_window->touchDispatcher().send(TouchPhase::Moved, { { finger, point } });
    runPending();
}

void TestDriver::touchMove(gfx::Point first, gfx::Point second)
{
    m_window->touchDispatcher().send(TouchPhase::Moved, { { 0, first }, { 1, second } });
    runPending();
}

namespace {

// Every finger down, where it is.
std::vector<TouchDispatcher::Finger> fingersDown(const TouchDispatcher& dispatcher)
{
    std::vector<TouchDispatcher::Finger> fingers;
    // The location is read without a test because the finger comes from the dispatcher's own list
    // of those down.
    for (int finger : dispatcher.fingersDown()) fingers.push_back({ finger, *dispatcher.fingerLocation(finger) });
    return fingers;
}

} // namespace

void TestDriver::touchUp(int finger)
{
    TouchDispatcher& dispatcher = m_window->touchDispatcher();
    // A finger that is not down has no location, so no event is sent, though the turn still runs.
    if (const auto at = dispatcher.fingerLocation(finger)) dispatcher.send(TouchPhase::Ended, { { finger, *at } });
    runPending();
}

void TestDriver::touchesUp()
{
    TouchDispatcher& dispatcher = m_window->touchDispatcher();
    // The list is a separate copy, complete before send starts, so lifting the fingers cannot
    // disturb it.
    dispatcher.send(TouchPhase::Ended, fingersDown(dispatcher));
    runPending();
}

void TestDriver::touchesCancel()
{
    TouchDispatcher& dispatcher = m_window->touchDispatcher();
    dispatcher.send(TouchPhase::Cancelled, fingersDown(dispatcher));
    runPending();
}

// The 0.1 s runs from one lift to the next touch. With two taps the finger is down at 0, up at
// 0.05, down at 0.15 and up at 0.2. With taps of 0 or less nothing happens.
void TestDriver::tap(gfx::Point point, int taps)
{
    for (int i = 0; i < taps; ++i) {
        if (i) advance(0.1);
        touchDown(point);
        advance(0.05);
        touchUp();
    }
}

void TestDriver::twoFingerTap(gfx::Point first, gfx::Point second)
{
    touchDown(first, second);
    advance(0.05);
    touchesUp();
}

// The finger moves against the rows: with rows 2 and a row height of 44 it ends 88 points above
// its start, and with negative rows it moves down. The component is checked before its frame is
// asked for.
bool TestDriver::dragPickerWheel(PickerView& picker, int component, int rows)
{
    if (picker.window() != m_window.get() || component < 0 || component >= picker.numberOfComponents()) return false;
    const gfx::Rect wheel = picker.convertRectToView(picker.frameOfComponent(component), nullptr);
    // The x comes from the wheel's frame and the y from the middle of the picker's bounds, both
    // turned into window points.
    const gfx::Point from(wheel.midX(), picker.convertPointToView({ 0, picker.bounds().height() / 2 }, nullptr).y);
    drag(from, { from.x, from.y - rows * picker.rowHeightForComponent(component) }, 0.5, 10);
    return true;
}

// The time passes before each move, so the last move and the lift share one moment. From x 0 to
// 100 in 4 steps over 0.5 s, the finger is at 25, 50, 75 and 100, 0.125 s apart.
void TestDriver::drag(gfx::Point from, gfx::Point to, double seconds, int steps)
{
    // Keeps the divisions by steps below from dividing by zero, and makes at least one move, so
    // the finger reaches the end.
    steps = std::max(1, steps);
    touchDown(from);
    for (int i = 1; i <= steps; ++i) {
        advance(seconds / steps);
        // Each position is worked out from the start and not from the last one, so rounding does
        // not add up.
        const double f = double(i) / steps;
        touchMove({ from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f });
    }
    touchUp();
}

// The moves come 0.02 s apart. Over 100 points that is 1000 points a second.
void TestDriver::swipe(gfx::Point from, gfx::Point to)
{
    drag(from, to, 0.1, 5);
}

void TestDriver::longPress(gfx::Point point, double seconds)
{
    touchDown(point);
    advance(seconds);
    touchUp();
}

void TestDriver::pressAndDrag(gfx::Point from, double holdSeconds, gfx::Point to, double seconds, int steps, bool lift)
{
    steps = std::max(1, steps);
    touchDown(from);
    // The hold passes before the first move, so timers that wait for a still finger fire while it
    // is where it came down.
    advance(holdSeconds);
    for (int i = 1; i <= steps; ++i) {
        advance(seconds / steps);
        const double f = double(i) / steps;
        touchMove({ from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f });
    }
    // A finger left down stays with the dispatcher, and later calls to touchMove, touchUp or
    // touchesCancel carry on from there.
    if (lift) touchUp();
}

namespace {

// The two ends of a line `length` long through `centre` at `angle`.
std::pair<gfx::Point, gfx::Point> fingerPair(gfx::Point centre, double length, double angle)
{
    // Each finger lies half the length from the centre. For length 100 at angle 0 about (50, 50)
    // they are at (0, 50) and (100, 50). As y grows downward, a larger angle turns the pair
    // clockwise.
    const double dx = std::cos(angle) * length / 2, dy = std::sin(angle) * length / 2;
    return { { centre.x - dx, centre.y - dy }, { centre.x + dx, centre.y + dy } };
}

} // namespace

void TestDriver::pinch(
    gfx::Point centre, double fromDistance, double toDistance, double seconds, int steps, double angle)
{
    steps = std::max(1, steps);
    const auto start = fingerPair(centre, fromDistance, angle);
    touchDown(start.first, start.second);
    for (int i = 1; i <= steps; ++i) {
        advance(seconds / steps);
        // From 100 to 200 in 4 steps the distances are 125, 150, 175 and 200. The product is a
        // double before it is divided by steps, so no fraction is lost.
        const auto at = fingerPair(centre, fromDistance + (toDistance - fromDistance) * i / steps, angle);
        touchMove(at.first, at.second);
    }
    touchesUp();
}

void TestDriver::twoFingerRotation(
    gfx::Point centre, double distance, double fromAngle, double toAngle, double seconds, int steps)
{
    steps = std::max(1, steps);
    const auto start = fingerPair(centre, distance, fromAngle);
    touchDown(start.first, start.second);
    for (int i = 1; i <= steps; ++i) {
        advance(seconds / steps);
        // The distance stays the same and the angle alone moves: a quarter turn in 10 steps goes 9
        // degrees at a time.
        const auto at = fingerPair(centre, distance, fromAngle + (toAngle - fromAngle) * i / steps);
        touchMove(at.first, at.second);
    }
    touchesUp();
}

bool TestDriver::snapshotAfter(double seconds, const std::string& path)
{
    // The advance ends with a turn of the loop, so the frame written belongs to the new time.
    advance(seconds);
    return snapshot(path);
}

std::array<uint8_t, 4> TestDriver::pixelAt(gfx::Point point) const
{
    const double scale = m_window->scale();
    // At scale 2 the point (10.3, 5.6) falls in pixel (20, 11). Rounding down, not toward zero,
    // keeps a point just left of or above the window out of pixel 0.
    return m_window->pixel(int(std::floor(point.x * scale)), int(std::floor(point.y * scale)));
}

std::array<uint8_t, 4> TestDriver::pixel(int x, int y) const
{
    return m_window->pixel(x, y);
}

bool TestDriver::snapshot(const std::string& path) const
{
    return m_window->frame().writePNG(path);
}

std::optional<VisibleMenu> TestDriver::visibleMenu()
{
    runPending();
    auto& menu = MenuController::sharedMenuController();
    const auto frame = menu.menuFrame();
    // The controller is shared by the process, so its frame alone is not enough: this window must
    // have the menu's view too.
    if (!frame || m_window->menuView() == nullptr) return std::nullopt;
    VisibleMenu visible;
    for (const MenuItem& item : menu.menuItems()) visible.titles.push_back(item.title);
    visible.frame = *frame;
    visible.targetRect = menu.targetRectInWindow().value_or(gfx::Rect());
    return visible;
}

bool TestDriver::pressMenuItem(const std::string& title)
{
    // The finger comes once the menu has faded in.
    if (!visibleMenu()) return false;
    advance(0.2);
    // The menu may have gone during the wait, so it is looked for again before its item frames are
    // read.
    if (!visibleMenu()) return false;
    auto& menu = MenuController::sharedMenuController();
    const auto frames = menu.itemFrames();
    // Titles and frames are matched by index, and the shorter list bounds the walk. When two items
    // share a title the first is tapped, and the method returns at once, as the tap may change the
    // menu.
    for (size_t i = 0; i < frames.size() && i < menu.menuItems().size(); ++i) {
        if (menu.menuItems()[i].title != title) continue;
        tap(gfx::Point(frames[i].midX(), frames[i].midY()));
        return true;
    }
    return false;
}

std::optional<std::string> TestDriver::pasteboardString() const
{
    return Pasteboard::generalPasteboard().string();
}

gfx::ImageRef TestDriver::pasteboardImage() const
{
    return Pasteboard::generalPasteboard().image();
}

void TestDriver::clearPasteboard()
{
    Pasteboard::generalPasteboard().clear();
}

std::vector<std::string> TestDriver::savedPhotos() const
{
    return SavedPhotosAlbum::imagePaths();
}

bool TestDriver::typeText(const std::string& text)
{
    Responder* responder = m_window->firstResponder();
    // Asked once, before the first character, so a refusal leaves nothing half typed.
    if (!responder || !responder->acceptsTypedText()) return false;
    for (size_t i = 0; i < text.size();) {
        // One UTF-8 character at a time, as a keyboard sends them.
        size_t length = 1;
        // The lead byte gives the length: "é" starts with 0xC3 and takes 2 bytes, "€" starts with
        // 0xE2 and takes 3. A byte below 0xC0 goes alone.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        // If the text ends inside a character, substr hands over the bytes that are left, and the
        // index then passes the end and stops the loop.
        m_window->deliverTypedText(text.substr(i, length));
        i += length;
    }
    runPending();
    return true;
}

bool TestDriver::pressBackspace()
{
    const bool taken = m_window->deliverDeleteBackward();
    runPending();
    return taken;
}

bool TestDriver::pressEscape()
{
    const bool taken = m_window->deliverCancel();
    runPending();
    return taken;
}

} // namespace lumentra::ui
