#include "ui/TestDriver.h"

#include <cmath>

#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"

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
    m_previous = { device.userInterfaceIdiom(), device.scale(), device.orientation() };
    m_previousBundleScale = fnd::Bundle::screenScale();
    fnd::RunLoop::setMainThread();
    fnd::Clock::setVirtual(0);
    apply(profile);
    fnd::Bundle::setScreenScale(device.scale());
    m_window = std::make_shared<Window>();
    m_window->setStatusBarTimeText("12:00");
}

TestDriver::~TestDriver()
{
    m_window.reset();
    apply(m_previous);
    fnd::Bundle::setScreenScale(m_previousBundleScale);
    fnd::Clock::setReal();
}

void TestDriver::runPending()
{
    fnd::RunLoop::main().runPending();
}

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

void TestDriver::rotate(InterfaceOrientation orientation)
{
    Device::currentDevice().setOrientation(orientation);
    m_window->followDevice();
}

std::array<uint8_t, 4> TestDriver::pixelAt(gfx::Point point) const
{
    const double scale = m_window->scale();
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
