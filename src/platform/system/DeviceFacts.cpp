/*
 * Answers facts about the machine from kernel files, system calls and os-release, and derives a
 * 40-digit identifier for an application; nothing is cached in memory. uniqueIdentifier hashes the
 * machine id, or falls back to keptRandomIdentifier, which publishes a random one in the home
 * through a temporary file and a hard link. A mutex orders the threads there, the link orders
 * processes. removeLeftoverIdentifierFiles finds such temporary files by the writer's process id
 * in their names, so both sides must agree on the naming.
 */
#include "system/DeviceFacts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <mutex>
#include <net/if_arp.h>
#include <openssl/rand.h>
#include <optional>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "foundation/AppHome.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "system/Digest.h"

namespace lumentra::sys {

std::string machine()
{
    struct utsname names { };
    std::string result = uname(&names) == 0 ? names.machine : "unknown";
    std::ifstream product("/sys/class/dmi/id/product_name");
    std::string name;
    // Without a readable product name the architecture stands alone, with no trailing blank.
    if (product && std::getline(product, name)) {
        name = fnd::trimWhitespace(name);
        if (!name.empty()) result += " " + name;
    }
    return result;
}

namespace {

// VERSION_ID from an os-release file, unquoted; empty when the file or the key is missing.
std::string osReleaseVersion(const char* path)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.starts_with("VERSION_ID=")) continue;
        // The key with its equals sign is 11 characters, so VERSION_ID="12" leaves "12" still
        // quoted. The quotes are stripped below only as a matching pair; a lone quote stays.
        std::string value = fnd::trimWhitespace(line.substr(11));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

std::string systemVersion()
{
    for (const char* path : { "/etc/os-release", "/usr/lib/os-release" })
        if (std::string version = osReleaseVersion(path); !version.empty()) return version;
    // Neither file gave a version: the kernel's release is used, and "0" keeps the answer from
    // being empty.
    utsname names {};
    if (uname(&names) == 0 && names.release[0]) return names.release;
    return "0";
}

std::vector<uint8_t> hardwareAddressBytes()
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::vector<uint8_t> result;
    for (const struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const struct sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen == 0) continue;
        // The copy is bounded by the 8 bytes of sll_addr, whatever length the entry tells;
        // Ethernet gives 6.
        result.assign(link->sll_addr, link->sll_addr + std::min<size_t>(link->sll_halen, sizeof link->sll_addr));
        break;
    }
    freeifaddrs(list);
    return result;
}

std::string hardwareAddress()
{
    std::string result;
    for (uint8_t byte : hardwareAddressBytes()) result += fnd::format("%02x", byte);
    return result;
}

uint64_t physicalMemory()
{
    struct sysinfo info { };
    if (sysinfo(&info) != 0) return 0;
    // totalram counts units of mem_unit bytes. It is widened before the multiplication, so the
    // product does not wrap where unsigned long has 32 bits.
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

uint64_t cpuFrequency()
{
    std::ifstream file("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    uint64_t kilohertz = 0;
    if (!(file >> kilohertz)) return 0;
    // cpufreq tells kilohertz: 3600000 becomes 3600000000 hertz.
    return kilohertz * 1000;
}

namespace {

std::string hex(const uint8_t* bytes, size_t size)
{
    std::string text;
    for (size_t i = 0; i < size; ++i) text += fnd::format("%02x", bytes[i]);
    return text;
}

bool isIdentifier(const std::string& text, size_t length)
{
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

constexpr const char* kIdentifierFileName = ".device-identifier";

// The random identifier kept in the home, made by the first caller of any process: it is written to a private
// temporary file and linked into place, which fails when another process got there first, whose one is then kept.
std::string keptRandomIdentifier()
{
    // Threads of one process would share the temporary name, which differs only by process id, so
    // they take turns.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::string path = fnd::AppHome::libraryPath() + "/" + kIdentifierFileName;
    auto read = [&] {
        std::ifstream file(path);
        std::string text;
        std::getline(file, text);
        return text;
    };
    if (std::string kept = read(); isIdentifier(kept, 40)) return kept;
    uint8_t bytes[20];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return "";
    const std::string made = hex(bytes, sizeof bytes);
    const std::string temporary = path + fnd::format(".%d.tmp", static_cast<int>(getpid()));
    // O_TRUNC clears what an earlier process with the same id may have left under this name.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return made;
    const std::string line = made + "\n";
    // Written and synced before the link below, so that the final name is not given to a
    // half-written file; a short write counts as a failure.
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
    close(fd);
    if (written && link(temporary.c_str(), path.c_str()) != 0 && errno == EEXIST) {
        // Another process kept one a moment ago, or a damaged one lies there: the intact one wins, else ours.
        if (std::string kept = read(); isIdentifier(kept, 40)) {
            unlink(temporary.c_str());
            return kept;
        }
        // The file in place is damaged: rename replaces it in one step, and the unlink below then
        // finds nothing.
        rename(temporary.c_str(), path.c_str());
    }
    unlink(temporary.c_str());
    return made;
}

constexpr std::string_view kTemporarySuffix = ".tmp";
// A temporary file this old is no live writer's, whatever process now has its writer's number.
constexpr time_t kLeftoverAge = 5 * 60;

// The writer's process id in a temporary file's name ".device-identifier.PID.tmp".
std::optional<pid_t> writerOfTemporary(std::string_view name)
{
    const std::string prefix = std::string(kIdentifierFileName) + ".";
    // The size test keeps prefix and suffix from sharing a dot: ".device-identifier.tmp" has 22
    // characters, passes both other tests, and would make the length 22 - 19 - 4 below wrap
    // around. ".device-identifier.4711.tmp" has 27, which leaves the 4 digits.
    if (name.size() < prefix.size() + kTemporarySuffix.size() || !name.starts_with(prefix)
        || !name.ends_with(kTemporarySuffix))
        return std::nullopt;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - kTemporarySuffix.size());
    // Nine digits, at most 999999999, fit pid_t and keep std::stol from throwing.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

} // namespace

size_t removeLeftoverIdentifierFiles()
{
    const std::string folder = fnd::AppHome::libraryPath();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    size_t removed = 0;
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        const std::optional<pid_t> writer = writerOfTemporary(entry->d_name);
        if (!writer || *writer == getpid()) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info { };
        // lstat does not follow a symbolic link, so a link under such a name is skipped.
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // Signal 0 only tests whether the process exists: EPERM still means it lives, ESRCH that
        // it is gone. Zero is caught first, since kill(0, 0) asks about the caller's own process
        // group.
        const bool writerGone = *writer <= 0 || (kill(*writer, 0) != 0 && errno == ESRCH);
        if ((writerGone || now - info.st_mtime > kLeftoverAge) && unlink(path.c_str()) == 0) {
            ++removed;
            fnd::logf(fnd::LogLevel::Info, "Removed %s, left by a process that did not end its write", path.c_str());
        }
    }
    closedir(dir);
    return removed;
}

std::string uniqueIdentifier(const std::string& bundleIdentifier, const std::string& machineIdPath)
{
    std::ifstream file(machineIdPath);
    std::string machineId;
    std::getline(file, machineId);
    machineId = fnd::trimWhitespace(machineId);
    if (machineId.empty()) return keptRandomIdentifier();
    const Sha256Digest digest = hmacSha256(bundleIdentifier, machineId);
    // The first 20 of the digest's 32 bytes give 40 digits, the same length as the random
    // identifier.
    return hex(digest.data(), 20);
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
    // f_blocks is counted in f_frsize, not f_bsize: 262144 blocks of 4096 bytes are 1 GiB.
    return static_cast<uint64_t>(volume.f_blocks) * volume.f_frsize;
}

} // namespace lumentra::sys
