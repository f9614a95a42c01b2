/*
 * Names the zone and the locale from the environment before anything else, and ends in a fixed
 * answer, so neither function returns an empty string.
 */
#include "foundation/TimeZone.h"

#include <cstdlib>
#include <filesystem>

namespace lumentra::fnd {

std::string localTimeZoneName()
{
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (!name.empty()) return name;
    }
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        const std::string text = target.string();
        const std::string marker = "zoneinfo/";
        // The last marker counts: "/usr/share/zoneinfo/Europe/Moscow" gives "Europe/Moscow", and a
        // target with nothing after it falls through to UTC.
        if (const size_t at = text.rfind(marker); at != std::string::npos && at + marker.size() < text.size()) {
            return text.substr(at + marker.size());
        }
    }
    return "UTC";
}

std::string currentLocaleIdentifier()
{
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string name = value;
        name = name.substr(0, name.find_first_of(".@"));
        // Ends the search instead of trying the next variable: LC_ALL=C gives "en_US" even when
        // LANG is "ru_RU.UTF-8".
        if (name.empty() || name == "C" || name == "POSIX") break;
        return name;
    }
    return "en_US";
}

} // namespace lumentra::fnd
