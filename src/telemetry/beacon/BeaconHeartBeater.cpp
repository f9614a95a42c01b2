/*
 * Keeps one shared heart-beater behind a mutex, made and started together by the first create
 * call; its repeating timer posts through the static heartBeat, so the callback needs nothing of
 * the object.
 */
#include "telemetry/beacon/BeaconHeartBeater.h"

#include <mutex>

#include "foundation/NotificationCenter.h"

namespace lumentra {

namespace {

std::mutex heartBeaterMutex;
std::shared_ptr<BeaconHeartBeater> heartBeaterInstance;

} // namespace

std::shared_ptr<BeaconHeartBeater> BeaconHeartBeater::createAndStartInstance(double intervalSeconds)
{
    std::lock_guard lock(heartBeaterMutex);
    // The first interval wins here: after a call with 30, a call with 60 answers the same instance
    // and does not restart its timer.
    if (!heartBeaterInstance) {
        heartBeaterInstance = std::make_shared<BeaconHeartBeater>();
        heartBeaterInstance->start(intervalSeconds);
    }
    return heartBeaterInstance;
}

std::shared_ptr<BeaconHeartBeater> BeaconHeartBeater::instance()
{
    std::lock_guard lock(heartBeaterMutex);
    return heartBeaterInstance;
}

BeaconHeartBeater::~BeaconHeartBeater()
{
    if (m_timer) m_timer->invalidate();
}

void BeaconHeartBeater::start(double intervalSeconds)
{
    // A repeating timer fires until it is invalidated, so without this a restart would leave two
    // timers posting.
    if (m_timer) m_timer->invalidate();
    m_timer = fnd::Timer::scheduled(intervalSeconds, fnd::Repeats::Yes, [](fnd::Timer&) { heartBeat(); });
}

void BeaconHeartBeater::heartBeat()
{
    fnd::NotificationCenter::defaultCenter().post(BeaconHeartBeatNotification);
}

} // namespace lumentra
