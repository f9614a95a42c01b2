#include "foundation/DeviceProfile.h"

#include <atomic>

namespace lumentra::fnd {

namespace {

// Packed into one word, so that a reader on another thread sees a profile as it was set: the idiom in the low byte,
// the scale in the next, the orientation in the third.
uint32_t pack(DeviceIdiom idiom, double scale, InterfaceOrientation orientation)
{
    const uint32_t pixels = scale == 2 ? 2 : 1;
    return uint32_t(idiom) | pixels << 8 | uint32_t(orientation) << 16;
}

std::atomic<uint32_t> g_profile { pack(DeviceIdiom::Phone, 1, InterfaceOrientation::Portrait) };

} // namespace

DeviceProfile deviceProfile()
{
    const uint32_t word = g_profile.load();
    return { DeviceIdiom(word & 0xff), double((word >> 8) & 0xff), InterfaceOrientation((word >> 16) & 0xff) };
}

void setDeviceProfile(const DeviceProfile& profile)
{
    g_profile.store(pack(profile.idiom, profile.scale, profile.orientation));
}

void setDeviceOrientation(InterfaceOrientation orientation)
{
    uint32_t word = g_profile.load();
    while (!g_profile.compare_exchange_weak(word, (word & 0xffff) | uint32_t(orientation) << 16)) { }
}

} // namespace lumentra::fnd
