/*
 * Keeps one process-wide table of framebuffer-object entry points and forwards each OES call
 * through it. Display::open fills the table by passing load its EGL lookup, inside a call_once;
 * after that the forwarding functions only read it. They test neither the pointer nor the current
 * context, so a successful load must come first.
 */
#include "gl/FramebufferObject.h"

#include <type_traits>

#include "gl/FramebufferFunctions.h"

namespace lumentra::gles {

namespace {
// Every slot starts null. There is no lock, so a thread must obtain the display through
// Display::shared() before it calls through the table.
FramebufferFunctions g_functions;
} // namespace

// The reference is to the live table, not a copy: a write through it changes what every thread
// calls.
FramebufferFunctions& FramebufferFunctions::loaded()
{
    return g_functions;
}

bool FramebufferFunctions::load(ProcLookup lookup)
{
    // Stores the looked-up address and answers 1 or 0, so the results combine with &: 1 & 1 & 0
    // gives 0, and load answers false. Slots that were found stay filled even then.
    auto get = [&](auto& slot, const char* name) {
        // decltype(slot) is a reference type here; stripping the reference leaves the function
        // pointer type to cast to.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(lookup(name));
        return int(slot != nullptr);
    };
    FramebufferFunctions& f = g_functions;
    // Bitwise, so that every slot is set, to null when its name is missing, even after a missing one.
    return (get(f.genFramebuffers, "glGenFramebuffersOES") & get(f.bindFramebuffer, "glBindFramebufferOES")
        & get(f.deleteFramebuffers, "glDeleteFramebuffersOES") & get(f.isFramebuffer, "glIsFramebufferOES")
        & get(f.checkFramebufferStatus, "glCheckFramebufferStatusOES")
        & get(f.framebufferRenderbuffer, "glFramebufferRenderbufferOES")
        & get(f.getFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameterivOES")
        & get(f.genRenderbuffers, "glGenRenderbuffersOES") & get(f.bindRenderbuffer, "glBindRenderbufferOES")
        & get(f.deleteRenderbuffers, "glDeleteRenderbuffersOES") & get(f.isRenderbuffer, "glIsRenderbufferOES")
        & get(f.renderbufferStorage, "glRenderbufferStorageOES")
        & get(f.getRenderbufferParameteriv, "glGetRenderbufferParameterivOES")) != 0;
}

// Arguments pass through unchanged, here and below; GL errors stay for the caller to fetch.
void glGenFramebuffersOES(GLsizei n, GLuint* framebuffers)
{
    g_functions.genFramebuffers(n, framebuffers);
}

void glBindFramebufferOES(GLenum target, GLuint framebuffer)
{
    g_functions.bindFramebuffer(target, framebuffer);
}

void glDeleteFramebuffersOES(GLsizei n, const GLuint* framebuffers)
{
    g_functions.deleteFramebuffers(n, framebuffers);
}

GLboolean glIsFramebufferOES(GLuint framebuffer)
{
    return g_functions.isFramebuffer(framebuffer);
}

GLenum glCheckFramebufferStatusOES(GLenum target)
{
    return g_functions.checkFramebufferStatus(target);
}

void glFramebufferRenderbufferOES(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer)
{
    g_functions.framebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
}

void glGetFramebufferAttachmentParameterivOES(GLenum target, GLenum attachment, GLenum pname, GLint* params)
{
    g_functions.getFramebufferAttachmentParameteriv(target, attachment, pname, params);
}

void glGenRenderbuffersOES(GLsizei n, GLuint* renderbuffers)
{
    g_functions.genRenderbuffers(n, renderbuffers);
}

void glBindRenderbufferOES(GLenum target, GLuint renderbuffer)
{
    g_functions.bindRenderbuffer(target, renderbuffer);
}

void glDeleteRenderbuffersOES(GLsizei n, const GLuint* renderbuffers)
{
    g_functions.deleteRenderbuffers(n, renderbuffers);
}

GLboolean glIsRenderbufferOES(GLuint renderbuffer)
{
    return g_functions.isRenderbuffer(renderbuffer);
}

// Acts on the renderbuffer bound to target, so bind it first.
void glRenderbufferStorageOES(GLenum target, GLenum internalformat, GLsizei width, GLsizei height)
{
    g_functions.renderbufferStorage(target, internalformat, width, height);
}

void glGetRenderbufferParameterivOES(GLenum target, GLenum pname, GLint* params)
{
    g_functions.getRenderbufferParameteriv(target, pname, params);
}

} // namespace lumentra::gles
