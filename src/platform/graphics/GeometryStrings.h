#pragma once
// The platform's text forms of sizes and rectangles, as property lists store them: "{w, h}" and
// "{{x, y}, {w, h}}". Writing uses the shortest form of each number ("%g"); reading allows white space around
// every brace, comma and number. A string that is not of that form reads as the zero size or rectangle, as on
// the platform.
#include <string>
#include <string_view>

#include "graphics/Rect.h"
#include "graphics/Size.h"

namespace lumentra::gfx {

std::string stringFromSize(const Size& size);
std::string stringFromRect(const Rect& rect);
Size sizeFromString(std::string_view text);
Rect rectFromString(std::string_view text);

} // namespace lumentra::gfx
