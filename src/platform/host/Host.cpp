#include "host/Host.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>

#include "foundation/PixelPasses.h"
#include "foundation/RunLoop.h"
#include "graphics/BitmapContextAccess.h"
#include "host/FrameFit.h"
#include "ui/core/Application.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/core/Device.h"
#include "ui/core/InterfaceRotation.h"
#include "ui/core/TouchDispatcher.h"
#include "ui/textinput/Pasteboard.h"

namespace lumentra::host {

namespace {

// Several performs between two passes make one wake-up event, so that a busy thread cannot fill SDL's queue.
struct Wake {
    uint32_t eventType = 0;
    std::atomic<bool> pending { false };
};

uint32_t wakeEventType()
{
    static const uint32_t type = SDL_RegisterEvents(1);
    return type;
}

// The mouse's one finger.
constexpr int kMouseFinger = 0;

// A position in the SDL window (which may show the frame scaled down) in the window's points.
gfx::Point inPoints(const ui::Window& window, const FrameFit& fit, int x, int y)
{
    const gfx::Point pixel = fit.toFrame(x, y);
    return { pixel.x / window.scale(), pixel.y / window.scale() };
}

// The left button is a finger: down, dragged, up.
void mouseToTouch(ui::Window& window, const FrameFit& fit, const SDL_Event& event)
{
    ui::TouchDispatcher& touches = window.touchDispatcher();
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) return;
        touches.send(event.type == SDL_MOUSEBUTTONDOWN ? ui::TouchPhase::Began : ui::TouchPhase::Ended,
            { { kMouseFinger, inPoints(window, fit, event.button.x, event.button.y) } });
        return;
    case SDL_MOUSEMOTION:
        if (event.motion.state & SDL_BUTTON_LMASK)
            touches.send(
                ui::TouchPhase::Moved, { { kMouseFinger, inPoints(window, fit, event.motion.x, event.motion.y) } });
        return;
    default:
        return;
    }
}

// An arrow key turns the page on its side, unless the mouse's finger is down.
void arrowToPageTurn(ui::Window& window, SDL_Keycode key)
{
    if (window.touchDispatcher().isFingerDown(kMouseFinger)) return;
    window.deliverPageTurn(key == SDLK_RIGHT ? ui::PageSide::Right : ui::PageSide::Left);
}

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfaceRef = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// The room a window has on its display: the display's usable area (without panels) less the window's
// decorations; none (zeros) where the display is not a screen (SDL's offscreen driver makes up a 1024 × 768
// one) or SDL cannot tell.
std::pair<int, int> roomOnDisplay(SDL_Window* window)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string(driver) == "offscreen") return { 0, 0 };
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    SDL_Rect usable {};
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) return { 0, 0 };
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!window || SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    return { std::max(1, usable.w - left - right), std::max(1, usable.h - top - bottom) };
}

} // namespace

struct Host::Impl {
    std::shared_ptr<ui::Window> window;
    SDL_Window* sdlWindow = nullptr;
    std::shared_ptr<Wake> wake;
    std::atomic<bool> quit { false };
    uint64_t shownSerial = 0;
    bool shownOnce = false;
    bool exposed = false;
    std::function<void()> frameShown;
    // The room the frame is fitted into (zeros: none) and how it is shown.
    int roomWidth = 0;
    int roomHeight = 0;
    bool roomFromDisplay = true;
    FrameFit fit;
    // The frame scaled down, while it is shown so.
    SurfaceRef scaled;
};

std::unique_ptr<Host> Host::create(std::shared_ptr<ui::Window> window, const std::string& title, std::string* error)
{
    auto fail = [&](const std::string& message) -> std::unique_ptr<Host> {
        if (error) *error = message;
        return nullptr;
    };
    if (!window) return fail("no window to show");
    // SDL shows the frame through its window surface in software: no GL context of its own, which would
    // compete with the reading surface's on the main thread.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL opens the session bus as it starts (screen saver, input methods). Where there is none (a virtual X
    // server), libdbus would try to launch one through the X server, which fails and leaks its read buffer;
    // the host needs no bus then. An empty address is none either (libdbus would fail to parse it, and leak too).
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(std::string("SDL video cannot start: ") + SDL_GetError());
    fnd::RunLoop::setMainThread();
    window->update();
    const auto [roomWidth, roomHeight] = roomOnDisplay(nullptr);
    const FrameFit fit = FrameFit::of(window->pixelWidth(), window->pixelHeight(), roomWidth, roomHeight);
    SDL_Window* sdlWindow = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        fit.shownWidth, fit.shownHeight, SDL_WINDOW_SHOWN);
    if (!sdlWindow || !SDL_GetWindowSurface(sdlWindow)) {
        const std::string message = std::string("SDL cannot make the window: ") + SDL_GetError();
        if (sdlWindow) SDL_DestroyWindow(sdlWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return fail(message);
    }
    // Key presses also arrive as typed text, for a first responder that takes it.
    SDL_StartTextInput();
    auto impl = std::make_unique<Impl>();
    impl->window = std::move(window);
    impl->sdlWindow = sdlWindow;
    impl->fit = fit;
    std::tie(impl->roomWidth, impl->roomHeight) = roomOnDisplay(sdlWindow);
    impl->wake = std::make_shared<Wake>();
    impl->wake->eventType = wakeEventType();
    fnd::RunLoop::main().setWakeHandler([wake = impl->wake] {
        if (wake->pending.exchange(true)) return;
        SDL_Event event {};
        event.type = wake->eventType;
        SDL_PushEvent(&event);
    });
    // What the application copies also reaches the desktop's clipboard.
    ui::Pasteboard::generalPasteboard().setStringForwarder(
        [](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
    return std::unique_ptr<Host>(new Host(std::move(impl)));
}

Host::Host(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

Host::~Host()
{
    // After this returns no other thread is inside the handler, so SDL can go.
    fnd::RunLoop::main().setWakeHandler({});
    ui::Pasteboard::generalPasteboard().setStringForwarder({});
    SDL_DestroyWindow(m_impl->sdlWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Host::run()
{
    while (runOnce(INFINITY)) { }
}

bool Host::runOnce(double maxWaitSeconds)
{
    fnd::RunLoop& loop = fnd::RunLoop::main();
    auto turn = [&] {
        m_impl->wake->pending = false;
        loop.runPending();
        present();
    };
    if (m_impl->quit) return false;
    turn();
    const double wait = std::min({ maxWaitSeconds, loop.secondsUntilNextWork(), loop.waitCap() });
    SDL_Event event;
    bool got;
    if (!(wait > 0)) {
        got = SDL_PollEvent(&event);
    } else if (std::isinf(wait)) {
        got = SDL_WaitEvent(&event);
    } else {
        got = SDL_WaitEventTimeout(&event, int(std::min(std::ceil(wait * 1000), 1e9)));
    }
    for (; got; got = SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            terminate();
            break;
        case SDL_TEXTINPUT:
            // Typed text goes to a first responder that takes it; otherwise keys keep their host meanings.
            m_impl->window->deliverTypedText(event.text.text);
            break;
        case SDL_KEYDOWN: {
            const ui::Responder* responder = m_impl->window->firstResponder();
            const bool typing = responder && responder->acceptsTypedText();
            // Escape cancels the editing of a text input first; only without one does it end the program.
            if (event.key.keysym.sym == SDLK_ESCAPE && !m_impl->window->deliverCancel()) terminate();
            if (typing && event.key.keysym.sym == SDLK_BACKSPACE) m_impl->window->deliverDeleteBackward();
            if (typing && event.key.keysym.sym == SDLK_RETURN) m_impl->window->deliverTypedText("\n");
            if (!typing && event.key.keysym.sym == SDLK_r && !event.key.repeat) rotateOneStep();
            if ((event.key.keysym.sym == SDLK_RIGHT || event.key.keysym.sym == SDLK_LEFT) && !event.key.repeat)
                arrowToPageTurn(*m_impl->window, event.key.keysym.sym);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            mouseToTouch(*m_impl->window, m_impl->fit, event);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                m_impl->exposed = true;
            if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) ui::Application::sharedApplication().windowMinimized();
            if (event.window.event == SDL_WINDOWEVENT_RESTORED) ui::Application::sharedApplication().windowRestored();
            break;
        default:
            break;
        }
    }
    turn();
    return !m_impl->quit;
}

void Host::terminate()
{
    if (m_impl->quit) return;
    // The window goes at once: what the end still does (saving, the last sends) is not the user's to watch.
    SDL_HideWindow(m_impl->sdlWindow);
    SDL_PumpEvents();
    ui::Application::sharedApplication().endRequested();
    m_impl->quit = true;
}

void Host::rotateOneStep()
{
    // Clockwise a quarter turn: portrait, landscape, upside down, the other landscape.
    using ui::InterfaceOrientation;
    InterfaceOrientation next = InterfaceOrientation::LandscapeLeft;
    switch (ui::Device::currentDevice().orientation()) {
    case InterfaceOrientation::Portrait:
        next = InterfaceOrientation::LandscapeLeft;
        break;
    case InterfaceOrientation::LandscapeLeft:
        next = InterfaceOrientation::PortraitUpsideDown;
        break;
    case InterfaceOrientation::PortraitUpsideDown:
        next = InterfaceOrientation::LandscapeRight;
        break;
    case InterfaceOrientation::LandscapeRight:
        next = InterfaceOrientation::Portrait;
        break;
    }
    ui::InterfaceRotation::rotate(*m_impl->window, next);
}

void Host::quit()
{
    m_impl->quit = true;
    // Wakes a pass that waits for events.
    fnd::RunLoop::main().wake();
}

bool Host::quitRequested() const
{
    return m_impl->quit;
}

void Host::setFrameShownHandler(std::function<void()> handler)
{
    m_impl->frameShown = std::move(handler);
}

void Host::setRoom(int width, int height)
{
    m_impl->roomFromDisplay = false;
    m_impl->roomWidth = width;
    m_impl->roomHeight = height;
    m_impl->exposed = true;
}

void Host::present()
{
    ui::Window& window = *m_impl->window;
    if (m_impl->shownOnce && !m_impl->exposed && window.frameSerial() == m_impl->shownSerial) return;
    const int width = window.pixelWidth(), height = window.pixelHeight();
    if (m_impl->roomFromDisplay && (width != m_impl->fit.frameWidth || height != m_impl->fit.frameHeight))
        std::tie(m_impl->roomWidth, m_impl->roomHeight) = roomOnDisplay(m_impl->sdlWindow);
    const FrameFit fit = m_impl->fit = FrameFit::of(width, height, m_impl->roomWidth, m_impl->roomHeight);
    int shownWidth = 0, shownHeight = 0;
    SDL_GetWindowSize(m_impl->sdlWindow, &shownWidth, &shownHeight);
    if (shownWidth != fit.shownWidth || shownHeight != fit.shownHeight)
        SDL_SetWindowSize(m_impl->sdlWindow, fit.shownWidth, fit.shownHeight);
    SDL_Surface* surface = SDL_GetWindowSurface(m_impl->sdlWindow);
    if (!surface) return;
    auto& frame = const_cast<gfx::BitmapContext&>(window.frame());
    cairo_surface_t* source = cairo_get_target(gfx::BitmapContextAccess::cairo(frame));
    cairo_surface_flush(source);
    if (fit.scaled()) {
        SurfaceRef& scaled = m_impl->scaled;
        if (!scaled || cairo_image_surface_get_width(scaled.get()) != fit.shownWidth
            || cairo_image_surface_get_height(scaled.get()) != fit.shownHeight)
            scaled.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fit.shownWidth, fit.shownHeight));
        cairo_t* cr = cairo_create(scaled.get());
        cairo_scale(cr, double(fit.shownWidth) / width, double(fit.shownHeight) / height);
        cairo_set_source_surface(cr, source, 0, 0);
        // Text stays legible scaled down: every frame pixel counts, not only the nearest.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(scaled.get());
        source = scaled.get();
    } else {
        m_impl->scaled.reset();
    }
    // The frame's pixels are Cairo's native ARGB words, which is SDL's ARGB8888.
    const int copyWidth = std::min(fit.shownWidth, surface->w), copyHeight = std::min(fit.shownHeight, surface->h);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    SDL_ConvertPixels(copyWidth, copyHeight, SDL_PIXELFORMAT_ARGB8888, cairo_image_surface_get_data(source),
        cairo_image_surface_get_stride(source), surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    fnd::countPixelPass(fnd::PixelPass::Convert, int64_t(copyWidth) * copyHeight);
    SDL_UpdateWindowSurface(m_impl->sdlWindow);
    m_impl->shownOnce = true;
    m_impl->exposed = false;
    m_impl->shownSerial = window.frameSerial();
    ++m_framesShown;
    if (m_impl->frameShown) m_impl->frameShown();
}

std::unique_ptr<gfx::BitmapContext> Host::shownFrame() const
{
    if (!m_impl->shownOnce) return nullptr;
    SDL_Surface* surface = SDL_GetWindowSurface(m_impl->sdlWindow);
    if (!surface) return nullptr;
    auto frame = gfx::BitmapContext::create(surface->w, surface->h);
    if (!frame) return nullptr;
    cairo_surface_t* target = cairo_get_target(gfx::BitmapContextAccess::cairo(*frame));
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
        SDL_PIXELFORMAT_ARGB8888, data, stride);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // A window surface may have no alpha channel; what it shows is opaque.
    for (int y = 0; y < surface->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < surface->w; ++x) row[x] |= 0xff000000u;
    }
    cairo_surface_mark_dirty(target);
    return frame;
}

} // namespace lumentra::host
