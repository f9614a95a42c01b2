/*
 * Picks a source of fixes and passes what it delivers to a delegate. The choice is made afresh for
 * each start and each static query, so a source that appears later is found by the next one. The
 * watch a source returns keeps the fixes coming, and dropping it ends them. Deliveries reach the
 * manager through a shared Alive record, so a late one finds a null pointer instead of a destroyed
 * manager.
 */
#include "system/LocationManager.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "system/GeoClueLocation.h"

namespace lumentra::sys {

namespace {

std::mutex g_injectedLock;
std::shared_ptr<LocationSource> g_injected;

std::shared_ptr<LocationSource> injectedSource()
{
    std::lock_guard lock(g_injectedLock);
    return g_injected;
}

// The whole trimmed text must be one finite number: " 52.5 " gives 52.5, while "52.5x", "inf" and
// an empty text give nothing.
std::optional<double> number(const std::string& text)
{
    const std::string trimmed = fnd::trimWhitespace(std::string_view(text));
    if (trimmed.empty()) return std::nullopt;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a stale value would
    // refuse a good number.
    errno = 0;
    const double value = std::strtod(trimmed.c_str(), &end);
    if (errno || *end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The watch of a fix that never moves: one delivery, on the main run loop, unless stopped first.
class FixedWatch : public LocationWatch {
public:
    FixedWatch(const Location& fix, LocationSource::Deliver deliver)
        : m_alive(std::make_shared<std::atomic<bool>>(true))
    {
        // The fix goes through the run loop, not straight out of the constructor, because the
        // manager drops fixes while its m_watch is null, as it is until startUpdating returns. The
        // task holds the flag, not the watch, which may be gone by then.
        fnd::RunLoop::main().perform([alive = m_alive, fix, deliver = std::move(deliver)] {
            if (*alive) deliver(fix);
        });
    }
    ~FixedWatch() override { *m_alive = false; }

private:
    std::shared_ptr<std::atomic<bool>> m_alive;
};

class FixedLocation : public LocationSource {
public:
    explicit FixedLocation(const Location& fix)
        : m_fix(fix)
    {
    }
    LocationAuthorizationStatus authorizationStatus() override { return LocationAuthorizationStatus::Authorized; }
    std::unique_ptr<LocationWatch> startUpdating(Deliver deliver) override
    {
        return std::make_unique<FixedWatch>(m_fix, std::move(deliver));
    }

private:
    Location m_fix;
};

// A text that does not parse counts as none configured.
std::optional<Location> configuredFix()
{
    return LocationManager::parseFixedLocation(
        fnd::Bundle::main().configurationString("LumentraFixedLocation", "LUMENTRA_FIXED_LOCATION"));
}

// The first road that exists now, or null.
std::shared_ptr<LocationSource> currentSource()
{
    if (std::shared_ptr<LocationSource> injected = injectedSource()) return injected;
    if (GeoClueLocation::isAvailable()) return std::make_shared<GeoClueLocation>();
    if (std::optional<Location> fix = configuredFix()) return std::make_shared<FixedLocation>(*fix);
    return nullptr;
}

} // namespace

// Whether the manager still exists when a fix arrives.
struct LocationManager::Alive {
    LocationManager* manager;
};

LocationManager::LocationManager()
    : m_alive(std::make_shared<Alive>(Alive { this }))
{
}

LocationManager::~LocationManager()
{
    // The watch ends first; clearing the pointer then covers a source that still holds its
    // callback.
    stopUpdatingLocation();
    m_alive->manager = nullptr;
}

bool LocationManager::locationServicesEnabled()
{
    return currentSource() != nullptr;
}

LocationAuthorizationStatus LocationManager::authorizationStatus()
{
    std::shared_ptr<LocationSource> source = currentSource();
    return source ? source->authorizationStatus() : LocationAuthorizationStatus::NotDetermined;
}

void LocationManager::setInjectedSource(std::shared_ptr<LocationSource> source)
{
    std::lock_guard lock(g_injectedLock);
    g_injected = std::move(source);
}

// "52.5,13.4" gives an accuracy of 0; "91,0" and "52.5,13.4,-1" are refused.
std::optional<Location> LocationManager::parseFixedLocation(const std::string& text)
{
    const std::vector<std::string> parts = fnd::split(text, ",");
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    std::optional<double> latitude = number(parts[0]);
    std::optional<double> longitude = number(parts[1]);
    std::optional<double> accuracy = parts.size() == 3 ? number(parts[2]) : std::optional<double>(0);
    if (!latitude || !longitude || !accuracy) return std::nullopt;
    if (std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180 || *accuracy < 0) return std::nullopt;
    return Location { *latitude, *longitude, *accuracy, 0, -1 };
}

// A second start while a watch runs changes nothing. Without a source m_watch stays null, so a
// later start tries again.
void LocationManager::startUpdatingLocation()
{
    if (m_watch) return;
    std::shared_ptr<LocationSource> source = currentSource();
    if (!source) return;
    m_watch = source->startUpdating([alive = m_alive](const Location& fix) {
        LocationManager* manager = alive->manager;
        if (!manager || !manager->m_watch) return;
        // Stored before the delegate hears of it, so location() already gives the new fix inside
        // the call.
        std::optional<Location> old = std::exchange(manager->m_location, fix);
        if (manager->m_delegate) manager->m_delegate->locationManagerDidUpdateToLocation(*manager, fix, old);
    });
}

// The last fix is kept, and the next start reports it as the old one.
void LocationManager::stopUpdatingLocation()
{
    m_watch.reset();
}

} // namespace lumentra::sys
