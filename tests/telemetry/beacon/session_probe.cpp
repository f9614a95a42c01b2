// One run of an application with the analytics SDK that does not end well: it starts the SDK in the home HOME,
// records "Открыта книга", and then with "kill" waits to be killed, or with "throw" dies of an uncaught exception
// that its handler records, as the application's does.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <unistd.h>

#include "foundation/AppHome.h"
#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "telemetry/beacon/BeaconAnalytics.h"

using namespace lumentra;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s HOME kill|throw\n", argv[0]);
        return 2;
    }
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::AppHome::setRoot(argv[1]);
    const std::string mode = argv[2];
    BeaconAnalytics::setAppVersion("1");
    BeaconAnalytics::startSession("KEY");
    BeaconAnalytics::logEvent("Открыта книга", AnalyticsAttributes { { "Название", "Книга" } });
    if (mode == "kill") {
        std::puts("recorded");
        std::fflush(stdout);
        for (;;) pause();
    }
    std::set_terminate([] {
        BeaconAnalytics::logError("Uncaught", "Вылет приложения", std::current_exception());
        std::_Exit(3);
    });
    throw fnd::Exception("NSRangeException", "index 5 beyond bounds");
}
