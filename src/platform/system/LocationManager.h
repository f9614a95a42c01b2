#pragma once
// Where the device is, for the screens that ask. Fixes come from the first road that exists, in this order: a
// source a test injects; GeoClue2 on the system bus (desktop id "lumentra"), where its service is there; a fixed
// "latitude,longitude[,accuracy]" from Info.plist "LumentraFixedLocation" or $LUMENTRA_FIXED_LOCATION. With none,
// location services are off. There is no watch for significant changes: a manager gives every fix.
//
// A manager tells its delegate of each fix on the main run loop. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "system/Location.h"

namespace lumentra::sys {

// The platform's numbers.
enum class LocationAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// One running request for fixes; stopping it (or destroying it) ends them.
class LocationWatch {
public:
    virtual ~LocationWatch() = default;
};

// A road to fixes.
class LocationSource {
public:
    using Deliver = std::function<void(const Location&)>;
    virtual ~LocationSource() = default;
    virtual LocationAuthorizationStatus authorizationStatus() = 0;
    // `deliver` is called on the main run loop for each fix until the watch ends; never after.
    virtual std::unique_ptr<LocationWatch> startUpdating(Deliver deliver) = 0;
};

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    // `oldLocation`: the manager's fix before this one, if any.
    virtual void locationManagerDidUpdateToLocation(
        LocationManager& manager, const Location& newLocation, const std::optional<Location>& oldLocation) = 0;
};

class LocationManager {
public:
    static constexpr double kLocationAccuracyBest = -1;

    LocationManager();
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    // Whether any road to fixes exists.
    static bool locationServicesEnabled();
    // The injected source's answer; GeoClue: not determined until it refused (then denied); fixed: authorized.
    static LocationAuthorizationStatus authorizationStatus();
    static bool significantLocationChangeMonitoringAvailable() { return false; }

    // Tests: the source every manager started from now on uses; null puts back the system's roads.
    static void setInjectedSource(std::shared_ptr<LocationSource> source);
    // "lat,lon[,acc]" in degrees and metres; nothing for anything else (out of range included).
    static std::optional<Location> parseFixedLocation(const std::string& text);

    // Not owned.
    LocationManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(LocationManagerDelegate* delegate) { m_delegate = delegate; }
    double desiredAccuracy() const { return m_desiredAccuracy; }
    void setDesiredAccuracy(double accuracy) { m_desiredAccuracy = accuracy; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    // The last fix this manager received.
    const std::optional<Location>& location() const { return m_location; }

private:
    struct Alive;
    LocationManagerDelegate* m_delegate = nullptr;
    double m_desiredAccuracy = kLocationAccuracyBest;
    std::optional<Location> m_location;
    std::unique_ptr<LocationWatch> m_watch;
    std::shared_ptr<Alive> m_alive;
};

} // namespace lumentra::sys
