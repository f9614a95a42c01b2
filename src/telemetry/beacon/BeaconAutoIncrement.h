#pragma once
// Increasing numbers per integer key: the sequence numbers of recorded errors (key 1) and the ids of logged events
// (key 2). Emptied when a new session replaces the old one.
#include <cstdint>
#include <map>
#include <mutex>

namespace lumentra {

class BeaconAutoIncrement {
public:
    // The process-wide instance, made on first use from any thread; never destroyed.
    static BeaconAutoIncrement& instance();

    // The key's last number plus one (1 for a key with none), kept and answered. Thread-safe.
    int64_t nextCountFor(int64_t key);
    void resetAll();

private:
    BeaconAutoIncrement() = default;
    std::mutex m_mutex;
    std::map<int64_t, int64_t> m_counters;
};

} // namespace lumentra
