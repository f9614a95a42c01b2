/*
 * Runs the user interface under test control: the constructor puts a device profile and a virtual
 * clock in place and shows a window, and the destructor undoes this. Device, bundle scale, clock
 * and animation switch are shared by the whole process, so drivers should not overlap unless they
 * are nested. Calls that look for alerts or buttons first run the pending work, so they see the
 * state that queued work leads to.
 */
#include "ui/TestDriver.h"

#include <cmath>

#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/AlertOverlayView.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/InterfaceRotation.h"

namespace lumentra::ui {

namespace {

void apply(const DeviceProfile& profile)
{
    Device& device = Device::currentDevice();
    device.setUserInterfaceIdiom(profile.idiom);
    device.setScale(profile.scale);
    device.setOrientation(profile.orientation);
}

} // namespace

TestDriver::TestDriver(const DeviceProfile& profile)
{
    const Device& device = Device::currentDevice();
    // Must be read before apply() overwrites the shared device.
    m_previous = { device.userInterfaceIdiom(), device.scale(), device.orientation() };
    m_previousBundleScale = fnd::Bundle::screenScale();
    fnd::RunLoop::setMainThread();
    fnd::Clock::setVirtual(0);
    apply(profile);
    // The reference is to the shared device, so this reads the profile's scale.
    fnd::Bundle::setScreenScale(device.scale());
    m_window = std::make_shared<Window>();
    // A fixed text keeps snapshots independent of the time of day.
    m_window->setStatusBarTimeText("12:00");
    m_window->makeKeyAndVisible();
}

TestDriver::~TestDriver()
{
    // The window goes first, while the profile and the virtual clock it lived under are still in
    // force.
    m_window.reset();
    Animation::setAnimationsEnabled(true);
    apply(m_previous);
    fnd::Bundle::setScreenScale(m_previousBundleScale);
    fnd::Clock::setReal();
}

void TestDriver::runPending()
{
    fnd::RunLoop::main().runPending();
}

// Moves the clock from one due time to the next, so each piece of work runs at its own moment. For
// 1.0 s with work due at 0.3 and 0.8, the steps are 0.3, 0.5 and a final 0.2. Negative input
// counts as 0 and still runs what is pending.
void TestDriver::advance(double seconds)
{
    fnd::RunLoop& loop = fnd::RunLoop::main();
    double remaining = std::max(0.0, seconds);
    loop.runPending();
    // Bounded: work that keeps itself due now would otherwise hold the clock still for ever.
    for (int step = 0; step < 1000000; ++step) {
        const double next = loop.secondsUntilNextWork();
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
    auto* button = dynamic_cast<Button*>(&view);
    // A disabled or differently titled button does not end the search, which goes on to the views
    // behind it. Only order counts; position and overlap are not tested.
    if (button && button->isEnabled() && button->currentTitle() == title) return button;
    return nullptr;
}

} // namespace

std::optional<VisibleAlert> TestDriver::visibleAlert()
{
    runPending();
    auto* overlay = dynamic_cast<AlertOverlayView*>(m_window->modalOverlay().get());
    // An overlay of another kind, or one no longer attached to this window, does not count as an
    // alert.
    if (!overlay || overlay->superview() != m_window.get()) return std::nullopt;
    return VisibleAlert { overlay->title(), overlay->message(), overlay->buttonTitles() };
}

bool TestDriver::pressAlertButton(const std::string& title)
{
    // Without the first test, a button of the same title in the ordinary window could be pressed.
    return visibleAlert() && pressButton(title);
}

Button* TestDriver::findButton(const std::string& title)
{
    runPending();
    // While there is a modal overlay the search stays inside it, even if nothing matches there.
    if (const auto& overlay = m_window->modalOverlay()) return frontmostButton(*overlay, title);
    return frontmostButton(*m_window, title);
}

bool TestDriver::pressButton(const std::string& title)
{
    Button* button = findButton(title);
    if (!button) return false;
    // Held: the press may take the button out of its window.
    std::shared_ptr<View> held = button->shared_from_this();
    button->sendActionsForControlEvents(ControlEventTouchDown);
    button->setHighlighted(true);
    button->setHighlighted(false);
    button->sendActionsForControlEvents(ControlEventTouchUpInside);
    // Lets work queued by the actions finish before the caller looks at the result.
    runPending();
    return true;
}

std::array<uint8_t, 4> TestDriver::pixelAt(gfx::Point point) const
{
    const double scale = m_window->scale();
    // At scale 2, (10.5, 3) is pixel (21, 6). The floor sends -0.5 to -1, where a plain cast would
    // give 0.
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

} // namespace lumentra::ui
