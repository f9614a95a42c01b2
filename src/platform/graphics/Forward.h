#pragma once
// Forward declarations of the graphics module.
#include <memory>

namespace lumentra::gfx {

struct Point;
struct Size;
struct Rect;
struct AffineTransform;
struct Color;
class Path;
class BitmapContext;
class Gradient;
using PathRef = std::shared_ptr<const Path>;

} // namespace lumentra::gfx
