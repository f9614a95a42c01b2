// Base64 comes from outside in FB2 books (embedded images). Decoding answers bytes or nothing, never a crash, and
// whatever decodes is encoded again and decodes to the same bytes, in both alphabets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "util/codec/YAJL_PXBase64.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (auto decoded = YAJL_PXBase64::decodeBytes(data, size)) {
        auto text = YAJL_PXBase64::stringByEncodingData(*decoded);
        if (!text || YAJL_PXBase64::decodeString(*text) != decoded) std::abort();
    }
    if (auto decoded = YAJL_PXBase64::webSafeDecodeBytes(data, size)) {
        for (Padding padded : { Padding::Yes, Padding::No }) {
            auto text = YAJL_PXBase64::stringByWebSafeEncodingData(*decoded, padded);
            if (!text || YAJL_PXBase64::webSafeDecodeString(*text) != decoded) std::abort();
        }
    }
    return 0;
}
