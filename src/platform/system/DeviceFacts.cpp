#include "system/DeviceFacts.h"

#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include "foundation/Text.h"

namespace lumentra::sys {

std::string machine()
{
    struct utsname names { };
    std::string result = uname(&names) == 0 ? names.machine : "unknown";
    std::ifstream product("/sys/class/dmi/id/product_name");
    std::string name;
    if (product && std::getline(product, name)) {
        name = fnd::trimWhitespace(name);
        if (!name.empty()) result += " " + name;
    }
    return result;
}

std::string hardwareAddress()
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string result;
    for (const struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const struct sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen == 0) continue;
        for (int i = 0; i < link->sll_halen; ++i) result += fnd::format("%02x", link->sll_addr[i]);
        break;
    }
    freeifaddrs(list);
    return result;
}

std::optional<uint64_t> freeMemory()
{
    struct sysinfo info { };
    if (sysinfo(&info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.freeram) * info.mem_unit;
}

std::optional<uint64_t> volumeSize(const std::string& path)
{
    struct statvfs volume { };
    if (statvfs(path.c_str(), &volume) != 0) return std::nullopt;
    return static_cast<uint64_t>(volume.f_blocks) * volume.f_frsize;
}

} // namespace lumentra::sys
