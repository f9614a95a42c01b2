#pragma once
// Questions to the kernel's routing table (netlink): which route a packet to an address would take, and
// whether there is a default route.
#include <optional>
#include <string>

#include <sys/socket.h>

namespace lumentra::sys {

struct Route {
    bool hasGateway = false; // false: the destination is on a link of ours
    std::string interfaceName; // may be empty
};

class RouteTable {
public:
    // The route to `address` (IPv4 or IPv6); nothing when there is none or the table cannot be read. The
    // unspecified address (0.0.0.0, ::) asks for the default route of its family.
    static std::optional<Route> routeTo(const sockaddr_storage& address);
    // True when the interface is a cellular (WWAN) device.
    static bool isCellularInterface(const std::string& interfaceName);
};

} // namespace lumentra::sys
