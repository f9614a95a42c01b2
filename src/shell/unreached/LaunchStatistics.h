#pragma once
// The application delegate's launch statistics: each recorded launch adds {"type", "date"} to a JSON array kept
// under "statistics" in the user defaults ("type": "offline", "wifi" or "mobile"; "date": "HH:mm dd.MM.yyyy"),
// and a launch with a connection sends the whole array to the maker's statistics server, which removes it once
// the server took it.
#include <string>

namespace lumentra {

class LaunchStatistics {
public:
    LaunchStatistics() = delete;

    static constexpr const char* kStatistics = "statistics";
    static constexpr const char* kPath = "/appstart/";
    static constexpr double kTimeout = 10;
    enum ConnectionType { Offline = 0, WiFi = 1, Mobile = 2 };

    // Records a launch over `type`; sends the record to `reportAddress` ("http://host[:port]", none when empty)
    // unless offline.
    static void addStatistics(int type, const std::string& reportAddress);
    // Posts the array text, waiting at most kTimeout seconds; true, and the record removed, when the server took
    // it (no error, a status of at most 200).
    static bool sendStatistics(const std::string& arrayText, const std::string& reportAddress);
};

} // namespace lumentra
