#pragma once
// Owning handles for HarfBuzz objects. Platform-internal: include it only from .cpp files of the text module.
#include <hb.h>
#include <memory>

namespace lumentra::txt {

template <typename T, void (*Destroy)(T*)> struct HbDeleter {
    void operator()(T* p) const
    {
        if (p) Destroy(p);
    }
};

using HbBlobPtr = std::unique_ptr<hb_blob_t, HbDeleter<hb_blob_t, hb_blob_destroy>>;
using HbFacePtr = std::unique_ptr<hb_face_t, HbDeleter<hb_face_t, hb_face_destroy>>;
using HbFontPtr = std::unique_ptr<hb_font_t, HbDeleter<hb_font_t, hb_font_destroy>>;
using HbBufferPtr = std::unique_ptr<hb_buffer_t, HbDeleter<hb_buffer_t, hb_buffer_destroy>>;

} // namespace lumentra::txt
