/*
 * Keeps one atomic pixel total for each kind of pass, indexed by the enum's value, with relaxed
 * ordering because the totals are independent tallies that guard no other data.
 */
#include "foundation/PixelPasses.h"

#include <atomic>

namespace lumentra::fnd {

namespace {

std::atomic<int64_t> g_totals[kPixelPassKinds];

} // namespace

void countPixelPass(PixelPass pass, int64_t pixels)
{
    if (pixels > 0) g_totals[int(pass)].fetch_add(pixels, std::memory_order_relaxed);
}

int64_t pixelPassTotal(PixelPass pass)
{
    return g_totals[int(pass)].load(std::memory_order_relaxed);
}

const char* pixelPassName(PixelPass pass)
{
    // Listed in the order of the enumerators, which index it.
    static const char* const names[kPixelPassKinds]
        = { "paint", "copy", "upload", "draw", "read back", "swizzle", "fill", "composite", "convert" };
    return names[int(pass)];
}

} // namespace lumentra::fnd
