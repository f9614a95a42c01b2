#pragma once
// Posts "BeaconHeartBeatNotification" (no sender) to the default notification centre once per interval, on a
// repeating timer of the run loop of the thread that started it.
#include <memory>

#include "foundation/Timer.h"

namespace lumentra {

inline constexpr const char* BeaconHeartBeatNotification = "BeaconHeartBeatNotification";

class BeaconHeartBeater {
public:
    // The process's heart-beater, made and started by the first call; later calls start no second timer.
    static std::shared_ptr<BeaconHeartBeater> createAndStartInstance(double intervalSeconds);
    // Null before the first createAndStartInstance.
    static std::shared_ptr<BeaconHeartBeater> instance();

    BeaconHeartBeater() = default;
    ~BeaconHeartBeater();
    BeaconHeartBeater(const BeaconHeartBeater&) = delete;
    BeaconHeartBeater& operator=(const BeaconHeartBeater&) = delete;

    void start(double intervalSeconds);
    static void heartBeat();

private:
    std::shared_ptr<fnd::Timer> m_timer;
};

} // namespace lumentra
