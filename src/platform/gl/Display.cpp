#include "gl/Display.h"

#include <EGL/eglext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/Text.h"
#include "gl/FramebufferFunctions.h"

namespace lumentra::gles {

namespace {

std::once_flag g_openOnce;
Display* g_display = nullptr;
std::string g_openingError;

bool hasExtension(const char* list, const char* name)
{
    if (!list) return false;
    const size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += length) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

void* lookUp(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

EGLint configAttribute(EGLDisplay display, EGLConfig config, EGLint attribute)
{
    EGLint value = 0;
    eglGetConfigAttrib(display, config, attribute, &value);
    return value;
}

// The configuration of exactly 8 bits of red, green, blue and alpha with the least depth and stencil (the surface
// makes its own depth renderbuffer); null for none.
EGLConfig exactRGBA8Config(EGLDisplay display)
{
    const EGLint wanted[] = { EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE };
    EGLint count = 0;
    eglChooseConfig(display, wanted, nullptr, 0, &count);
    std::vector<EGLConfig> configs(size_t(std::max(count, 0)));
    if (count > 0) eglChooseConfig(display, wanted, configs.data(), count, &count);
    // Larger components also match the request; only exactly 8 bits each will do.
    EGLConfig best = nullptr;
    EGLint bestExtra = 0;
    for (EGLConfig config : configs) {
        if (configAttribute(display, config, EGL_RED_SIZE) != 8 || configAttribute(display, config, EGL_GREEN_SIZE) != 8
            || configAttribute(display, config, EGL_BLUE_SIZE) != 8
            || configAttribute(display, config, EGL_ALPHA_SIZE) != 8)
            continue;
        const EGLint extra
            = configAttribute(display, config, EGL_DEPTH_SIZE) + configAttribute(display, config, EGL_STENCIL_SIZE);
        if (!best || extra < bestExtra) {
            best = config;
            bestExtra = extra;
        }
    }
    return best;
}

// The display of a device of Mesa's device platform, initialised, when it serves contexts without surfaces and has
// the configuration; none otherwise.
EGLDisplay openDeviceDisplay(PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay, EGLDeviceEXT device)
{
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return EGL_NO_DISPLAY;
    if (hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")
        && exactRGBA8Config(display))
        return display;
    eglTerminate(display);
    return EGL_NO_DISPLAY;
}

// A display of this process's own: one of the device platform, on the first device that serves contexts without
// surfaces in the configuration, hardware before Mesa's software device (as the surfaceless platform picks), the software device first
// when LIBGL_ALWAYS_SOFTWARE asks for it. Every library in the process that asks EGL for the surfaceless platform's
// display gets one and the same display, which any of them may terminate when done with it (WebKit does, after
// probing it as its first web view is made), and with it every context on it; no other user of EGL asks for a
// device's display. None when the device platform is not offered.
EGLDisplay openOwnDisplay(PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay)
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_EXT_platform_device")
        || !hasExtension(clientExtensions, "EGL_EXT_device_enumeration"))
        return EGL_NO_DISPLAY;
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(lookUp("eglQueryDevicesEXT"));
    auto queryDeviceString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(lookUp("eglQueryDeviceStringEXT"));
    EGLint count = 0;
    if (!queryDevices || !queryDeviceString || !queryDevices(0, nullptr, &count) || count <= 0) return EGL_NO_DISPLAY;
    std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
    if (!queryDevices(count, devices.data(), &count)) return EGL_NO_DISPLAY;
    devices.resize(size_t(std::max(count, 0)));
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    const bool softwareFirst = software && *software && std::strcmp(software, "0") != 0;
    auto isSoftware = [&](EGLDeviceEXT device) {
        return hasExtension(queryDeviceString(device, EGL_EXTENSIONS), "EGL_MESA_device_software");
    };
    std::stable_partition(devices.begin(), devices.end(),
        [&](EGLDeviceEXT device) { return isSoftware(device) == softwareFirst; });
    for (EGLDeviceEXT device : devices)
        if (EGLDisplay display = openDeviceDisplay(getPlatformDisplay, device); display != EGL_NO_DISPLAY)
            return display;
    return EGL_NO_DISPLAY;
}

} // namespace

Display* Display::shared()
{
    std::call_once(g_openOnce, [] {
        // Never deleted: the display stays open until the process ends, as contexts may live as long.
        auto* display = new Display();
        if (display->open(g_openingError)) {
            g_display = display;
        } else {
            delete display;
        }
    });
    return g_display;
}

std::string Display::openingError()
{
    shared();
    return g_openingError;
}

bool Display::open(std::string& error)
{
    auto getPlatformDisplay
        = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        error = "EGL cannot open platform displays (eglGetPlatformDisplayEXT)";
        return false;
    }
    m_display = openOwnDisplay(getPlatformDisplay);
    if (m_display == EGL_NO_DISPLAY) {
        // The surfaceless platform's display, shared with whoever else asks for it.
        if (!hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless")) {
            error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
            return false;
        }
        m_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor)) {
            error = fnd::format("the surfaceless EGL display cannot be initialised (EGL error 0x%x)", eglGetError());
            return false;
        }
    }
    if (!hasExtension(eglQueryString(m_display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        error = "the EGL display cannot make a context current without a surface (EGL_KHR_surfaceless_context)";
        return false;
    }
    m_config = exactRGBA8Config(m_display);
    if (!m_config) {
        error = "the EGL display has no configuration of exactly 8 bits of red, green, blue and alpha";
        return false;
    }
    if (!FramebufferFunctions::load(lookUp)) {
        error = "OpenGL ES lacks the framebuffer-object functions (GL_OES_framebuffer_object)";
        return false;
    }
    return true;
}

} // namespace lumentra::gles
