#include "gl/Context.h"

#include <EGL/egl.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/PixelPasses.h"
#include "foundation/Text.h"
#include "gl/Display.h"
#include "gl/FramebufferObject.h"

namespace lumentra::gles {

namespace {

thread_local Context* t_current = nullptr;
std::atomic<Refusal> g_refusal { Refusal::None };
std::mutex g_errorMutex;
std::string g_creationError;

void setCreationError(std::string error)
{
    std::lock_guard lock(g_errorMutex);
    g_creationError = std::move(error);
}

// GL keeps an error flag until it is read; old flags would be taken for the failure of the call that follows.
void clearGLErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) { }
}

// Whether the current context reads pixels out as BGRA, which are Cairo's words on a little-endian machine.
bool readsBGRAWords()
{
    if constexpr (std::endian::native != std::endian::little) return false;
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "GL_EXT_read_format_bgra");
}

// RGBA bytes made words 0xAARRGGBB, from `from` into `into` (the same memory, or memory apart from it).
void rgbaToWords(const uint8_t* from, uint8_t* into, size_t count)
{
    for (size_t i = 0; i < count; ++i, from += 4, into += 4) {
        const uint32_t word = 0u | uint32_t(from[3]) << 24 | uint32_t(from[0]) << 16 | uint32_t(from[1]) << 8 | from[2];
        std::memcpy(into, &word, 4);
    }
}

// Reads `area` of the bound framebuffer, rows packed tightly whatever alignment the caller left set.
bool readPixels(const PixelArea& area, GLenum format, uint8_t* into)
{
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(area.x, area.y, area.width, area.height, format, GL_UNSIGNED_BYTE, into);
    const bool ok = glGetError() == GL_NO_ERROR;
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return ok;
}

bool readRGBA(const PixelArea& area, uint8_t* into)
{
    return readPixels(area, GL_RGBA, into);
}

bool readBGRA(const PixelArea& area, uint8_t* into)
{
    return readPixels(area, GL_BGRA_EXT, into);
}

GLuint boundRenderbuffer()
{
    GLint name = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &name);
    return GLuint(name);
}

} // namespace

struct Context::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    // Which drawable gave each renderbuffer its storage.
    std::map<GLuint, std::weak_ptr<Drawable>> drawables;
    std::vector<uint8_t> pixels;
    // Whether pixels read as BGRA arrive as words: asked once, when first needed.
    int bgraWords = -1;
};

Context::Context(std::unique_ptr<Impl> impl, RenderingAPI api)
    : m_impl(std::move(impl))
    , m_api(api)
{
}

std::unique_ptr<Context> Context::create(RenderingAPI api)
{
    if (g_refusal.load() == Refusal::Creation) {
        setCreationError("context creation refused by the test hook");
        return nullptr;
    }
    if (api != RenderingAPI::OpenGLES1) {
        setCreationError("only OpenGL ES 1 contexts are offered");
        return nullptr;
    }
    Display* display = Display::shared();
    if (!display) {
        setCreationError(Display::openingError());
        return nullptr;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = { EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE };
    EGLContext context = eglCreateContext(display->handle(), display->config(), EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        setCreationError(fnd::format("EGL cannot create an OpenGL ES 1 context (EGL error 0x%x)", eglGetError()));
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->display = display->handle();
    impl->context = context;
    setCreationError("");
    return std::unique_ptr<Context>(new Context(std::move(impl), api));
}

std::string Context::creationError()
{
    std::lock_guard lock(g_errorMutex);
    return g_creationError;
}

Context::~Context()
{
    // Released only while EGL still has it current here: one another library made current since stays so.
    if (currentContext() == this) setCurrentContext(nullptr);
    eglDestroyContext(m_impl->display, m_impl->context);
}

bool Context::setCurrentContext(Context* context)
{
    if (context && g_refusal.load() == Refusal::MakeCurrent) return false;
    if (!context && !currentContext()) return true;
    Display* display = Display::shared();
    if (!display) return !context;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLContext egl = context ? context->m_impl->context : EGL_NO_CONTEXT;
    if (!eglMakeCurrent(display->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, egl)) return false;
    t_current = context;
    return true;
}

Context* Context::currentContext()
{
    // Other libraries in the process (WebKit, as it probes the GPU) make contexts of their own current on this
    // thread, which leaves none of ours current: what EGL has current is the answer, not what was set last here.
    // The current context is the bound API's: asked of ES, the API then put back as it was.
    if (t_current) {
        const EGLenum api = eglQueryAPI();
        if (api != EGL_OPENGL_ES_API) eglBindAPI(EGL_OPENGL_ES_API);
        if (eglGetCurrentContext() != t_current->m_impl->context) t_current = nullptr;
        if (api != EGL_OPENGL_ES_API) eglBindAPI(api);
    }
    return t_current;
}

bool Context::renderbufferStorage(GLenum target, const std::shared_ptr<Drawable>& drawable)
{
    if (currentContext() != this || target != GL_RENDERBUFFER_OES || !drawable) return false;
    const GLuint renderbuffer = boundRenderbuffer();
    if (!renderbuffer) return false;
    const int width = drawable->drawableWidth(), height = drawable->drawableHeight();
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &maxSide);
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) return false;
    clearGLErrors();
    glRenderbufferStorageOES(target, GL_RGBA8_OES, width, height);
    if (glGetError() != GL_NO_ERROR) return false;
    // Entries of drawables that are gone are dropped here, so that the table stays as small as the live ones.
    std::erase_if(m_impl->drawables, [](const auto& entry) { return entry.second.expired(); });
    m_impl->drawables[renderbuffer] = drawable;
    // Changed areas are read through this memory: it is made, and its pages touched, with the storage, since the
    // first touch of fresh pages costs far more than a read, and a frame in the middle of a turn must not wait
    // for it.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (m_impl->pixels.size() < bytes) m_impl->pixels.resize(bytes);
    return true;
}

bool Context::presentRenderbuffer(GLenum target)
{
    return present(target, nullptr);
}

bool Context::presentRenderbuffer(GLenum target, const PixelArea& changed)
{
    return presentRenderbuffer(target, std::span<const PixelArea>(&changed, 1));
}

bool Context::presentRenderbuffer(GLenum target, std::span<const PixelArea> changed)
{
    return present(target, &changed);
}

bool Context::present(GLenum target, const std::span<const PixelArea>* changed)
{
    if (currentContext() != this || target != GL_RENDERBUFFER_OES) return false;
    const GLuint renderbuffer = boundRenderbuffer();
    auto found = m_impl->drawables.find(renderbuffer);
    if (!renderbuffer || found == m_impl->drawables.end()) return false;
    std::shared_ptr<Drawable> drawable = found->second.lock();
    if (!drawable) {
        m_impl->drawables.erase(found);
        return false;
    }
    GLint width = 0, height = 0;
    glGetRenderbufferParameterivOES(target, GL_RENDERBUFFER_WIDTH_OES, &width);
    glGetRenderbufferParameterivOES(target, GL_RENDERBUFFER_HEIGHT_OES, &height);
    if (width <= 0 || height <= 0) return false;

    // Pixels are read from the bound framebuffer: when the renderbuffer is not its colour attachment, a
    // framebuffer of our own holds it for the read.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    bool attached = false;
    if (framebuffer) {
        GLint type = 0, name = 0;
        glGetFramebufferAttachmentParameterivOES(
            GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_OES, &type);
        glGetFramebufferAttachmentParameterivOES(
            GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_OES, &name);
        attached = type == GL_RENDERBUFFER_OES && GLuint(name) == renderbuffer;
    }
    clearGLErrors();
    GLuint reader = 0;
    if (!attached) {
        glGenFramebuffersOES(1, &reader);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, reader);
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, renderbuffer);
    }
    bool ok = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    // GL packs rows without gaps (ES has no row length to read into), so only memory of packed rows will do.
    PixelDestination destination;
    if (ok) destination = drawable->destination(width, height);
    const bool inPlace = destination.data && destination.stride == size_t(width) * 4;
    // Only the changed areas are read when the rest of the last frame is still where it goes; the drawable hears
    // of the least area holding them.
    std::optional<PixelArea> area;
    std::vector<PixelArea> reads;
    if (changed && inPlace && destination.holdsLastFrame) {
        int left = int(width), top = int(height), right = 0, bottom = 0;
        for (const PixelArea& c : *changed) {
            const int x0 = std::clamp(c.x, 0, int(width)), y0 = std::clamp(c.y, 0, int(height));
            const int x1 = std::clamp(c.x + std::max(c.width, 0), x0, int(width));
            const int y1 = std::clamp(c.y + std::max(c.height, 0), y0, int(height));
            if (changed->size() == 1) area = PixelArea { x0, y0, x1 - x0, y1 - y0 };
            if (x1 <= x0 || y1 <= y0) continue;
            reads.push_back({ x0, y0, x1 - x0, y1 - y0 });
            left = std::min(left, x0);
            top = std::min(top, y0);
            right = std::max(right, x1);
            bottom = std::max(bottom, y1);
        }
        if (!reads.empty())
            area = PixelArea { left, top, right - left, bottom - top };
        else if (!area)
            area = PixelArea { 0, 0, 0, 0 };
    }
    if (ok && area) {
        // GL packs the rows it reads: an area as wide as half its rows or more is read in whole rows, as words
        // straight into place (what they hold beside it is what is there already); a narrower one is read packed
        // as RGBA, as it is stored, and turned into words on its way to its place among the last frame's.
        if (m_impl->bgraWords < 0) m_impl->bgraWords = readsBGRAWords();
        for (const PixelArea& read : reads) {
            if (m_impl->bgraWords && read.width * 2 >= int(width)) {
                ok = ok && readBGRA({ 0, read.y, int(width), read.height }, destination.data + size_t(read.y) * destination.stride);
                fnd::countPixelPass(fnd::PixelPass::ReadBack, int64_t(width) * read.height);
                if (!ok) break;
                continue;
            }
            const size_t count = size_t(read.width) * size_t(read.height);
            if (m_impl->pixels.size() < count * 4) m_impl->pixels.resize(size_t(width) * size_t(height) * 4);
            ok = ok && readRGBA(read, m_impl->pixels.data());
            fnd::countPixelPass(fnd::PixelPass::ReadBack, int64_t(count));
            if (!ok) break;
            for (int row = 0; row < read.height; ++row)
                rgbaToWords(m_impl->pixels.data() + size_t(row) * size_t(read.width) * 4,
                    destination.data + size_t(read.y + row) * destination.stride + size_t(read.x) * 4,
                    size_t(read.width));
            fnd::countPixelPass(fnd::PixelPass::Swizzle, int64_t(count));
        }
    } else if (ok && !area) {
        const PixelArea read { 0, 0, int(width), int(height) };
        const size_t count = size_t(width) * size_t(height);
        uint8_t* into = inPlace ? destination.data : nullptr;
        if (!into) {
            m_impl->pixels.resize(count * 4);
            into = m_impl->pixels.data();
        }
        if (inPlace && m_impl->bgraWords < 0) m_impl->bgraWords = readsBGRAWords();
        const bool asWords = inPlace && m_impl->bgraWords;
        ok = asWords ? readBGRA(read, into) : readRGBA(read, into);
        fnd::countPixelPass(fnd::PixelPass::ReadBack, int64_t(count));
        if (ok && inPlace && !asWords) {
            rgbaToWords(into, into, count);
            fnd::countPixelPass(fnd::PixelPass::Swizzle, int64_t(count));
        }
    }
    if (reader) {
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(framebuffer));
        glDeleteFramebuffersOES(1, &reader);
    }
    if (!ok) return false;
    if (reads.size() > 1)
        drawable->presentedInPlace(std::span<const PixelArea>(reads));
    else if (area)
        drawable->presentedInPlace(*area);
    else if (inPlace)
        drawable->presentedInPlace();
    else
        drawable->present(RenderedPixels { width, height, m_impl->pixels.data() });
    return true;
}

void Context::setRefusalForTesting(Refusal refusal)
{
    g_refusal.store(refusal);
}

} // namespace lumentra::gles
