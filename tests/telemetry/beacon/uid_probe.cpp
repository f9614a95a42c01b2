// Prints the shared UID and how it was found ("<uid> <status>"), as one application starting would read it.
#include <cstdio>

#include "foundation/Log.h"
#include "telemetry/beacon/BeaconSession.h"

int main()
{
    lumentra::fnd::setLogLevel(lumentra::fnd::LogLevel::Off);
    int status = 0;
    const std::string uid = lumentra::BeaconSession::getCFUUIDBasedUIDAndStatus(&status);
    std::printf("%s %d\n", uid.c_str(), status);
    return 0;
}
