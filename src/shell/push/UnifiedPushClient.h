#pragma once
// The push service on a Linux desktop: a UnifiedPush distributor on the session bus. The application serves
// the connector interface, registers with the first distributor on the bus, and hears from it the endpoint
// (the device token: the endpoint's bytes) and the messages (a push's payload each), which it hands to the
// application on the main thread. Without a distributor no token ever comes.
#include <memory>
#include <string>

namespace lumentra {

namespace sys {
class SessionBus;
}

class UnifiedPushClient {
public:
    // `serviceName`: the bus name the distributor calls back (the application's); `token`: this installation's
    // registration token, which every call from the distributor names.
    UnifiedPushClient(sys::SessionBus& bus, std::string serviceName, std::string token);
    ~UnifiedPushClient();
    UnifiedPushClient(const UnifiedPushClient&) = delete;
    UnifiedPushClient& operator=(const UnifiedPushClient&) = delete;

    // Serves the connector; false when the bus refuses.
    bool serveConnector();
    // Registers with the first distributor, in the bus's order of names; false when there is none or it
    // refuses. Main thread.
    bool registerWithDistributor();

    static constexpr const char* kDistributorPrefix = "org.unifiedpush.Distributor.";

private:
    sys::SessionBus& m_bus;
    std::string m_serviceName;
    std::string m_token;
    // Whether this client still stands, for the calls queued on the main loop.
    std::shared_ptr<bool> m_standing = std::make_shared<bool>(true);
};

} // namespace lumentra
