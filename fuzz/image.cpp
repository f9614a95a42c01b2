// Pictures come from books: any bytes give a picture or none, never a crash, and a picture never keeps more
// pixels than the budget, however large its header says it is (the large ones go through the shrinking
// readers: libpng, libjpeg and the GIF reader of our own).
#include <cstdint>
#include <cstdlib>

#include "graphics/Image.h"

using namespace lumentra::gfx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageRef image = Image::withData(data, size);
    if (!image) return 0;
    const long width = image->pixelWidth(), height = image->pixelHeight();
    if (width < 1 || height < 1 || width > 16384 || height > 16384 || width * height > Image::kPixelBudget)
        std::abort();
    // Every pixel can be read, corners included.
    image->pixel(0, 0);
    image->pixel(int(width - 1), int(height - 1));
    return 0;
}
