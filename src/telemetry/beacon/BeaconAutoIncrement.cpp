/*
 * Hands out running numbers per key from one mutex-guarded map, so concurrent callers never share
 * a number for a key between resets.
 */
#include "telemetry/beacon/BeaconAutoIncrement.h"

namespace lumentra {

BeaconAutoIncrement& BeaconAutoIncrement::instance()
{
    static BeaconAutoIncrement* shared = new BeaconAutoIncrement();
    return *shared;
}

int64_t BeaconAutoIncrement::nextCountFor(int64_t key)
{
    std::lock_guard lock(m_mutex);
    return ++m_counters[key];
}

void BeaconAutoIncrement::resetAll()
{
    std::lock_guard lock(m_mutex);
    m_counters.clear();
}

} // namespace lumentra
