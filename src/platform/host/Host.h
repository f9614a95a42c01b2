#pragma once
// Puts a window on a real screen: an SDL2 window that shows the window's composed frame through SDL's window
// surface (software; SDL makes no GL context, so the reading surface's EGL context is the thread's only one).
// The host runs the main run loop on its thread: it waits for SDL events until the next timer or delayed
// perform is due, the main loop's wait cap passes (RunLoop::addWaitCap) or another thread performs work on the
// main loop, runs what is due, lets the windows lay out, display and composite, and shows each new frame. Escape and closing the window end it, after the application's
// will-terminate notification, except that Escape while a text input is first responder cancels its editing
// instead (ui::Window::deliverCancel); SIGTERM and SIGINT end it the same way. Minimising the window makes the
// application resign active and enter the background, restoring it enter the foreground and become active
// (ui::Application's life cycle). R turns the interface a
// quarter clockwise (ui::InterfaceRotation).
//
// A frame larger than the room the display gives the window (its usable area less the window's decorations) is
// shown scaled down to fit, whole and in proportion (FrameFit), and the mouse is mapped back to the frame.
//
// Input: the left mouse button is one finger on the window (down, moved, up); the right and left arrow keys
// turn the page on their side (ui::Window::deliverPageTurn), unless the button is down: no tap, so a link under
// the edge cannot take them. A string copied to the general pasteboard also goes to the desktop's clipboard.
//
// Works headless with SDL's offscreen video driver (SDL_VIDEODRIVER=offscreen) or under a virtual X server
// (xvfb-run -a). One host at a time, on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/BitmapContext.h"
#include "ui/core/Window.h"

namespace lumentra::host {

class Host {
public:
    // Opens a window of `window`'s pixel size titled `title`. Null when SDL has no video driver or cannot make
    // the window or its surface; `error` (when given) then says why.
    static std::unique_ptr<Host> create(
        std::shared_ptr<ui::Window> window, const std::string& title, std::string* error = nullptr);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Runs until Escape, the window is closed or quit() is called.
    void run();
    // One pass of run(): waits up to `maxWaitSeconds` for an event or due work (less when work is due sooner),
    // handles the events, runs the due work, updates the windows and shows a new frame. False once the host
    // has been told to quit.
    bool runOnce(double maxWaitSeconds);
    // Ends run() after the current pass. Any thread.
    void quit();
    bool quitRequested() const;

    // Fits the frame into `width` by `height` pixels from now on instead of the display's room; zeros set no
    // limit. The offscreen video driver has no room of its own.
    void setRoom(int width, int height);

    // Called on the main thread after each frame shown.
    void setFrameShownHandler(std::function<void()> handler);
    uint64_t framesShown() const { return m_framesShown; }
    // What the window shows now, read back from its surface: opaque RGBA of the window's pixel size, or of the
    // smaller size it is shown at when it does not fit. Null before the first frame.
    std::unique_ptr<gfx::BitmapContext> shownFrame() const;

private:
    struct Impl;
    explicit Host(std::unique_ptr<Impl> impl);
    void present();
    // Escape, the window closed, or SIGTERM or SIGINT: the window is hidden, the application resigns active and
    // terminates (ui::Application::endRequested), then run() ends.
    void terminate();
    // The R key: the interface turns a quarter clockwise when the top controller allows it.
    void rotateOneStep();
    std::unique_ptr<Impl> m_impl;
    uint64_t m_framesShown = 0;
};

} // namespace lumentra::host
