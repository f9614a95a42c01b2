#pragma once
// Facts about the machine that reports and registrations send along with the device id.
#include <cstdint>
#include <optional>
#include <string>

namespace lumentra::sys {

// The kind of machine: the processor architecture (`uname -m`), then a blank and the maker's product name
// when the firmware tables tell it ("x86_64 ThinkPad X1"); the architecture alone otherwise.
std::string machine();

// The hardware address of the first Ethernet-type link of this machine, in the order the system lists its
// interfaces, as lower-case hexadecimal digits without separators ("0a1b2c3d4e5f"); "" when there is none.
std::string hardwareAddress();

// Bytes of memory free now (sysinfo); nothing when the system does not say.
std::optional<uint64_t> freeMemory();

// The size in bytes of the file system that holds `path` (statvfs); nothing when it cannot be read.
std::optional<uint64_t> volumeSize(const std::string& path);

} // namespace lumentra::sys
