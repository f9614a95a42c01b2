#pragma once
// The Cairo context under a bitmap context, for the text module's line drawing. Platform-internal: include it
// only from .cpp files of the platform layer. The Cairo matrix maps user space to device pixels (y flipped).
#include <cairo.h>

#include "graphics/BitmapContext.h"

namespace lumentra::gfx {

struct BitmapContextAccess {
    static cairo_t* cairo(BitmapContext& context);
};

} // namespace lumentra::gfx
