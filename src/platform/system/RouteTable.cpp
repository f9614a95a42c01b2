/*
 * Asks the kernel over netlink which route leads to an address, and reduces the answer to the
 * device it leaves by and whether it has a gateway. A lookup builds a request, sends it on a
 * socket of its own and hands each route message to a callback, which picks one and has its
 * attributes parsed. A specific address is one kernel lookup, while the unspecified address is
 * answered by dumping the table and taking the first default route. A failure on the way comes out
 * as no route. Whether a device is cellular is read separately, from sysfs.
 */
#include "system/RouteTable.h"

#include <atomic>
#include <cstring>
#include <fstream>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/time.h>
#include <unistd.h>

namespace lumentra::sys {

namespace {

// Owns the descriptor, which is negative when the socket could not be opened; check fd() before
// use.
class NetlinkSocket {
public:
    NetlinkSocket()
        : m_fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE))
    {
        if (m_fd < 0) return;
        // The kernel answers at once; the limit only guards against a reply that never comes.
        timeval limit { 2, 0 };
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~NetlinkSocket()
    {
        if (m_fd >= 0) close(m_fd);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

uint32_t nextSequence()
{
    // Atomic, because the watching thread and callers of flags() may look up routes at the same
    // time.
    static std::atomic<uint32_t> sequence { 1 };
    return sequence++;
}

// Sent as it lies in memory: header, route, then attributes. An IPv6 destination takes 20 of the
// 64 attribute bytes.
struct RouteRequest {
    nlmsghdr header;
    rtmsg route;
    char attributes[64];
};

// Appends at the aligned end of the message and grows its length: a request of 28 bytes becomes 36
// with an IPv4 address and 48 with an IPv6 one. The room is not checked here, so callers must keep
// within the attribute space.
void addAttribute(RouteRequest& request, unsigned short type, const void* data, size_t length)
{
    auto* attribute
        = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
    std::memcpy(RTA_DATA(attribute), data, length);
    request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
}

// Empty for index 0 and for a device that no longer exists.
std::string interfaceName(int index)
{
    char name[IF_NAMESIZE] = {};
    return index > 0 && if_indextoname(static_cast<unsigned>(index), name) ? std::string(name) : std::string();
}

// The route in one RTM_NEWROUTE message.
Route parseRoute(nlmsghdr* message)
{
    Route route;
    auto* header = static_cast<rtmsg*>(NLMSG_DATA(message));
    int length = static_cast<int>(RTM_PAYLOAD(message));
    for (rtattr* attribute = RTM_RTA(header); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        switch (attribute->rta_type) {
        case RTA_GATEWAY:
        // A next hop of another address family than the route's, such as IPv6 for an IPv4 route,
        // comes as RTA_VIA.
        case RTA_VIA:
            route.hasGateway = true;
            break;
        case RTA_OIF:
            route.interfaceName = interfaceName(*static_cast<int*>(RTA_DATA(attribute)));
            break;
        // A route over several hops nests the devices and gateways inside this attribute. The
        // first hop with a known device names the route, and a gateway on any hop counts.
        case RTA_MULTIPATH: {
            auto* hop = static_cast<rtnexthop*>(RTA_DATA(attribute));
            int left = static_cast<int>(RTA_PAYLOAD(attribute));
            // A hop claiming less than its own header ends the walk; a length of 0 would otherwise
            // never advance.
            while (left >= static_cast<int>(sizeof(rtnexthop)) && hop->rtnh_len >= sizeof(rtnexthop)) {
                if (route.interfaceName.empty()) route.interfaceName = interfaceName(hop->rtnh_ifindex);
                // The hop's length includes its 8-byte header: 16 leaves 8 bytes, one IPv4 gateway
                // attribute.
                int hopLength = static_cast<int>(hop->rtnh_len - RTNH_ALIGN(sizeof(rtnexthop)));
                for (rtattr* nested = RTNH_DATA(hop); RTA_OK(nested, hopLength); nested = RTA_NEXT(nested, hopLength)) {
                    if (nested->rta_type == RTA_GATEWAY || nested->rta_type == RTA_VIA) route.hasGateway = true;
                }
                // Must come before the step to the next hop, as it reads the current one's length.
                left -= RTNH_ALIGN(hop->rtnh_len);
                hop = RTNH_NEXT(hop);
            }
            break;
        }
        default:
            break;
        }
    }
    return route;
}

bool isUsable(const rtmsg* route)
{
    // Local routes lead to this machine's own addresses. Blackhole, unreachable and prohibit
    // entries are routes too, but lead nowhere.
    return route->rtm_type == RTN_UNICAST || route->rtm_type == RTN_LOCAL;
}

// Sends `request` and reads the replies; `onRoute` sees each route and answers true to stop.
template <typename OnRoute> bool exchange(RouteRequest& request, OnRoute onRoute)
{
    // A socket per exchange: when the callback stops a dump early, the unread replies go away with
    // it.
    NetlinkSocket socket;
    if (socket.fd() < 0) return false;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    request.header.nlmsg_seq = nextSequence();
    if (sendto(socket.fd(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
        < 0)
        return false;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        ssize_t received = recv(socket.fd(), buffer, sizeof buffer, 0);
        // Also the way out when the receive timeout passes.
        if (received <= 0) return false;
        // NLMSG_OK and NLMSG_NEXT, without their mix of signed and unsigned lengths.
        const size_t length = size_t(received);
        // One datagram may hold several messages. Alignment can put the next offset past the end,
        // which the loop condition catches before the header is read.
        for (size_t offset = 0, next = 0; offset + sizeof(nlmsghdr) <= length; offset = next) {
            auto* message = reinterpret_cast<nlmsghdr*>(buffer + offset);
            if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > length - offset) break;
            next = offset + NLMSG_ALIGN(message->nlmsg_len);
            if (message->nlmsg_seq != request.header.nlmsg_seq) continue;
            // An error reply is also how the kernel says that there is no route; the callback has
            // then seen nothing.
            if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) return true;
            if (message->nlmsg_type == RTM_NEWROUTE && onRoute(message)) return true;
        }
        // A single lookup has one reply, while a dump goes on over further datagrams until its
        // done message.
        if (!(request.header.nlmsg_flags & NLM_F_DUMP)) return true;
    }
}

RouteRequest routeRequest(int family, uint16_t flags)
{
    RouteRequest request {};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | flags);
    request.route.rtm_family = static_cast<unsigned char>(family);
    return request;
}

std::optional<Route> defaultRoute(int family)
{
    RouteRequest request = routeRequest(family, NLM_F_DUMP);
    std::optional<Route> found;
    exchange(request, [&](nlmsghdr* message) {
        auto* route = static_cast<rtmsg*>(NLMSG_DATA(message));
        // A destination length of 0 matches every address, which makes a default route. The local
        // table and entries such as an unreachable default are passed over.
        if (route->rtm_dst_len != 0 || route->rtm_table == RT_TABLE_LOCAL || route->rtm_type != RTN_UNICAST)
            return false;
        found = parseRoute(message);
        return true;
    });
    return found;
}

std::optional<Route> routeToHost(int family, const void* address, size_t addressLength)
{
    RouteRequest request = routeRequest(family, 0);
    // In bits: 4 bytes make 32 and 16 make 128, a full host address.
    request.route.rtm_dst_len = static_cast<unsigned char>(addressLength * 8);
    addAttribute(request, RTA_DST, address, addressLength);
    std::optional<Route> found;
    exchange(request, [&](nlmsghdr* message) {
        // The kernel answers with the one route it would use, so the exchange stops even if that
        // is not usable.
        if (isUsable(static_cast<rtmsg*>(NLMSG_DATA(message)))) found = parseRoute(message);
        return true;
    });
    return found;
}

} // namespace

std::optional<Route> RouteTable::routeTo(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
        if (ipv4.sin_addr.s_addr == htonl(INADDR_ANY)) return defaultRoute(AF_INET);
        return routeToHost(AF_INET, &ipv4.sin_addr, sizeof ipv4.sin_addr);
    }
    if (address.ss_family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IN6_IS_ADDR_UNSPECIFIED(&ipv6.sin6_addr)) return defaultRoute(AF_INET6);
        return routeToHost(AF_INET6, &ipv6.sin6_addr, sizeof ipv6.sin6_addr);
    }
    return std::nullopt;
}

bool RouteTable::isCellularInterface(const std::string& interfaceName)
{
    // The name becomes part of a path, so one with a slash is refused. A device without the file
    // reads no lines and is not cellular.
    if (interfaceName.empty() || interfaceName.find('/') != std::string::npos) return false;
    std::ifstream uevent("/sys/class/net/" + interfaceName + "/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line == "DEVTYPE=wwan") return true;
    }
    return false;
}

} // namespace lumentra::sys
