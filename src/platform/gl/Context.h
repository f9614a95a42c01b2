#pragma once
// An OpenGL ES 1.1 rendering context, offscreen: it renders into framebuffer objects (see
// FramebufferObject.h) on the process's surfaceless EGL display. The calls mirror the platform's: create, make
// current on a thread, give the bound colour renderbuffer storage from a drawable, and present it, which reads
// the pixels back into that drawable.
//
// Each thread has at most one current context. A context is used on one thread at a time; the reading surface
// uses its own on the main thread only.
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "gl/Drawable.h"

namespace lumentra::gles {

enum class RenderingAPI : uint8_t { OpenGLES1 = 1 };

// What the test hook makes fail.
enum class Refusal : uint8_t { None, Creation, MakeCurrent };

class Context {
public:
    // A new context for `api`. Null when the display cannot be opened, it has no 8/8/8/8 RGBA configuration,
    // EGL refuses the context, or the test hook refuses creation; creationError() then says why. The new
    // context is not current.
    static std::unique_ptr<Context> create(RenderingAPI api = RenderingAPI::OpenGLES1);
    // Why the last create() on any thread answered null ("" when it did not).
    static std::string creationError();

    // Releases the context; when it is current on this thread, no context is current afterwards. Makes no GL
    // call: GL objects must be deleted by their owner while the context is current, before this. Release a
    // context on the thread where it is current, or when it is current nowhere.
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    RenderingAPI api() const { return m_api; }

    // Makes `context` current on the calling thread; null makes none of ours current (another library's context
    // made current since is left as it is). False when EGL (or the test hook) refuses; the thread's current
    // context is then unchanged.
    static bool setCurrentContext(Context* context);
    // The calling thread's current context, or null: null too once another user of EGL in the process made a
    // context of its own current on the thread (or none), which takes ours off it.
    static Context* currentContext();

    // Gives the renderbuffer bound to `target` (GL_RENDERBUFFER_OES) RGBA8 storage of the drawable's size and
    // remembers the drawable (not owned; held weakly) for presentRenderbuffer. This context must be current.
    // False when it is not, `target` is not GL_RENDERBUFFER_OES, no renderbuffer is bound, the drawable is null
    // or its size is not positive or larger than GL allows; the renderbuffer is then left as it was.
    bool renderbufferStorage(GLenum target, const std::shared_ptr<Drawable>& drawable);
    // Reads the pixels of the renderbuffer bound to `target` back and hands them to the drawable that gave it
    // storage: straight into the memory it offers (Drawable::destination), else through present(). This context must be current. False when it is not, no renderbuffer is bound, its storage did not
    // come from a drawable that still exists, or GL reports an error.
    bool presentRenderbuffer(GLenum target);
    // The same for a frame that differs from the last one presented only within `changed` (clipped to the
    // renderbuffer): when the drawable's memory still holds that last frame, only `changed` is read into it and
    // the drawable is told of `changed` alone; otherwise the whole renderbuffer is, as above.
    bool presentRenderbuffer(GLenum target, const PixelArea& changed);
    // The same for a frame that differs only within the areas of `changed`: each is read, and the drawable is told
    // of each that lies inside (of none, when `changed` is empty or lies outside).
    bool presentRenderbuffer(GLenum target, std::span<const PixelArea> changed);

    // The test hook: makes every later create() (Creation) or setCurrentContext() with a context (MakeCurrent)
    // fail, until set back to Refusal::None. Process-wide.
    static void setRefusalForTesting(Refusal refusal);

private:
    struct Impl;
    bool present(GLenum target, const std::span<const PixelArea>* changed);
    explicit Context(std::unique_ptr<Impl> impl, RenderingAPI api);
    std::unique_ptr<Impl> m_impl;
    RenderingAPI m_api;
};

} // namespace lumentra::gles
