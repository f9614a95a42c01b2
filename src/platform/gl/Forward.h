#pragma once
// Forward declarations of the OpenGL ES module.

namespace lumentra::gles {

class Context;
class Display;
class Drawable;
struct RenderedPixels;

} // namespace lumentra::gles
