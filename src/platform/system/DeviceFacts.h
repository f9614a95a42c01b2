#pragma once
// Facts about the machine that reports, registrations and crash logs send along with the device id: the one home
// of such facts (the device profile, foundation/DeviceProfile.h, holds what the screens are laid out for).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumentra::sys {

// The kind of machine: the processor architecture (`uname -m`), then a blank and the maker's product name
// when the firmware tables tell it ("x86_64 ThinkPad X1"); the architecture alone otherwise.
std::string machine();

// The version of the system the application runs on: the distribution's version number from os-release ("12"),
// else the kernel's release ("6.1.0-18-amd64"); never empty. What reports, registrations and crash logs send.
std::string systemVersion();

// The hardware address of the first Ethernet-type link of this machine, in the order the system lists its
// interfaces, as lower-case hexadecimal digits without separators ("0a1b2c3d4e5f"); "" when there is none.
std::string hardwareAddress();
// The same address as its bytes; none when there is none.
std::vector<uint8_t> hardwareAddressBytes();

// The machine's memory in bytes (0 when the system does not tell).
uint64_t physicalMemory();
// The first processor's highest clock rate in hertz, from cpufreq; 0 where the system does not tell it.
uint64_t cpuFrequency();

// An identifier of this machine for one application, 40 lower-case hexadecimal digits: the HMAC-SHA-256 of the
// machine's id (the text of `machineIdPath`) keyed by the bundle identifier, cut to 20 bytes, so that the machine's
// id itself never leaves it and two applications cannot match their identifiers. Without a machine id, a random
// one made once and kept in the home's Library/ (mode 0600). Thread-safe.
std::string uniqueIdentifier(const std::string& bundleIdentifier, const std::string& machineIdPath = "/etc/machine-id");
// Removes from the home's Library/ the temporary files (".device-identifier.PID.tmp", regular files only) that
// processes killed while they kept the random identifier left: a writer's that is gone, or one older than five
// minutes, never this process's. Call at start-up, before the identifier is asked for. Answers how many it removed.
size_t removeLeftoverIdentifierFiles();

// Bytes of memory free now (sysinfo); nothing when the system does not say.
std::optional<uint64_t> freeMemory();

// The size in bytes of the file system that holds `path` (statvfs); nothing when it cannot be read.
std::optional<uint64_t> volumeSize(const std::string& path);

} // namespace lumentra::sys
