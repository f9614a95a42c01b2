#include "foundation/Date.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "foundation/Clock.h"
#include "foundation/Text.h"

namespace lumentra::fnd {

Date Date::now()
{
    return fromTimeIntervalSince1970(Clock::wallSecondsSince1970());
}

std::string Date::description() const
{
    const double unixSeconds = std::floor(timeIntervalSince1970());
    // Dates beyond what the calendar functions take (or not a number) describe the reference date's bounds.
    if (!std::isfinite(unixSeconds) || std::fabs(unixSeconds) > 1e15) return "0000-00-00 00:00:00 +0000";
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm utc {};
    if (!::gmtime_r(&t, &utc)) return "0000-00-00 00:00:00 +0000";
    return format("%04d-%02d-%02d %02d:%02d:%02d +0000", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
        utc.tm_min, utc.tm_sec);
}

} // namespace lumentra::fnd
