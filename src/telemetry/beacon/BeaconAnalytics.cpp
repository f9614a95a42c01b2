#include "telemetry/beacon/BeaconAnalytics.h"

#include <mutex>

namespace lumentra {

namespace {

std::mutex settingsMutex;
std::string serverURLSetting;
std::string savedResponseURLSetting;

} // namespace

void BeaconAnalytics::logEvent(const std::string& event, const AnalyticsAttributes& parameters)
{
    AnalyticsSink::shared()->record(AnalyticsClient::Beacon, event, parameters);
}

std::string BeaconAnalytics::serverURL()
{
    std::lock_guard lock(settingsMutex);
    return serverURLSetting;
}

void BeaconAnalytics::setServerURL(const std::string& url)
{
    std::lock_guard lock(settingsMutex);
    serverURLSetting = url;
}

std::string BeaconAnalytics::savedResponseURL()
{
    std::lock_guard lock(settingsMutex);
    return savedResponseURLSetting;
}

void BeaconAnalytics::setSavedResponseURL(const std::string& url)
{
    std::lock_guard lock(settingsMutex);
    savedResponseURLSetting = url;
}

bool BeaconAnalytics::appCircleEnabled()
{
    return false;
}

bool BeaconAnalytics::videoAdsEnabled()
{
    return false;
}

bool BeaconAnalytics::appSpotEnabled()
{
    return false;
}

bool BeaconAnalytics::reEngageEnabled()
{
    return false;
}

void BeaconAnalytics::stopBackgroundTask()
{
}

} // namespace lumentra
