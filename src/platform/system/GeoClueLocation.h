#pragma once
// GeoClue2 over the system bus (GDBus): a client of the manager with the desktop id "lumentra" and the exact
// accuracy level, started, and each LocationUpdated signal read into a fix. The bus is $DBUS_SYSTEM_BUS_ADDRESS
// when set. The connection is made and served on the GLib thread (system/GLibThread.h), its calls asynchronous;
// fixes reach the main run loop.
#include <memory>

#include "system/LocationManager.h"

namespace lumentra::sys {

class GeoClueLocation : public LocationSource {
public:
    // Whether the service is on the system bus now, or can be started there.
    static bool isAvailable();
    // Whether the service refused this process a client or a start since it began.
    static bool hasRefused();

    LocationAuthorizationStatus authorizationStatus() override;
    std::unique_ptr<LocationWatch> startUpdating(Deliver deliver) override;
};

} // namespace lumentra::sys
