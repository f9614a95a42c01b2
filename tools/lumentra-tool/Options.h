#pragma once
// What the commands' argument parsing shares.
#include <string>

namespace lumentra::tool {

// The exit status for arguments that make no sense (sysexits' EX_USAGE).
inline constexpr int kUsageStatus = 64;

// "WxH" in points, each side from 1 to 8192; false (leaving `width` and `height` alone) for anything else.
bool parsePageSize(const std::string& text, double& width, double& height);

} // namespace lumentra::tool
