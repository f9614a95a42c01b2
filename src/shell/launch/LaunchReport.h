#pragma once
// The two reports a launch sends about the previous run to the maker's report server: the crash report
// (with the crash log) and the abrupt-termination report. Each is one multipart POST on "/stderr", started
// without waiting; the network activity indicator is on while it runs. Nothing is retried.
#include <functional>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace lumentra {

struct LaunchReportFields {
    std::string udid;
    std::string version;
    std::string time;
    std::string device;
    std::string osVersion;
    std::string error;
};

// Starts the upload to `reportAddress` ("http://host[:port]"); `attach`, when given, goes as the file
// "attach" named "live_report.qvcrash". `delivered` runs on the main thread once the server answered with a
// 2xx status, and not otherwise. False, and nothing sent, without an address. Main thread.
bool sendLaunchReport(const std::string& reportAddress, const LaunchReportFields& fields,
    const std::optional<fnd::Data>& attach, std::function<void()> delivered);

} // namespace lumentra
