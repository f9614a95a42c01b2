#pragma once
// A point in time as stored dates keep it: seconds since 2001-01-01 00:00:00 UTC (the reference date), the
// convention of Value dates and property lists.
#include <string>

namespace lumentra::fnd {

// Seconds from 1970-01-01 00:00:00 UTC (the Unix epoch) to the reference date.
inline constexpr double kTimeIntervalBetween1970AndReferenceDate = 978307200.0;

struct Date {
    double secondsSinceReferenceDate = 0;

    // The wall-clock time now, to the microsecond; under the virtual clock, the time it has reached.
    static Date now();
    static Date fromTimeIntervalSince1970(double seconds)
    {
        return { seconds - kTimeIntervalBetween1970AndReferenceDate };
    }
    double timeIntervalSince1970() const
    {
        return secondsSinceReferenceDate + kTimeIntervalBetween1970AndReferenceDate;
    }

    // "2001-01-01 00:00:00 +0000": the UTC time to the whole second (rounded down), as dates describe themselves.
    std::string description() const;

    bool operator==(const Date&) const = default;
    auto operator<=>(const Date&) const = default;
};

} // namespace lumentra::fnd
