#pragma once
// Owning handles for Cairo objects. Platform-internal: include it only from .cpp files of the platform layer.
#include <cairo.h>
#include <memory>

namespace lumentra::gfx {

template <typename T, void (*Destroy)(T*)> struct CairoDeleter {
    void operator()(T* p) const
    {
        if (p) Destroy(p);
    }
};

using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoDeleter<cairo_surface_t, cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter<cairo_t, cairo_destroy>>;
using CairoFontFacePtr = std::unique_ptr<cairo_font_face_t, CairoDeleter<cairo_font_face_t, cairo_font_face_destroy>>;
using CairoFontOptionsPtr
    = std::unique_ptr<cairo_font_options_t, CairoDeleter<cairo_font_options_t, cairo_font_options_destroy>>;

} // namespace lumentra::gfx
