/*
 * Keeps one process-wide idiom in an atomic, so threads can read it while another sets it.
 */
#include "foundation/DeviceIdiom.h"

#include <atomic>

namespace lumentra::fnd {

namespace {

std::atomic<DeviceIdiom> g_idiom { DeviceIdiom::Phone };

} // namespace

DeviceIdiom deviceIdiom()
{
    return g_idiom.load();
}

void setDeviceIdiom(DeviceIdiom idiom)
{
    g_idiom.store(idiom);
}

} // namespace lumentra::fnd
