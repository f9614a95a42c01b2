#pragma once
// The process's EGL display, surfaceless (no window system; contexts made current without a surface): a display of
// its own on Mesa's device platform (a GPU's render node, else the software device; no GPU needed), opened on first
// use and kept until the process ends. Not the surfaceless platform's display, which every library of the process
// that asks for it shares and any of them may terminate (WebKit does), ending every context on it; that one only
// where EGL offers no devices. It picks the configuration with exactly 8 bits of red, green, blue and alpha, and
// loads the framebuffer-object functions. Platform-internal: contexts are made through Context.
#include <EGL/egl.h>

#include <string>

namespace lumentra::gles {

class Display {
public:
    // The open display, or null when it cannot be opened (openingError() says why). Thread-safe.
    static Display* shared();
    static std::string openingError();

    EGLDisplay handle() const { return m_display; }
    EGLConfig config() const { return m_config; }

private:
    Display() = default;
    bool open(std::string& error);
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLConfig m_config = nullptr;
};

} // namespace lumentra::gles
