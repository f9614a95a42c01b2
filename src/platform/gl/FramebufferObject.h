#pragma once
// The OES framebuffer-object functions of OpenGL ES 1.1, which the library only offers as an extension: they
// are loaded through eglGetProcAddress when the display is opened, before any Context exists, and behave as
// the extension specifies. Call them only while a Context is current. Core GLES 1.1 functions (glClear,
// glReadPixels, ...) are called directly from <GLES/gl.h>.
#include <GLES/gl.h>
#include <GLES/glext.h>

namespace lumentra::gles {

void glGenFramebuffersOES(GLsizei n, GLuint* framebuffers);
void glBindFramebufferOES(GLenum target, GLuint framebuffer);
void glDeleteFramebuffersOES(GLsizei n, const GLuint* framebuffers);
GLboolean glIsFramebufferOES(GLuint framebuffer);
GLenum glCheckFramebufferStatusOES(GLenum target);
void glFramebufferRenderbufferOES(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer);
void glGetFramebufferAttachmentParameterivOES(GLenum target, GLenum attachment, GLenum pname, GLint* params);

void glGenRenderbuffersOES(GLsizei n, GLuint* renderbuffers);
void glBindRenderbufferOES(GLenum target, GLuint renderbuffer);
void glDeleteRenderbuffersOES(GLsizei n, const GLuint* renderbuffers);
GLboolean glIsRenderbufferOES(GLuint renderbuffer);
void glRenderbufferStorageOES(GLenum target, GLenum internalformat, GLsizei width, GLsizei height);
void glGetRenderbufferParameterivOES(GLenum target, GLenum pname, GLint* params);

} // namespace lumentra::gles
